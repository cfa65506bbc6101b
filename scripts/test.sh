#!/usr/bin/env bash
# Installs the dependencies, then builds and runs the whole test suite twice, warnings as errors both times:
# with AddressSanitizer and UndefinedBehaviorSanitizer (each test on its own under CTest, then, without
# arguments, the whole binary as one process, so leaks and state shared between tests show), and optimised,
# where faults that only optimisation exposes show. Every run goes ahead when an earlier one fails; the script
# fails when any did. Arguments go to both CTest runs.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
# The sanitized programs turn off the runtime's tracking of dynamic TLS themselves, whatever ASAN_OPTIONS
# holds (src/sanitize/runtime_defaults.cpp): it made the leak checker crash at exit now and then.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
status=0

cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_SANITIZE=ON -DCORVANE_WERROR=ON \
  -DCORVANE_TESTS=ON >/dev/null
cmake --build build/test
ctest --test-dir build/test --output-on-failure -j "$(nproc)" "$@" || status=1
if [ $# -eq 0 ]; then
  (cd build/test/tests && ./corvane_tests --gtest_brief=1) || status=1
fi

cmake -S . -B build/release-test -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVANE_WERROR=ON -DCORVANE_TESTS=ON \
  >/dev/null
cmake --build build/release-test
ctest --test-dir build/release-test --output-on-failure -j "$(nproc)" "$@" || status=1
exit "$status"
