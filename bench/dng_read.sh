#!/bin/sh
# Whole DNG reads of synthetic 24 MP (6000x4000) RGGB DNGs, stored plain, as lossless JPEG and
# Deflate-compressed, developed into linear 16-bit RGB at full size and at half size, beside
# LibRaw's dcraw_emu (Debian package libraw-bin) on the plain and lossless JPEG files (its
# Deflate reader is a stub here):
#   full size:  dng_read <file>          vs  dcraw_emu -4 -o 0 -q 0 -T <file>  (bilinear)
#   half size:  dng_read --half <file>   vs  dcraw_emu -h -4 -o 0 -T <file>
# Each figure is the median of 3 whole process runs (wall clock), in ms and ms per source MP,
# with the ratio ours / peer. dcraw_emu writes a TIFF; our driver keeps its image in memory.
# Usage: bench/dng_read.sh [build folder]   (built with -DSTROVAN_BUILD_BENCH=ON)
set -eu
. "$(dirname "$0")/bench_common.sh"
exe="$build/bench/dng_read"
peer=/usr/bin/dcraw_emu
need_tool "$peer" libraw-bin
"$exe" --write="$work" 6000x4000
mp=24

before_each_run() { rm -f "$work"/*.tif "$work"/*.tiff; }

report() {
  label=$1 ours=$2 peer_ms=$3
  if [ -z "$peer_ms" ]; then
    awk -v l="$label" -v a="$ours" -v mp="$mp" 'BEGIN {
      printf "%-14s ours %6d ms (%.1f ms/MP)   dcraw_emu cannot read it\n", l, a, a / mp }'
    return
  fi
  awk -v l="$label" -v a="$ours" -v b="$peer_ms" -v mp="$mp" 'BEGIN {
    printf "%-14s ours %6d ms (%.1f ms/MP)   dcraw_emu %6d ms (%.1f ms/MP)   ratio %.2f\n",
           l, a, a / mp, b, b / mp, a / b }'
}

for kind in plain ljpeg deflate; do
  f="$work/$kind.dng"
  full=$(median_ms "$exe" --runs=1 "$f")
  half=$(median_ms "$exe" --runs=1 --half "$f")
  if [ "$kind" = deflate ]; then
    report "$kind full" "$full" ""
    report "$kind half" "$half" ""
  else
    report "$kind full" "$full" "$(median_ms "$peer" -4 -o 0 -q 0 -T "$f")"
    report "$kind half" "$half" "$(median_ms "$peer" -h -4 -o 0 -T "$f")"
  fi
done
