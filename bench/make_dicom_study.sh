#!/bin/sh
# Makes the 500-file CT study that bench_dicom_scan reads: copies of the 28 slices of the shared test data's GE
# series, 28 to a series, each copy given its own SOP Instance UID, its series' own Series Instance UID and
# its own position with DCMTK's dcmodify. Usage: make_dicom_study.sh [folder [files [per_series]]] (default
# build/bench-dicom, 500 and 28; the study is made in its subfolder ct-study-FILES, which is replaced; the
# slices repeat when a series holds more than 28; nothing is written into the sources).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
testdata=${CORVANE_TESTDATA:-$here/../../shared/testdata}
source_series=$testdata/dicom/series/GE
out=${1:-$here/../build/bench-dicom}
files=${2:-500}
per_series=${3:-28}
study=$out/ct-study-$files

rm -rf "$study"
mkdir -p "$study"
# UIDs under the 2.25 root (a decimal number), unique to this run.
root=2.25.$(date +%s)$$
i=0
while [ "$i" -lt "$files" ]; do
  series=$((i / per_series))
  slice=$((i % per_series))
  source_file=$(printf '%s/%02d.dcm' "$source_series" $((slice % 28 + 1)))
  target=$(printf '%s/S%03d/IM%04d.dcm' "$study" "$series" "$i")
  mkdir -p "$(dirname "$target")"
  cp "$source_file" "$target"
  chmod u+w "$target"
  # 2.5 mm apart along z, the series side by side along x.
  position="$((series * 300 - 2500))\\-120\\$((slice * 25 / 10)).$((slice * 25 % 10))"
  dcmodify -q -nb \
    -m "(0020,000e)=$root.$((series + 1))" \
    -m "(0008,0018)=$root.$((series + 1)).$((slice + 1))" \
    -m "(0020,0013)=$((slice + 1))" \
    -m "(0020,0032)=$position" \
    "$target"
  i=$((i + 1))
done
echo "$study"
