#!/bin/sh
# The perspective correction stage (vertical 40, horizontal -20, rotate 3; bicubic, black
# border) beside ImageMagick's perspective distort through the same four point pairs
# (package imagemagick-6.q16): whole commands that read a 16-bit RGB TIFF and write a 16-bit
# TIFF, 8 threads on both sides, median of 3; 6000 x 4000 and a 40000 x 2000 panorama. Then
# the vignette operator's Mpx/s per variant on one thread. Debian's ImageMagick policy refuses
# images wider than 16K pixels, so the panorama runs on our side only.
# Usage: bench/perspective_warp.sh [build folder]
set -eu
build=${1:-build}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

median() {
  for i in 1 2 3; do
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s.%N)
    echo "$end - $start" | bc
  done | sort -n | sed -n 2p
}

for size in 6000x4000 40000x2000; do
  w=${size%x*}
  h=${size#*x}
  "$build/bench/perspective_warp" --gradient "$w" "$h" "$work/in16.tif"
  pairs=$("$build/bench/perspective_warp" --corners "$w" "$h")
  echo "$size corners: $pairs"
  ours=$(median "$build/bench/perspective_warp" "$work/in16.tif" "$work/ours.tif")
  if [ "$w" -le 16384 ] && [ "$h" -le 16384 ]; then
    peer=$(MAGICK_THREAD_LIMIT=8 median convert-im6.q16 "$work/in16.tif" -virtual-pixel black -filter point \
      -interpolate catrom -distort Perspective "$pairs" -depth 16 "$work/out.tif")
    awk -v s="$size" -v a="$ours" -v b="$peer" \
      'BEGIN { printf "perspective %s 16-bit, whole command: ours %.2f s, ImageMagick %.2f s, ratio %.2fx\n", s, a, b, a / b }'
  else
    awk -v s="$size" -v a="$ours" 'BEGIN { printf "perspective %s 16-bit, whole command: ours %.2f s (no peer run)\n", s, a }'
  fi
  rm -f "$work"/*.tif
done
"$build/bench/perspective_warp" --vignette
