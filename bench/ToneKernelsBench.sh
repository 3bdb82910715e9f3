#!/bin/sh
# The default 16-bit tone curve applied to a 6000x4000 RGB image: ours (float pixels, hue
# rule included) against the peer's vips maplut with the same 65536-entry table on the same
# pixels as 16-bit samples, each at one thread and at all threads, median of 3 runs; also
# our white-balance correction, which the peer has no single operation for.
# Prints Mpix/s for each and the ratio (ours / peer).
# Usage: bench/ToneKernelsBench.sh [build folder]   (built with -DSTROVAN_BUILD_BENCH=ON)
set -eu
build=${1:-build}
exe="$build/bench/ToneKernelsBench"
if ! command -v vips >/dev/null 2>&1; then
  echo "installing libvips-tools from Debian" >&2
  sudo apt-get install -y libvips-tools >&2 || apt-get install -y libvips-tools >&2
fi
all=$(nproc)
work=$(mktemp -d -p /dev/shm 2>/dev/null || mktemp -d)
trap 'rm -rf "$work"' EXIT

"$exe" --write-ppm="$work/in.ppm"
"$exe" --write-lut="$work/lut.pgm"
vips copy "$work/in.ppm" "$work/in.v"
vips copy "$work/lut.pgm" "$work/lut.v"
rm -f "$work/in.ppm"

csv=$("$exe" --benchmark_format=csv 2>/dev/null)
# real_time (column 3, ms) of the median row of a benchmark and thread count.
ours() { echo "$csv" | awk -F, -v n="\"$1/$2/" 'index($1, n) == 1 && /_median/ {print $3}'; }

peer() {
  times=""
  for i in 1 2 3; do
    start=$(date +%s%N)
    VIPS_CONCURRENCY=$1 vips maplut "$work/in.v" "$work/out.v" "$work/lut.v" || { echo "vips maplut failed" >&2; exit 1; }
    end=$(date +%s%N)
    times="$times $(( (end - start) / 1000 ))"
  done
  echo $times | tr ' ' '\n' | sort -n | sed -n 2p | awk '{ printf "%.1f", $1 / 1000 }'
}

mpix() { awk -v ms="$1" 'BEGIN { printf "%.1f", 24.0 / (ms / 1000) }'; }

for threads in 1 "$all"; do
  curve=$(ours BM_ToneCurve16 "$threads")
  wb=$(ours BM_WhiteBalanceCorrection "$threads")
  vp=$(peer "$threads")
  echo "threads $threads:"
  echo "  tone curve 16-bit, float RGB:         $(mpix "$curve") Mpix/s ($curve ms)"
  echo "  white-balance correction, float RGB:  $(mpix "$wb") Mpix/s ($wb ms)"
  echo "  vips maplut 16-bit table, ushort RGB: $(mpix "$vp") Mpix/s ($vp ms, load and save of .v included)"
  awk -v a="$curve" -v b="$vp" 'BEGIN { printf "  ratio tone curve / maplut (speed): %.2fx\n", b / a }'
done
