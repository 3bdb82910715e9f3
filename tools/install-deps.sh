#!/usr/bin/env bash
# Installs the Debian 12 packages the build and the tests need, only those that are missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config
  qtbase5-dev libqt5sql5-sqlite
  libraw-dev libexiv2-dev liblcms2-dev libtiff-dev libjpeg62-turbo-dev zlib1g-dev libexpat1-dev
  libopencv-core-dev libopencv-imgproc-dev libhalide14-0-dev libboost-dev
  libgtest-dev libgmock-dev libbenchmark-dev libfftw3-dev libsqlite3-dev sqlite3
  libxcb1-dev liblensfun-data-v1 liblensfun-dev libimage-exiftool-perl
  xvfb xauth fonts-open-sans python3
  clang-14 libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
