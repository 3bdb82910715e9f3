#!/bin/sh
# A 6000x4000 JPEG decoded and written at quality 90 with its metadata (bench/jpeg_write)
# beside `vips copy big.jpg out.jpg[Q=90]` on the same file. Whole commands, median of 3.
# Usage: bench/jpeg_write.sh [build folder]   (built with -DSTROVAN_BUILD_BENCH=ON)
set -eu
build=${1:-build}
exe="$build/bench/jpeg_write"
if ! command -v vips >/dev/null 2>&1; then
  echo "installing libvips-tools from Debian" >&2
  sudo apt-get install -y libvips-tools >&2 || apt-get install -y libvips-tools >&2
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$exe" make "$work/big.jpg"

median_ms() { # a failed run stops the script
  times=""
  for i in 1 2 3; do
    start=$(date +%s%N)
    "$@" >/dev/null || { echo "failed: $*" >&2; exit 1; }
    end=$(date +%s%N)
    times="$times $(( (end - start) / 1000000 ))"
  done
  printf '%s\n' $times | sort -n | sed -n 2p
}

"$exe" "$work/big.jpg" "$work/ours.jpg"
ours_ms=$(median_ms "$exe" "$work/big.jpg" "$work/ours.jpg")
peer_ms=$(median_ms vips copy "$work/big.jpg" "$work/peer.jpg[Q=90]")
echo "jpeg_write: ${ours_ms} ms"
echo "vips copy [Q=90]: ${peer_ms} ms"
awk -v a="$ours_ms" -v b="$peer_ms" 'BEGIN { printf "ratio jpeg_write / vips (time): %.2f\n", a / b }'
