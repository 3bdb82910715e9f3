#!/usr/bin/env bash
# FourierBench's own figures, then one 3-band float tile convolved with one kernel as a whole
# command: `FourierBench --convolve` beside `vips freqmult` with the kernel's transform made
# once by `vips fwfft` beforehand (not timed). One thread on both sides, median of three runs.
# Usage: fourier_vs_vips.sh [build dir] [tile size] [kernel radius]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${1:-$root/build-bench}"
size="${2:-1080}"
radius="${3:-40}"
command -v vips >/dev/null || { echo "vips not found (apt-get install libvips-tools)"; exit 1; }
if [ ! -x "$build/bench/FourierBench" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSTROVAN_BUILD_BENCH=ON >/dev/null
  cmake --build "$build" -j4 --target FourierBench >/dev/null
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export VIPS_CONCURRENCY=1
"$build/bench/FourierBench"
"$build/bench/FourierBench" --fixtures "$work/tile.tif" "$work/kernel.tif" "$size" "$radius"
vips fwfft "$work/kernel.tif" "$work/k.v"

median() { sort -n | sed -n 2p; }
timed() {
  for _ in 1 2 3; do
    s=$(date +%s%N); "$@" >/dev/null; e=$(date +%s%N); echo $(( (e - s) / 1000000 ))
  done | median
}
ours=$(timed "$build/bench/FourierBench" --convolve "$work/tile.tif" "$work/kernel.tif" "$work/ours.tif")
theirs=$(timed vips freqmult "$work/tile.tif" "$work/k.v" "$work/vips.tif")
echo "3-band float ${size}^2 tile, one kernel: FourierBench --convolve $ours ms, vips freqmult $theirs ms"
awk -v o="$ours" -v v="$theirs" 'BEGIN { printf "ratio vips/ours %.2f\n", v/o }'
