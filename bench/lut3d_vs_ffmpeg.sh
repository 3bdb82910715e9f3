#!/bin/sh
# A 3-D cube LUT over a 24 MP (6000x4000) 16-bit RGB TIFF beside ffmpeg's lut3d filter, with a
# 33^3 and a 65^3 table and both interpolations: the same input TIFF and cube file on both
# sides, whole commands (read, apply, write 16-bit), median of 3 runs each. Our side runs kind 0
# in place in 8 strips on every thread. Also prints our per-step times for kinds 0, 2 and 3.
# Usage: bench/lut3d_vs_ffmpeg.sh [build folder]   (built with -DSTROVAN_BUILD_BENCH=ON)
set -eu
. "$(dirname "$0")/bench_common.sh"
exe="$build/bench/ColorLutBench"
need_tool ffmpeg ffmpeg
[ -x "$exe" ] || { echo "build $exe first (-DSTROVAN_BUILD_BENCH=ON, target ColorLutBench)" >&2; exit 1; }

ffmpeg -v error -y -f lavfi -i testsrc2=size=6000x4000 -frames:v 1 -pix_fmt rgb48le "$work/in.tif"

# A warm grade with a little contrast, red varying fastest.
make_cube() {
  awk -v n="$1" 'BEGIN {
    printf "TITLE \"bench warm\"\nLUT_3D_SIZE %d\n", n
    for (b = 0; b < n; b++) for (g = 0; g < n; g++) for (r = 0; r < n; r++) {
      x = r / (n - 1); y = g / (n - 1); z = b / (n - 1)
      R = x ^ 0.9 * 1.04; G = y * 0.5 + 0.5 * y * y * (3 - 2 * y); B = z ^ 1.1 * 0.94
      if (R > 1) R = 1
      printf "%.6f %.6f %.6f\n", R, G, B
    }
  }' > "$2"
}

for n in 33 65; do
  cube="$work/lut$n.cube"
  make_cube "$n" "$cube"
  echo "== ${n}^3 table: our steps (median of 3 per apply)"
  "$exe" "$work/in.tif" "$cube" "$work/ours.tif"
  for interp in tetrahedral trilinear; do
    flag=1
    [ "$interp" = trilinear ] && flag=0
    ours=$(median_ms "$exe" "$work/in.tif" "$cube" "$work/ours.tif" 0 "$flag")
    peer=$(median_ms ffmpeg -v error -y -i "$work/in.tif" -vf "lut3d=file=$cube:interp=$interp" -pix_fmt rgb48le "$work/peer.tif")
    awk -v n="$n" -v i="$interp" -v o="$ours" -v p="$peer" \
      'BEGIN { printf "%d^3 %s whole command: ours %d ms, ffmpeg %d ms, ratio ffmpeg/ours %.2f\n", n, i, o, p, p / o }'
  done
done
