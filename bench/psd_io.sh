#!/bin/sh
# A 6000x4000 RGB TIFF written as an 8- and a 16-bit document and read back to TIFF
# (bench/psd_io), beside `convert in.tif out.psd` and `convert out.psd[0] back.tif`
# (ImageMagick). Whole commands on both sides. Median of 3. Also checks that ImageMagick reads
# our composite back to the pixels of the input.
# Usage: bench/psd_io.sh [build folder]   (built with -DSTROVAN_BUILD_BENCH=ON)
set -eu
. "$(dirname "$0")/bench_common.sh"
exe="$build/bench/psd_io"
need_tool convert imagemagick
need_tool compare imagemagick

report() { # name ours peer
  echo "$1: ours ${2} ms, convert ${3} ms"
  awk -v a="$2" -v b="$3" -v n="$1" 'BEGIN { printf "ratio %s ours / convert (time): %.2f\n", n, a / b }'
}

# Gradients under noise: rows that pack poorly, as photographs do.
convert -size 6000x4000 gradient:'#203040'-'#e0d0c0' -attenuate 0.4 +noise Uniform \
  -depth 16 -compress none "$work/in16.tif"
convert "$work/in16.tif" -depth 8 -compress none "$work/in8.tif"

for depth in 8 16; do
  in="$work/in$depth.tif"
  "$exe" write "$in" "$work/ours.psd"
  differing=$(compare -metric AE "$in" "$work/ours.psd[0]" null: 2>&1 || true)
  echo "$depth-bit: pixels differing between the input and ImageMagick's read of our document: $differing"
  ours=$(median_ms "$exe" write "$in" "$work/ours.psd")
  peer=$(median_ms convert "$in" "$work/peer.psd")
  report "write $depth-bit" "$ours" "$peer"
  ours=$(median_ms "$exe" read "$work/ours.psd" "$work/ours-back.tif")
  peer=$(median_ms convert "$work/ours.psd[0]" "$work/peer-back.tif")
  report "read $depth-bit" "$ours" "$peer"
done
