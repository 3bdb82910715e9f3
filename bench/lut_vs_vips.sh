#!/usr/bin/env bash
# Lut1D::Lookup over a 24 MP 16-bit grey image beside `vips maplut` with the same table and
# pixels, one thread on both sides; vips's figure is its whole run minus a plain copy with the
# same reads and writes. Also the text and binary load of a 65^3 LUT. Median of three runs.
# Usage: lut_vs_vips.sh [build dir]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${1:-$root/build-bench}"
command -v vips >/dev/null || { echo "vips not found (apt-get install libvips-tools)"; exit 1; }
if [ ! -x "$build/bench/LutBench" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSTROVAN_BUILD_BENCH=ON >/dev/null
  cmake --build "$build" -j4 --target LutBench >/dev/null
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export VIPS_CONCURRENCY=1
"$build/bench/LutBench" "$work" | tee "$work/ours.txt"

vips rawload "$work/grey16.raw" "$work/grey16.v" 6000 4000 1 --format ushort --interpretation grey16
vips rawload "$work/lut16.raw" "$work/lut16.v" 65536 1 1 --format ushort --interpretation grey16

median() { sort -n | sed -n 2p; }
timed() {
  for _ in 1 2 3; do
    s=$(date +%s%N); "$@" >/dev/null; e=$(date +%s%N); echo $(( (e - s) / 1000000 ))
  done | median
}
copy=$(timed vips copy "$work/grey16.v" "$work/copy.v")
maplut=$(timed vips maplut "$work/grey16.v" "$work/out.v" "$work/lut16.v")
net=$(( maplut - copy ))
ours=$(awk '/Lut1D::Lookup/ {print $(NF-1)}' "$work/ours.txt")
echo
echo "vips maplut 24 MP 16-bit grey: $net ms net ($maplut total, copy $copy)"
awk -v o="$ours" -v v="$net" 'BEGIN { printf "ms/MP  Lut1D::Lookup %.2f  vips maplut %.2f   ratio vips/ours %.2f\n", o/24, v/24, v/o }'
