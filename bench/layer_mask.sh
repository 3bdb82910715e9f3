#!/usr/bin/env bash
# The layer mask stage beside two peers, whole commands on both sides, median of three:
# a radial region over 6000 x 4000 written as a 16-bit TIFF beside
# `convert -size 6000x4000 radial-gradient:white-black -depth 16 g.tif`, and the feathering
# blur (sigma 1) of that mask beside `vips gaussblur mask.tif out.tif 1.0`. Also prints the
# stage's own figures: the full mask of a 500-point stroke with two regions at feathering 3,
# incremental painting at 2 MP and colour-range masks at sensitivity 0, 5 and 10.
# Usage: layer_mask.sh [build dir with STROVAN_BUILD_BENCH=ON]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${1:-$root/build}"
command -v vips >/dev/null || { echo "vips not found (apt-get install libvips-tools)"; exit 1; }
command -v convert >/dev/null || { echo "convert not found (apt-get install imagemagick)"; exit 1; }
ours="$build/bench/LayerMaskBench"
[ -x "$ours" ] || { echo "build LayerMaskBench first (-DSTROVAN_BUILD_BENCH=ON)"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

median() { sort -n | sed -n 2p; }
timed() {
  for _ in 1 2 3; do
    s=$(date +%s%N); "$@" >/dev/null 2>&1; e=$(date +%s%N); echo $(( (e - s) / 1000000 ))
  done | median
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }

"$ours" stroke "$work/stroke.tif"
"$ours" incremental
for s in 0 5 10; do "$ours" colour "$s"; done

"$ours" region "$work/mask.tif" >/dev/null
our_region=$(timed "$ours" region "$work/region.tif")
im_region=$(timed convert -size 6000x4000 radial-gradient:white-black -depth 16 "$work/g.tif")
our_blur=$(timed "$ours" blur "$work/mask.tif" "$work/ours.tif")
vips_blur=$(timed vips gaussblur "$work/mask.tif" "$work/out.tif" 1.0)

echo
echo "radial region: ours $our_region ms, convert radial-gradient $im_region ms, ratio convert/ours $(ratio "$im_region" "$our_region")"
echo "blur sigma 1:  ours $our_blur ms, vips gaussblur $vips_blur ms, ratio vips/ours $(ratio "$vips_blur" "$our_blur")"
