#!/bin/sh
# The detail panel as one whole command on a 6000x4000 16-bit TIFF: ours (DetailPassBench:
# load, float ProPhoto, white balance and statistics, noise reduction luminance 50 and colour
# 50, sharpening amount 100 at radius 1, save) beside rawtherapee-cli with only Directional
# Pyramid Denoising (luma 50, chroma 50) and unsharp-mask Sharpening (radius 1, amount 100)
# on (bench/peers/detail.pp3). Both use every thread of the machine. Median of 3 runs each;
# prints both figures and the ratio (ours / peer), then ours phase by phase.
# Usage: bench/DetailPassBench.sh [build folder]   (built with -DSTROVAN_BUILD_BENCH=ON)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/bench_common.sh"
exe="$build/bench/DetailPassBench"
need_tool rawtherapee-cli rawtherapee
threads=$(nproc)
export OMP_NUM_THREADS="$threads"

"$exe" --make-input "$work/in.tif" 6000 4000
before_each_run() { rm -f "$work/out.tif" "$work/peer.tif"; }

ours=$(median_ms "$exe" "$work/in.tif" "$work/out.tif")
peer=$(median_ms rawtherapee-cli -Y -o "$work/peer.tif" -t -b16 -p "$here/peers/detail.pp3" -c "$work/in.tif")
echo "threads: $threads"
awk -v a="$ours" -v b="$peer" 'BEGIN {
  printf "whole command: ours %d ms, rawtherapee-cli %d ms, ratio %.2fx\n", a, b, a / b }'
"$exe" "$work/in.tif" "$work/out.tif"
