#!/bin/sh
# Noise reduction of a 3900x2900 16-bit RGB image (both branches, 6 levels), on one thread
# and on all threads: ours (doDenoise on the float YUV of the same pixels) against G'MIC's
# patch-based -denoise on a 16-bit TIFF of the same pixels. The peer's figure is its run
# with -denoise minus the same run without it (loading and saving only). Median of 3 runs
# each; prints ms, ms per megapixel and the ratio (ours / peer).
# Usage: bench/DenoiseBench.sh [build folder]   (built with -DSTROVAN_BUILD_BENCH=ON)
set -eu
build=${1:-build}
exe="$build/bench/DenoiseBench"
peer=/usr/bin/gmic
if [ ! -x "$peer" ]; then
  echo "installing gmic from Debian" >&2
  sudo apt-get install -y gmic >&2 || apt-get install -y gmic >&2
fi
threads=$(nproc)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mp=11.31 # 3900 x 2900 / 1e6

"$exe" --write-ppm="$work/in.ppm"
"$peer" -v -1 "$work/in.ppm" -o "$work/in.tif,ushort"

# Real time per run in ms (column 3 of the CSV), median of the three repetitions.
ours() {
  "$exe" --benchmark_filter="$1" --benchmark_repetitions=3 --benchmark_format=csv 2>/dev/null \
    | awk -F, '/_median"/ {print $3}'
}

median_ms() { # command... ; prints the median wall time of three runs in ms; a failed run stops the script
  times=""
  for i in 1 2 3; do
    start=$(date +%s%N)
    "$@" >/dev/null 2>"$work/run.err" || { echo "failed: $*" >&2; cat "$work/run.err" >&2; exit 1; }
    end=$(date +%s%N)
    times="$times $(( (end - start) / 1000000 ))"
  done
  printf '%s\n' $times | sort -n | sed -n 2p
}

# Noise of the fixture is about 1,500 on the 0..65535 scale.
denoise="-denoise 3,1500,5,6,1,1"
peer_cost() { # thread count
  with=$(OMP_NUM_THREADS=$1 median_ms "$peer" -v -1 "$work/in.tif" $denoise -o "$work/out.tif,ushort")
  without=$(OMP_NUM_THREADS=$1 median_ms "$peer" -v -1 "$work/in.tif" -o "$work/out.tif,ushort")
  echo $(( with - without ))
}

one=$(ours BM_DenoiseOneThread)
all=$(ours BM_DenoiseAllThreads)
peer_one=$(peer_cost 1)
peer_all=$(peer_cost "$threads")
echo "threads: $threads"
awk -v a="$one" -v b="$peer_one" -v mp="$mp" 'BEGIN {
  printf "one thread:  ours %.0f ms (%.1f ms/MP), gmic %s %.0f ms (%.1f ms/MP), ratio %.2fx\n", a, a / mp, "'"$denoise"'", b, b / mp, a / b }'
awk -v a="$all" -v b="$peer_all" -v mp="$mp" 'BEGIN {
  printf "all threads: ours %.0f ms (%.1f ms/MP), gmic %s %.0f ms (%.1f ms/MP), ratio %.2fx\n", a, a / mp, "'"$denoise"'", b, b / mp, a / b }'
