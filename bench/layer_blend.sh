#!/bin/sh
# A 6000x4000 float RGB layer over a float RGB picture through an 8-bit mask covering half the
# picture: the program's layer blend as a whole command (read, blend with tileCount 8, the
# black-and-white base, write) beside vips ifthenelse --blend (read, blend, write), median of 3
# each, and the ratio; the program's own per-step times from its last run.
# Usage: bench/layer_blend.sh [build folder]   (built with -DSTROVAN_BUILD_BENCH=ON)
set -eu
build=${1:-build}
exe="$build/bench/LayerBlendBench"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$exe" --make-inputs "$work/a.tif" "$work/b.tif" "$work/mask8.tif"
median3() { sort -n | sed -n 2p; }
ms_of() { start=$(date +%s%N); "$@" >"$work/cmd.log" 2>&1 || { tail -5 "$work/cmd.log" >&2; exit 1; }; end=$(date +%s%N); echo $(( (end - start) / 1000000 )); }
ours=$(for i in 1 2 3; do ms_of "$exe" "$work/a.tif" "$work/b.tif" "$work/mask8.tif" "$work/ours.tif"; done | median3)
cat "$work/cmd.log"
peer=$(for i in 1 2 3; do ms_of vips ifthenelse "$work/mask8.tif" "$work/a.tif" "$work/b.tif" "$work/vips.tif" --blend; done | median3)
awk -v o="$ours" -v p="$peer" 'BEGIN { printf "whole command: ours %d ms, vips %d ms, ratio ours/peer %.2f\n", o, p, o / p }'
