#!/bin/sh
# The spot-fix stage (8 tiles, the stage's input copy included) beside OpenCV's Poisson
# seamless clone (NORMAL_CLONE, cv::setNumThreads(8); package libopencv-photo-dev), both in
# memory on a 6000 x 4000 picture with a disc mask of radius 50, 100 and 200 px, median of 3;
# then 50 spots rendered in full against the same list with one spot added, from the cached
# result.
# Usage: bench/spot_fix_stage.sh [build folder with STROVAN_BUILD_BENCH=ON]
set -eu
build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
g++ -O2 -o "$work/seamless_clone_peer" "$here/peers/seamless_clone_peer.cpp" -I/usr/include/opencv4 \
  -lopencv_photo -lopencv_imgproc -lopencv_core
"$build/bench/spot_fix_stage" > "$work/ours.txt"
"$work/seamless_clone_peer" 8 > "$work/peer.txt"
for r in 50 100 200; do
  a=$(awk -v r="$r" '$1 == "r" && $2 == r { print $3 }' "$work/ours.txt")
  b=$(awk -v r="$r" '$1 == "r" && $2 == r { print $3 }' "$work/peer.txt")
  awk -v r="$r" -v a="$a" -v b="$b" \
    'BEGIN { printf "heal r %d, 8 tiles: stage %.1f ms, seamlessClone %.1f ms, ratio %.2fx\n", r, a, b, a / b }'
done
awk '$1 == "full50" { f = $2 } $1 == "add1" { a = $2 } $1 == "copy" { c = $2 }
     END { printf "50 spots in full %.1f ms; one spot added to them %.1f ms (input copy alone %.1f ms)\n", f, a, c }' \
  "$work/ours.txt"
