#!/bin/sh
# Two 6000x4000 16-bit RGB TIFFs, the second composited into the first as a Multiply layer:
# the program's overlay kernel as a whole command (read, blend at opacity 0.25 with protect off,
# write) beside convert-im6.q16 -compose Multiply, median of 3 each; then the kernel's Mpx/s per
# mode on one thread.
# Usage: bench/overlay_blend.sh [build folder]   (built with -DSTROVAN_BUILD_BENCH=ON)
set -eu
build=${1:-build}
exe="$build/bench/overlay_blend"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bench/shadow_highlight" --size=6000x4000 --write-tiff="$work/a.tif"
convert-im6.q16 "$work/a.tif" -flop -depth 16 "$work/b.tif"
median3() { sort -n | sed -n 2p; }
ms_of() { start=$(date +%s%N); "$@" >"$work/cmd.log" 2>&1 || { tail -5 "$work/cmd.log" >&2; exit 1; }; end=$(date +%s%N); echo $(( (end - start) / 1000000 )); }
ours=$(for i in 1 2 3; do ms_of "$exe" "$work/a.tif" "$work/b.tif" "$work/ours.tif" --runs=1; done | median3)
peer=$(for i in 1 2 3; do ms_of convert-im6.q16 "$work/a.tif" "$work/b.tif" -compose Multiply -composite -depth 16 "$work/im.tif"; done | median3)
"$exe" "$work/a.tif" "$work/b.tif" "$work/ours.tif" --runs=3
awk -v o="$ours" -v p="$peer" 'BEGIN { printf "whole command: ours %d ms, convert-im6.q16 %d ms, ratio ours/peer %.2f\n", o, p, o / p }'
