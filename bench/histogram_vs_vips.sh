#!/bin/sh
# The histogram pipeline on a 1024x682 16-bit (the generator keeps heights even) RGB TIFF beside vips hist_find: whole commands on
# both sides (read the file, three histograms), median of 3 runs. Then our per-stage figures on
# the image with one strip and tiled up to 6000x4000 with 8 strips, and the LUT operation on
# 8 strips with its shared table against a copy of the table per strip.
# Usage: bench/histogram_vs_vips.sh [build folder]   (built with -DSTROVAN_BUILD_BENCH=ON)
set -eu
. "$(dirname "$0")/bench_common.sh"
exe="$build/bench/HistogramBench"
need_tool vips libvips-tools
need_tool ffmpeg ffmpeg
[ -x "$exe" ] || { echo "build $exe first (-DSTROVAN_BUILD_BENCH=ON, target HistogramBench)" >&2; exit 1; }

ffmpeg -v error -y -f lavfi -i testsrc2=size=1024x683 -frames:v 1 -pix_fmt rgb48le "$work/img16.tif"

ours=$(median_ms "$exe" "$work/img16.tif" --whole)
peer=$(median_ms vips hist_find "$work/img16.tif" "$work/hist.v")
awk -v o="$ours" -v p="$peer" \
  'BEGIN { printf "1024x682 whole command: ours %d ms, vips hist_find %d ms, ratio vips/ours %.2f\n", o, p, p / o }'
"$exe" "$work/img16.tif"
