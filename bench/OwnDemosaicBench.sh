#!/bin/sh
# The program's own Bayer and X-Trans demosaics alone on a 24 MP synthetic mosaic, one thread
# and all threads, beside LibRaw's dcraw_emu on the same mosaic written as a DNG: the whole
# command `dcraw_emu -q 3 -4 -T` and the same with -h (half size, no interpolation); the
# peer's interpolation alone is their difference. Each time is the median of 3 runs.
# Prints Mpix/s and the ratios ours / peer (whole command and interpolation alone).
# Usage: bench/OwnDemosaicBench.sh [build folder]   (built with -DSTROVAN_BUILD_BENCH=ON)
set -eu
. "$(dirname "$0")/bench_common.sh"
exe="$build/bench/OwnDemosaicBench"
peer=/usr/bin/dcraw_emu
need_tool "$peer" libraw-bin

ours=$("$exe" --benchmark_format=csv 2>/dev/null | awk -F, '
  NR == 1 { for (i = 1; i <= NF; i++) if ($i ~ /Mpix/) col = i; next }
  $1 ~ /_median"?$/ { name = $1; gsub(/"|_median/, "", name); printf "%s=%s\n", name, $col }')
echo "$ours"

for kind in bayer xtrans; do
  "$exe" --write-dng=$kind:"$work/$kind.dng"
  whole=$(median_ms "$peer" -q 3 -4 -T "$work/$kind.dng")
  half=$(median_ms "$peer" -h -4 -T "$work/$kind.dng")
  name=$([ $kind = bayer ] && echo Bayer || echo XTrans)
  echo "$ours" | grep "^$name/" | while IFS== read -r bench rate; do
    awk -v b="$bench" -v r="$rate" -v w="$whole" -v h="$half" 'BEGIN {
      whole = 24 / (w / 1000); d = w - h; if (d <= 0) d = 1; alone = 24 / (d / 1000)
      printf "%-20s %8.1f Mpix/s | dcraw_emu -q 3: %d ms (%.1f Mpix/s, ratio %.2fx) | without demosaic (-h): %d ms, interpolation alone %.1f Mpix/s (ratio %.2fx)\n",
        b, r, w, whole, r / whole, h, alone, r / alone }'
  done
done
