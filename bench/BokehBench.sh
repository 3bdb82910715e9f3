#!/bin/sh
# The lens-blur stage beside darktable-cli's blurs module in lens mode (bench/peers/lens.xmp:
# radius 250 px, 6 blades; the stage's own radius at amount 100 on 4000 x 3000 is also 250 px).
# One 16-bit RGB TIFF, written by BokehBench, feeds both sides. Ours: BokehBench on it (depth and
# blur passes, zoom 0 and 100, with and without a selection, median of 3 each, in memory). Peer:
# the blurs module's own time from darktable-cli's perf output (in memory), median of 3.
# The peer convolves in the spatial domain, (2 * 250 + 1)^2 taps a pixel, which takes hours on
# 4000 x 3000; PEER_SIZE=WxH runs it on the top-left part of the same picture instead, and its
# time is then also scaled by the pixel count to 4000 x 3000 (marked "scaled"; see the note it
# prints). A small check run first makes sure the sidecar took effect (its output against an
# unblurred export, by ImageMagick's compare).
# Usage: [PEER_SIZE=WxH] bench/BokehBench.sh [build folder]   (built with -DSTROVAN_BUILD_BENCH=ON)
set -eu
build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
exe="$build/bench/BokehBench"
size=4000x3000
peer_size=${PEER_SIZE:-$size}
work=$(mktemp -d /tmp/bokeh-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
[ -x "$exe" ] || { echo "missing $exe: configure with -DSTROVAN_BUILD_BENCH=ON" >&2; exit 1; }
command -v darktable-cli >/dev/null || { echo "darktable-cli missing (Debian package darktable)" >&2; exit 1; }
command -v compare >/dev/null || { echo "compare missing (Debian package imagemagick)" >&2; exit 1; }
median3() { sort -n | sed -n 2p; }

# darktable-cli <in> <sidecar> <out> <log>: one export in memory, its config and cache in the scratch folder.
peer() {
  rm -f "$3"
  darktable-cli "$1" "$2" "$3" --core --configdir "$work/config" --cachedir "$work/cache" --library :memory: \
    --conf plugins/imageio/format/tiff/bpp=16 -d perf >"$4" 2>&1 \
    || { echo "darktable-cli failed:" >&2; tail -5 "$4" >&2; exit 1; }
}
# The blurs module's time in ms from a perf log, empty when the module did not run.
module_ms() {
  awk '/processed `blurs/ { for (i = 1; i <= NF; i++) if ($i == "took") { printf "%.0f\n", $(i + 1) * 1000; exit } }' "$1"
}

echo "== check: the sidecar blurs (160x120, against the same sidecar disabled)"
"$exe" --write-tiff="$work/check.tif" --size=160x120
sed 's/darktable:enabled="1"/darktable:enabled="0"/' "$here/peers/lens.xmp" > "$work/off.xmp"
peer "$work/check.tif" "$here/peers/lens.xmp" "$work/on.tif" "$work/on.log"
peer "$work/check.tif" "$work/off.xmp" "$work/off.tif" "$work/off.log"
[ -n "$(module_ms "$work/on.log")" ] || { echo "the blurs module did not run" >&2; exit 1; }
# The picture has sharp block edges 97 px apart that a 250 px blur cannot leave alone.
rmse=$(compare -quiet -metric RMSE "$work/on.tif" "$work/off.tif" null: 2>&1 | sed -n 's/.*(\([0-9.e+-]*\)).*/\1/p')
awk -v r="${rmse:-0}" 'BEGIN { exit !(r > 0.01) }' \
  || { echo "blurred and unblurred exports are (nearly) the same (RMSE ${rmse:-?}): sidecar not applied" >&2; exit 1; }
echo "ok: the blurs module ran; RMSE against the unblurred export ${rmse}"

echo "== ours: BokehBench on $size"
"$exe" --write-tiff="$work/in.tif" --size=$size
ours=$("$exe" "$work/in.tif")
echo "$ours"

echo "== peer: darktable-cli blurs module on $peer_size"
if [ "$peer_size" != "$size" ]; then
  "$exe" --write-tiff="$work/peer.tif" --size="$peer_size"
else
  cp "$work/in.tif" "$work/peer.tif"
fi
: > "$work/module"
for i in 1 2 3; do
  peer "$work/peer.tif" "$here/peers/lens.xmp" "$work/out.tif" "$work/dt.log"
  ms=$(module_ms "$work/dt.log")
  [ -n "$ms" ] || { echo "no timing line for the blurs module" >&2; exit 1; }
  echo "run $i: blurs ${ms} ms"
  echo "$ms" >> "$work/module"
done
peer_ms=$(median3 < "$work/module")

echo "$ours" | awk -v pm="$peer_ms" -v ps="$peer_size" -v s="$size" '
  BEGIN { split(ps, a, "x"); split(s, b, "x"); scale = (b[1] * b[2]) / (a[1] * a[2]) }
  /whole/ {
    for (i = 1; i <= NF; i++) if ($i == "whole") whole = $(i + 1)
    sub(/:.*/, ""); line = $0
    if (scale == 1)
      printf "%s: ours %.0f ms, darktable blurs %d ms, ratio %.3f\n", line, whole, pm, whole / pm
    else
      printf "%s: ours %.0f ms, darktable blurs %d ms on %s, scaled %.0f ms, ratio %.4f\n", line, whole, pm, ps,
             pm * scale, whole / (pm * scale)
  }
  END {
    if (scale != 1)
      print "note: scaled by pixel count; on the smaller picture more pixels lie within 250 px of a border, where the peer clamps every tap, so the scaled time leans high"
  }'
