#!/bin/sh
# The basic panel stage on a 6000x4000 linear ProPhoto float image (clarity 0 and 50, all
# threads) and on a 2 MP preview, beside ImageMagick's convert -local-contrast 50x50 on the
# same 6000x4000 pixels (an MPC file, all threads). Medians of 3; prints both figures and
# the ratio (ours / peer) for clarity 50, the like-for-like case.
# Usage: bench/BasicPanelBench.sh [build folder]   (built with -DSTROVAN_BUILD_BENCH=ON)
set -eu
. "$(dirname "$0")/bench_common.sh"
exe="$build/bench/BasicPanelBench"
peer=/usr/bin/convert-im6.q16
[ -x "$peer" ] || need_tool convert-im6.q16 imagemagick
threads=$(nproc)

"$exe" --write-ppm="$work/in.ppm"
"$peer" "$work/in.ppm" -depth 16 "$work/in.mpc"

# Median rows of the CSV: name, iterations, real_time (ms), cpu_time, unit, ..., Mpix/s last.
"$exe" --benchmark_format=csv 2>/dev/null | grep '_median' > "$work/ours.csv"
field() { awk -F, -v n="$1" -v col="$2" 'index($1, n) { print $col }' "$work/ours.csv"; }
full0=$(field "BM_BasicPanel/6000/4000/0/" 3)
full50=$(field "BM_BasicPanel/6000/4000/50/" 3)
prev0=$(field "BM_BasicPanel/1732/1155/0/" 3)
prev50=$(field "BM_BasicPanel/1732/1155/50/" 3)

peerms=$(median_ms "$peer" -limit thread "$threads" "$work/in.mpc" -local-contrast 50x50 "$work/out.mpc")

mpix() { awk -v ms="$1" -v px="$2" 'BEGIN { printf "%.1f", px / 1e6 / (ms / 1000) }'; }
echo "threads: $threads"
echo "BasicPanelStage 6000x4000, clarity 0:   ${full0} ms ($(mpix "$full0" 24000000) Mpix/s)"
echo "BasicPanelStage 6000x4000, clarity 50:  ${full50} ms ($(mpix "$full50" 24000000) Mpix/s)"
echo "convert -local-contrast 50x50 (MPC):    ${peerms} ms ($(mpix "$peerms" 24000000) Mpix/s)"
awk -v a="$full50" -v b="$peerms" 'BEGIN { printf "ratio (clarity 50 / peer): %.2fx\n", a / b }'
echo "2 MP preview (1732x1155), clarity 0:    ${prev0} ms"
echo "2 MP preview (1732x1155), clarity 50:   ${prev50} ms"
