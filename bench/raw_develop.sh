#!/bin/sh
# Whole raw reads of a synthetic 24 MP (6000x4000) RGGB DNG, ours against LibRaw's dcraw_emu
# (Debian package libraw-bin) doing the same work: decode, scale to the white level,
# interpolate and write a linear 16-bit TIFF in camera colour.
#   full size:  raw_develop --only=full -o out.tif   vs  dcraw_emu -4 -o 0 -q 0 -T (bilinear)
#   cell mode:  raw_develop --only=cell -o out.tif   vs  dcraw_emu -h -4 -o 0 -T  (half size)
# Each figure is the median of 3 process runs (wall clock, output file written on both sides),
# printed as ms and ms per source MP, with the ratio ours / peer. Our in-process read time
# (open, unpack, develop; no TIFF) is printed beside it.
# Usage: bench/raw_develop.sh [build folder]   (built with -DSTROVAN_BUILD_BENCH=ON)
set -eu
. "$(dirname "$0")/bench_common.sh"
exe="$build/bench/raw_develop"
peer=/usr/bin/dcraw_emu
need_tool "$peer" libraw-bin
"$exe" --write-dng="$work/mosaic.dng" 6000x4000
mp=24

# Every run writes its output file afresh.
before_each_run() { rm -f "$work"/*.tif "$work"/*.tiff; }

report() {
  label=$1 ours=$2 peer_ms=$3
  awk -v l="$label" -v a="$ours" -v b="$peer_ms" -v mp="$mp" 'BEGIN {
    printf "%-10s ours %6d ms (%.1f ms/MP)   dcraw_emu %6d ms (%.1f ms/MP)   ratio %.2f\n",
           l, a, a / mp, b, b / mp, a / b }'
}

full_ours=$(median_ms "$exe" --runs=1 --only=full "$work/mosaic.dng" -o "$work/ours.tif")
full_peer=$(median_ms "$peer" -4 -o 0 -q 0 -T "$work/mosaic.dng")
cell_ours=$(median_ms "$exe" --runs=1 --only=cell "$work/mosaic.dng" -o "$work/ours.tif")
cell_peer=$(median_ms "$peer" -h -4 -o 0 -T "$work/mosaic.dng")
report full "$full_ours" "$full_peer"
report cell "$cell_ours" "$cell_peer"
echo "in-process reads, no output file (median of 3):"
"$exe" --runs=3 "$work/mosaic.dng" | grep median
