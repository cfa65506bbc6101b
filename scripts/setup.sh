#!/usr/bin/env bash
# Installs every Debian package the viewer, its tests, benchmarks and fuzzers need.
# Idempotent and non-interactive: quiet when everything is already there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config clang-format
  libgtest-dev libgmock-dev libbenchmark-dev libfmt-dev
  libdcmtk-dev libopenjp2-7-dev libcharls-dev liblcms2-dev libtiff-dev libpng-dev libjpeg62-turbo-dev
  libwebp-dev libstb-dev libopenslide0 libopenslide-dev
  libicu-dev
  libglfw3-dev libimgui-dev libfreetype-dev libgtk-3-dev libgl-dev libegl-dev libgl1-mesa-dri libegl-mesa0
  fonts-noto-cjk fonts-dejavu-core python3-fonttools
  xvfb xauth xdotool imagemagick
  dcmtk libgdcm-tools libtiff-tools libopenjp2-tools webp libvips-tools openslide-tools libimage-exiftool-perl
  python3-pydicom python3-numpy
  clang-16 libclang-rt-16-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
