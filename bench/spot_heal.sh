#!/bin/sh
# The spot heal (HealWithShepardsMethod, one thread) beside OpenCV's Poisson seamless clone
# (NORMAL_CLONE, cv::setNumThreads(1); package libopencv-photo-dev), both in memory on a
# 6000 x 4000 picture with a disc mask of radius 50, 100 and 200 px, median of 3; then the
# spot-source search on 2 MP with 8 tasks (target below 100 ms).
# Usage: bench/spot_heal.sh [build folder with STROVAN_BUILD_BENCH=ON]
set -eu
build=${1:-build-bench}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
g++ -O2 -o "$work/seamless_clone_peer" "$here/peers/seamless_clone_peer.cpp" -I/usr/include/opencv4 \
  -lopencv_photo -lopencv_imgproc -lopencv_core
"$build/bench/spot_heal" > "$work/ours.txt"
"$work/seamless_clone_peer" > "$work/peer.txt"
for r in 50 100 200; do
  a=$(awk -v r="$r" '$1 == "r" && $2 == r { print $3 }' "$work/ours.txt")
  b=$(awk -v r="$r" '$1 == "r" && $2 == r { print $3 }' "$work/peer.txt")
  awk -v r="$r" -v a="$a" -v b="$b" \
    'BEGIN { printf "heal r %d: ours %.1f ms, seamlessClone %.1f ms, ratio %.2fx\n", r, a, b, a / b }'
done
awk '$1 == "search" { printf "spot-source search 2 MP, 8 tasks: %.1f ms\n", $2 }' "$work/ours.txt"
