#!/usr/bin/env bash
# The colour-range mask of a 6000 x 4000 float ProPhoto TIFF (hue and chroma restricted, 8
# strips on every thread) beside two peers, whole commands on both sides, median of three:
# at sensitivity 0 beside `vips colourspace in.tif out.v lch`, at sensitivity 10 (a 13-pixel
# filter window) beside `convert in.tif -selective-blur 0x2+6% out.tif`. Also each side with
# its own plain load-and-save (`vips copy`, `convert in.tif out.tif`, ours without a mask)
# taken off. Usage: colour_range_vs_peers.sh [build dir]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${1:-$root/build-bench}"
command -v vips >/dev/null || { echo "vips not found (apt-get install libvips-tools)"; exit 1; }
command -v convert >/dev/null || { echo "convert not found (apt-get install imagemagick)"; exit 1; }
if [ ! -x "$build/bench/ColourRangeBench" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSTROVAN_BUILD_BENCH=ON >/dev/null
  cmake --build "$build" -j4 --target ColourRangeBench >/dev/null
fi
ours="$build/bench/ColourRangeBench"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$ours" "$work/in.tif" unused make

median() { sort -n | sed -n 2p; }
timed() {
  for _ in 1 2 3; do
    s=$(date +%s%N); "$@" >/dev/null 2>&1; e=$(date +%s%N); echo $(( (e - s) / 1000000 ))
  done | median
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }

our_copy=$(timed "$ours" "$work/in.tif" "$work/copy.tif" copy)
vips_copy=$(timed vips copy "$work/in.tif" "$work/copy.v")
im_copy=$(timed convert "$work/in.tif" "$work/copy2.tif")
for s in 0 5 10; do
  "$ours" "$work/in.tif" "$work/mask$s.tif" "$s" | grep mask
done
our0=$(timed "$ours" "$work/in.tif" "$work/mask0.tif" 0 once)
our10=$(timed "$ours" "$work/in.tif" "$work/mask10.tif" 10 once)
vips_lch=$(timed vips colourspace "$work/in.tif" "$work/out.v" lch)
im_blur=$(timed convert "$work/in.tif" -selective-blur 0x2+6% "$work/out.tif")

echo
echo "load and save: ours $our_copy ms, vips copy $vips_copy ms, convert $im_copy ms"
echo "sensitivity 0:  ours $our0 ms, vips colourspace lch $vips_lch ms, ratio vips/ours $(ratio "$vips_lch" "$our0")," \
     "net of load and save $(ratio $((vips_lch - vips_copy)) $((our0 - our_copy)))"
echo "sensitivity 10: ours $our10 ms, convert -selective-blur $im_blur ms, ratio convert/ours $(ratio "$im_blur" "$our10")," \
     "net of load and save $(ratio $((im_blur - im_copy)) $((our10 - our_copy)))"
