#!/usr/bin/env bash
# Builds the fuzz targets with clang 16's libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer, and runs
# one target, or all of them in parallel, for the given number of seconds (default 600).
#   scripts/fuzz.sh TARGET [SECONDS]      TARGET: tiff kfb picture png dicom_header dicom_decode icc slide_dispatch
#                                         dicom_frame_rle dicom_frame_jpeg dicom_frame_jpegls dicom_frame_jpeg2000
#   scripts/fuzz.sh all [SECONDS]
# New inputs go to build/fuzz/work/TARGET/corpus, findings to build/fuzz/work/TARGET/crash-* and the log.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
data="${CORVANE_TESTDATA:-$root/../shared/testdata}"
target="${1:?usage: scripts/fuzz.sh TARGET|all [SECONDS]}"
seconds="${2:-600}"
build="$root/build/fuzz"
bash "$root/scripts/setup.sh"
mkdir -p "$build"
# One build at a time: a second run started meanwhile waits instead of relinking a running target.
(
  flock 9
  CC=clang-16 CXX=clang++-16 cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCORVANE_SANITIZE=ON -DCORVANE_TESTS=OFF -DCORVANE_FUZZ=ON >/dev/null
  cmake --build "$build" >/dev/null
) 9>"$build/.build-lock"

# Seed folders per target: the shared test files, read only (libFuzzer writes to the first folder alone).
seed_folders() {
  case "$1" in
    tiff) echo "$data/wsi/openslide-python $data/wsi/generated" ;;
    kfb) echo "$build/work/kfb/fixtures" ;;
    picture) echo "$data/pictures" ;;
    png) echo "$data/pictures/pngsuite $data/pictures/libpng-testpngs $data/pictures/fuzz-findings" ;;
    dicom_header) echo "$build/work/dicom_header/seeds" ;;
    dicom_decode) echo "$data/dicom" ;;
    icc) echo "$data/icc" ;;
    slide_dispatch) echo "$data/wsi/openslide-python $data/pictures/pngsuite" ;;
    dicom_frame_*) echo "$build/work/$1/seeds/$1" ;;
  esac
}
dictionary() {
  case "$1" in
    tiff | slide_dispatch) echo "$root/fuzz/dict/tiff.dict" ;;
    kfb) echo "$root/fuzz/dict/kfb.dict" ;;
    picture) echo "$root/fuzz/dict/picture.dict" ;;
    png) echo "$root/fuzz/dict/png.dict" ;;
    dicom_header | dicom_decode) echo "$root/fuzz/dict/dicom.dict" ;;
    dicom_frame_*) echo "$root/fuzz/dict/frame.dict" ;;
    *) echo "" ;;
  esac
}

# The most bytes of one input: the header target reads headers only, so its inputs stay header-sized; the PNG
# target stays with small pictures and the frame targets with small frames, to stay fast.
max_len() {
  case "$1" in
    dicom_header | png | dicom_frame_*) echo 65536 ;;
    *) echo 1048576 ;;
  esac
}

# Header-sized seeds: the first 64 KiB of every shared DICOM file.
header_seeds() {
  mkdir -p "$1"
  find "$data/dicom" -type f -print0 | while IFS= read -r -d '' file; do
    head -c 65536 "$file" >"$1/$(printf '%s' "$file" | sha1sum | cut -c1-16)"
  done
}

run_one() {
  local name="$1" work="$build/work/$1"
  mkdir -p "$work/corpus"
  if [ "$name" = kfb ]; then "$build/fuzz/fuzz_kfb_seeds" "$work/fixtures"; fi
  if [ "$name" = dicom_header ]; then header_seeds "$work/seeds"; fi
  # The frame targets start from the frames of the shared encapsulated files.
  case "$name" in dicom_frame_*) "$build/fuzz/fuzz_frame_seeds" "$data/dicom" "$work/seeds" >/dev/null ;; esac
  local args=(-max_total_time="$seconds" -timeout="${CORVANE_FUZZ_TIMEOUT:-10}" -rss_limit_mb=2048 -malloc_limit_mb=2048 -max_len="$(max_len "$name")"
              -print_final_stats=1 -artifact_prefix="$work/")
  local dict
  dict="$(dictionary "$name")"
  [ -n "$dict" ] && args+=(-dict="$dict")
  # shellcheck disable=SC2046
  (cd "$work" && ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 UBSAN_OPTIONS=halt_on_error=1 \
    "$build/fuzz/fuzz_$name" "${args[@]}" "$work/corpus" $(seed_folders "$name") >"$work/fuzz.log" 2>&1) || true
  echo "$name: $(grep -E 'stat::number_of_executed_units|stat::new_units_added' "$work/fuzz.log" | tr -s ' ' | tr '\n' ' ')" \
    "findings: $(ls "$work" | grep -cE '^(crash|leak|timeout|oom)-' || true)"
}

if [ "$target" = all ]; then
  for name in tiff kfb picture png dicom_header dicom_decode icc slide_dispatch dicom_frame_rle dicom_frame_jpeg \
    dicom_frame_jpegls dicom_frame_jpeg2000; do run_one "$name" & done
  wait
else
  run_one "$target"
fi
