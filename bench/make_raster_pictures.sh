#!/bin/sh
# Makes the pictures that bench_raster_open reads, from a real photo of the shared test data, with libvips:
# a 3840 × 2160 RGB PNG, an 1800 × 1200 JPEG and a 3840 × 2160 WebP. Usage: make_raster_pictures.sh [folder]
# (default build/bench-pictures; the folder is created, nothing is written into the repository's sources).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
testdata=${CORVANE_TESTDATA:-$here/../../shared/testdata}
photo=$testdata/pictures/libvips/sample.jpg
out=${1:-$here/../build/bench-pictures}
mkdir -p "$out"
vips thumbnail "$photo" "$out/photo-3840x2160.png[compression=6,strip]" 3840 --height 2160 --size force
vips thumbnail "$photo" "$out/photo-1800x1200.jpg[Q=90,strip]" 1800 --height 1200 --size force
vips thumbnail "$photo" "$out/photo-3840x2160.webp[Q=85,strip]" 3840 --height 2160 --size force
echo "$out"
