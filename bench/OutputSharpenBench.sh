#!/bin/sh
# Output sharpening (High, radius 3.25) of an 8000x5333 16-bit RGB image: ours against
# ImageMagick's convert -unsharp with the same sigma and gain on the same pixels (MPC
# files, equal thread counts). Prints both times and the ratio (ours / peer).
# Usage: bench/OutputSharpenBench.sh [build folder]   (built with -DSTROVAN_BUILD_BENCH=ON)
set -eu
build=${1:-build}
exe="$build/bench/OutputSharpenBench"
peer=/usr/bin/convert-im6.q16
if [ ! -x "$peer" ]; then
  echo "installing imagemagick from Debian" >&2
  sudo apt-get install -y imagemagick >&2 || apt-get install -y imagemagick >&2
fi
threads=$(nproc)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$exe" --write-ppm="$work/in.ppm"
sigma=$("$exe" --print-sigma)
"$peer" "$work/in.ppm" -depth 16 "$work/in.mpc"

# Column 3 of the CSV is the wall-clock time per iteration (the benchmark uses real time).
ours=$("$exe" --benchmark_format=csv 2>/dev/null | awk -F, '/BM_OutputSharpenHigh/ {print $3}')

# High is a gain of 6 over the blurred mean, no threshold. The peer takes minutes per run
# here, so one run unless RUNS asks for more (MPC pixels are mapped, not decoded).
best=""
for i in $(seq 1 "${RUNS:-1}"); do
  start=$(date +%s%N)
  "$peer" -limit thread "$threads" "$work/in.mpc" -unsharp "0x${sigma}+6+0" "$work/out.mpc"
  end=$(date +%s%N)
  t=$(( (end - start) / 1000 ))
  if [ -z "$best" ] || [ "$t" -lt "$best" ]; then best=$t; fi
done
peerms=$(awk -v us="$best" 'BEGIN { printf "%.1f", us / 1000 }')
echo "threads: $threads, sigma: $sigma"
echo "output sharpening High 3.25, 8000x5333 16-bit RGB: ${ours} ms"
echo "convert -unsharp 0x${sigma}+6+0 (MPC):            ${peerms} ms"
awk -v a="$ours" -v b="$peerms" 'BEGIN { printf "ratio: %.2fx\n", a / b }'
