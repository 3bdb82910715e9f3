#!/bin/sh
# Bayer demosaic methods on a 24 MP (6000x4000) synthetic RGGB mosaic, all threads, against
# LibRaw's AHD on the same mosaic written as a DNG: the peer's AHD cost is the time of
# `dcraw_emu -q 3 -4 -o 0 -T` minus that of the same command with -q 0 (decode and
# output without interpolation), each the median of 3 runs. Prints Mpix/s per method, the
# peer's AHD Mpix/s and each method's ratio (ours / peer).
# Usage: bench/RawDemosaicBench.sh [build folder]   (built with -DSTROVAN_BUILD_BENCH=ON)
set -eu
. "$(dirname "$0")/bench_common.sh"
exe="$build/bench/RawDemosaicBench"
peer=/usr/bin/dcraw_emu
need_tool "$peer" libraw-bin
"$exe" --write-dng="$work/mosaic.dng"

q3=$(median_ms "$peer" -q 3 -4 -o 0 -T "$work/mosaic.dng")
q0=$(median_ms "$peer" -q 0 -4 -o 0 -T "$work/mosaic.dng")
# -q 0 still interpolates (bilinear) and both runs write the whole TIFF, so the difference is
# only an estimate of the AHD step; when it is not positive there is no peer rate to compare.
peer_rate=$(awk -v a="$q3" -v b="$q0" 'BEGIN { d = a - b; if (d > 0) printf "%.2f", 24 / (d / 1000) }')
if [ -n "$peer_rate" ]; then
  echo "dcraw_emu AHD: -q 3 ${q3} ms, -q 0 ${q0} ms, AHD alone $((q3 - q0)) ms = ${peer_rate} Mpix/s"
else
  echo "dcraw_emu AHD: -q 3 ${q3} ms, -q 0 ${q0} ms: -q 3 is not slower, so its AHD time cannot be isolated; no ratio"
fi

"$exe" --benchmark_format=csv 2>/dev/null > "$work/ours.csv"
awk -F, -v peer="$peer_rate" '
  NR == 1 { for (i = 1; i <= NF; i++) if ($i ~ /Mpix/) col = i; next }
  $1 ~ /_median"?$/ {
    name = $1; gsub(/"|BM_Demosaic\/|_median/, "", name)
    if (peer != "")
      printf "%-24s %8.1f Mpix/s   ratio %.2fx\n", name, $col, $col / peer
    else
      printf "%-24s %8.1f Mpix/s\n", name, $col
  }' "$work/ours.csv"
