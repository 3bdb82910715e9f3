#!/bin/sh
# A 1.8 MB mask text (200 strokes of 500 points and a colour-constraint set) read, parsed
# and written back by MaskTextBench, beside `jq -c . mask.json` (package jq) on the same
# file; whole commands, median of 3. Prints both figures and their ratio (ours / peer),
# and the per-point cost of setDifference.
# Usage: bench/MaskTextBench.sh [build folder]
set -eu
build=${1:-build}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bench/MaskTextBench" --make "$work/mask.json"
echo "mask text: $(wc -c < "$work/mask.json") bytes"

median3() {
  for i in 1 2 3; do
    start=$(date +%s%N)
    "$@" > /dev/null
    end=$(date +%s%N)
    echo $(( (end - start) / 1000 ))
  done | sort -n | sed -n 2p
}
ours=$(median3 "$build/bench/MaskTextBench" --once "$work/mask.json")
peer=$(median3 jq -c . "$work/mask.json")
"$build/bench/MaskTextBench" "$work/mask.json"
awk -v a="$ours" -v b="$peer" \
  'BEGIN { printf "whole command: ours %.1f ms, jq %.1f ms, ratio %.2fx\n", a / 1000, b / 1000, a / b }'
