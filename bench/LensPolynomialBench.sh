#!/bin/sh
# runLensCorrection through a polynomial record beside ImageMagick's barrel distortion of
# the same radial model (package imagemagick-6.q16): whole commands that read a 6000 x 4000
# 16-bit TIFF and write a 16-bit TIFF, 8 threads on both sides, median of 3.
# Usage: bench/LensPolynomialBench.sh [build folder]
set -eu
build=${1:-build}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
convert-im6.q16 -size 6000x4000 gradient:red-blue -type TrueColor -depth 16 -compress none "$work/img16.tif"

median() {
  for i in 1 2 3; do
    start=$(date +%s.%N)
    "$@" >/dev/null
    end=$(date +%s.%N)
    echo "$end - $start" | bc
  done | sort -n | sed -n 2p
}
ours=$(median "$build/bench/LensPolynomialBench" "$work/img16.tif" "$work/ours.tif")
peer=$(MAGICK_THREAD_LIMIT=8 median convert-im6.q16 "$work/img16.tif" -interpolate Bilinear -filter point \
  -distort Barrel "0.0 -0.05 0.0 1.05" -depth 16 "$work/out.tif")
awk -v a="$ours" -v b="$peer" \
  'BEGIN { printf "barrel 6000x4000 16-bit, whole command: ours %.2f s, ImageMagick %.2f s, ratio %.2fx\n", a, b, a / b }'
