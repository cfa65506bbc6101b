#!/usr/bin/env bash
# Makes the large JPEG pyramid that bench_tiff_tiles reads: the real SVS slide flattened, replicated 8 x 6 and
# saved as a tiled (256-pixel) JPEG pyramid in build/temp/tiff-bench/ of the project. Prints the file's path.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
data="${CORVANE_TESTDATA:-$root/../shared/testdata}"
out="$root/build/temp/tiff-bench"
mkdir -p "$out"
vips flatten "$data/wsi/real/CMU-1-Small-Region.svs" "$out/flat.v"
vips replicate "$out/flat.v" "$out/replicated.v" 8 6
vips tiffsave "$out/replicated.v" "$out/pyramid.tif" --tile --tile-width 256 --tile-height 256 --pyramid \
  --compression jpeg
rm -f "$out/flat.v" "$out/replicated.v"
echo "$out/pyramid.tif"
