#!/bin/sh
# Re-encodes the real CT series series/GE/ of the shared test data losslessly with DCMTK's and GDCM's Debian
# tools, one sub-folder per transfer syntax, for bench_dicom_decode: native (a copy), JPEG lossless
# (first-order prediction), JPEG-LS lossless, JPEG 2000 lossless and RLE. Usage: make_dicom_encodings.sh
# [folder] (default build/bench-dicom; nothing is written into the repository's sources).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
testdata=${CORVANE_TESTDATA:-$here/../../shared/testdata}
series=$testdata/dicom/series/GE
out=${1:-$here/../build/bench-dicom}
for syntax in native jpeg-lossless jpeg-ls jpeg2000 rle; do
  mkdir -p "$out/$syntax"
done
for file in "$series"/*.dcm; do
  name=$(basename "$file")
  cp "$file" "$out/native/$name"
  chmod u+w "$out/native/$name"
  dcmcjpeg --encode-lossless-sv1 "$file" "$out/jpeg-lossless/$name"
  gdcmconv --jpegls "$file" "$out/jpeg-ls/$name"
  gdcmconv --j2k "$file" "$out/jpeg2000/$name"
  dcmcrle "$file" "$out/rle/$name"
done
echo "$out"
