#!/bin/sh
# Whole renders of a synthetic 24 MP (6000x4000) linear DNG of 3 samples (16-bit, uncompressed)
# into a 16-bit ProPhoto TIFF with gamma 1.8, on every core, beside LibRaw's dcraw_emu (Debian
# package libraw-bin), whole commands both:
#   ours:  dng_render linear.dng out.tif
#   peer:  dcraw_emu -6 -W -g 1.8 0 -o 4 -T linear.dng
# Each figure is the median of 3 whole process runs (wall clock), in ms and ms per MP, with the
# ratio ours / peer. Then, as a cross-check and not a test, the mean difference of the two
# TIFFs: ours applies the profile's tone curve and exposure ramp, the peer a plain gamma; a
# second file with a straight tone curve and no black rendering leaves the colour path alone.
# Usage: bench/dng_render.sh [build folder]   (built with -DSTROVAN_BUILD_BENCH=ON)
set -eu
. "$(dirname "$0")/bench_common.sh"
exe="$build/bench/dng_render"
peer=/usr/bin/dcraw_emu
need_tool "$peer" libraw-bin
"$exe" --write="$work" 6000x4000
f="$work/linear.dng"
mp=24

before_each_run() { rm -f "$work"/*.tif "$work"/*.tiff; }

ours=$(median_ms "$exe" "$f" "$work/ours.tif")
theirs=$(median_ms "$peer" -6 -W -g 1.8 0 -o 4 -T "$f")
awk -v a="$ours" -v b="$theirs" -v mp="$mp" -v n="$(nproc)" 'BEGIN {
  printf "linear 24 MP   ours %6d ms (%.1f ms/MP, %d threads)   dcraw_emu %6d ms (%.1f ms/MP)   ratio %.2f\n",
         a, a / mp, n, b, b / mp, a / b }'
for name in linear linear-flat; do
  "$exe" "$work/$name.dng" "$work/ours.tif" >/dev/null
  "$peer" -6 -W -g 1.8 0 -o 4 -T "$work/$name.dng"
  printf '%s: ' "$name"
  "$exe" --compare "$work/ours.tif" "$work/$name.dng.tiff"
done
