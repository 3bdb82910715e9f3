#!/bin/sh
# JPEG decoding of a 6000 x 4000 q90 file at full size and DCT-scaled to 1/8 (asked 750 x 500)
# by bench/jpeg_read, which prints the mean sample, beside `vips avg big.jpg` and
# `vips avg "big.jpg[shrink=8]"` (libvips-tools). Whole commands, median of 3; prints both
# times and the ratio peer / ours (above 1: ours is faster).
# Usage: bench/jpeg_read.sh [build folder]   (built with -DSTROVAN_BUILD_BENCH=ON)
set -eu
. "$(dirname "$0")/bench_common.sh"
exe="$build/bench/jpeg_read"
need_tool vips libvips-tools
big="$work/big.jpg"
"$exe" make "$big"

echo "ours full:  $("$exe" "$big" full)"
echo "vips full:  mean $(vips avg "$big")"
echo "ours 1/8:   $("$exe" "$big" eighth)"
echo "vips 1/8:   mean $(vips avg "$big[shrink=8]")"

ours_full=$(median_ms "$exe" "$big" full)
peer_full=$(median_ms vips avg "$big")
ours_eighth=$(median_ms "$exe" "$big" eighth)
peer_eighth=$(median_ms vips avg "$big[shrink=8]")
echo "full size: jpeg_read ${ours_full} ms, vips avg ${peer_full} ms"
awk -v a="$ours_full" -v b="$peer_full" 'BEGIN { printf "ratio full (vips / ours): %.2f\n", b / a }'
echo "1/8: jpeg_read ${ours_eighth} ms, vips avg [shrink=8] ${peer_eighth} ms"
awk -v a="$ours_eighth" -v b="$peer_eighth" 'BEGIN { printf "ratio 1/8 (vips / ours): %.2f\n", b / a }'
