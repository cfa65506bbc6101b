#!/usr/bin/env bash
# Installs the dependencies, builds the test suite with AddressSanitizer and UndefinedBehaviorSanitizer and
# warnings as errors, and runs it under CTest.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_SANITIZE=ON -DCORVANE_WERROR=ON \
  -DCORVANE_TESTS=ON >/dev/null
cmake --build build/test
# The sanitizer runtime's tracking of dynamic TLS reads stale ranges once libraries with TLS have come and
# gone (the OpenSlide candidates), and its leak checker then crashes at exit; leaks are still checked.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
ctest --test-dir build/test --output-on-failure -j "$(nproc)" "$@"
