#!/usr/bin/env bash
# Installs the dependencies, builds the optimised program and starts it with the given arguments.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/setup.sh"
cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVANE_TESTS=OFF \
  -DCORVANE_BENCH=ON >/dev/null
cmake --build "$root/build/release" >/dev/null
exec "$root/build/release/corvane-viewer" "$@"
