#!/usr/bin/env bash
# 24 MP colour conversion: the program (fast path and lcms2) beside `vips icc_transform`
# with the same profiles, which the program writes, and the same pixels. One thread on both
# sides; vips's figure is its whole run minus a plain copy (or cast) with the same reads and writes, so that
# loading and saving are not counted. Median of three runs. Usage: color_transform_vs_vips.sh [build dir]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${1:-$root/build-bench}"
command -v vips >/dev/null || { echo "vips not found (apt-get install libvips-tools)"; exit 1; }
if [ ! -x "$build/bench/ColorTransformBench" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSTROVAN_BUILD_BENCH=ON >/dev/null
  cmake --build "$build" -j4 --target ColorTransformBench >/dev/null
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export VIPS_CONCURRENCY=1
"$build/bench/ColorTransformBench" "$work" | tee "$work/ours.txt"

w=6000 h=4000
vips rawload "$work/sRGB16.raw" "$work/sRGB16.v" $w $h 3 --format ushort --interpretation rgb16
vips rawload "$work/ProPhotoFloat.raw" "$work/ProPhotoFloat.v" $w $h 3 --format float --interpretation srgb

median() { sort -n | sed -n 2p; }
timed() { # median ms of three runs of a command; a failed run stops the script
  for _ in 1 2 3; do
    s=$(date +%s%N); "$@" >/dev/null; e=$(date +%s%N); echo $(( (e - s) / 1000000 ))
  done | median
}
copy16=$(timed vips copy "$work/sRGB16.v" "$work/copy16.v")
to_pro=$(timed vips icc_transform "$work/sRGB16.v" "$work/out16.v" "$work/ProPhoto.icc" \
  --input-profile "$work/sRGB.icc" --intent perceptual --depth 16)
copyf=$(timed vips cast "$work/ProPhotoFloat.v" "$work/copyf.v" uchar) # same reads and writes, no colour work
to_srgb=$(timed vips icc_transform "$work/ProPhotoFloat.v" "$work/out8.v" "$work/sRGB.icc" \
  --input-profile "$work/ProPhoto.icc" --intent perceptual --depth 8)

mp=24
ours_in_fast=$(awk '/ProPhoto, fast/ {print $(NF-3)}' "$work/ours.txt")
ours_in_lcms=$(awk '/ProPhoto, lcms2/ {print $(NF-3)}' "$work/ours.txt")
ours_out_fast=$(awk '/sRGB, fast/ {print $(NF-3)}' "$work/ours.txt")
ours_out_lcms=$(awk '/sRGB, lcms2/ {print $(NF-3)}' "$work/ours.txt")
vips_in=$(( to_pro - copy16 )) vips_out=$(( to_srgb - copyf ))
echo
echo "vips icc_transform 16-bit sRGB -> ProPhoto (16-bit out): $vips_in ms net ($to_pro total, copy $copy16)"
echo "vips icc_transform float ProPhoto -> 8-bit sRGB:         $vips_out ms net ($to_srgb total, cast $copyf)"
awk -v mp=$mp -v a="$ours_in_fast" -v b="$ours_in_lcms" -v c="$ours_out_fast" -v d="$ours_out_lcms" \
    -v vi="$vips_in" -v vo="$vips_out" 'BEGIN {
  printf "ms/MP  to ProPhoto: fast %.2f  lcms2 %.2f  vips %.2f   ratio vips/fast %.2f  vips/lcms2 %.2f\n", a/mp, b/mp, vi/mp, vi/a, vi/b
  printf "ms/MP  to sRGB:     fast %.2f  lcms2 %.2f  vips %.2f   ratio vips/fast %.2f  vips/lcms2 %.2f\n", c/mp, d/mp, vo/mp, vo/c, vo/d
}'
