#!/bin/sh
# The shadow and highlight graph (every stage at root, rows parallel, x by 8) on a 4000x3000
# RGB float image, 8 threads, median of 11, beside darktable-cli's shadows and highlights module
# on the same image as a 16-bit TIFF (radius 100, shadows 50, highlights -50; bench/sh.xmp),
# in memory on both sides: the peer's figure is the module time from its -d perf line
# "processed `shadows and highlights'", median of 3 runs. Prints both and the ratio.
# Usage: bench/shadow_highlight_jit.sh [build folder]   (built with -DSTROVAN_BUILD_BENCH=ON)
set -eu
build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
exe="$build/bench/shadow_highlight_jit"
if ! command -v darktable-cli >/dev/null; then
  echo "installing darktable from Debian" >&2
  sudo apt-get install -y darktable >&2 || apt-get install -y darktable >&2
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$exe" --write-tiff="$work/in16.tif"

ours=$("$exe")
echo "$ours"
ours_ms=$(echo "$ours" | awk '/^p9 0.775/ { print $4 }')

: > "$work/peer_all"
for i in 1 2 3; do
  rm -f "$work/out.tif"
  darktable-cli "$work/in16.tif" "$here/sh.xmp" "$work/out.tif" --core --configdir "$work/config" \
    --library :memory: --conf plugins/imageio/format/tiff/bpp=16 --conf worker_threads=8 -d perf \
    >"$work/dt.log" 2>&1 || { echo "darktable-cli failed:" >&2; tail -5 "$work/dt.log" >&2; exit 1; }
  [ -s "$work/out.tif" ] || { echo "darktable-cli wrote no image" >&2; exit 1; }
  awk '/processed `shadows and highlights/ { for (i = 1; i <= NF; i++) if ($i == "took") { print $(i + 1) * 1000; exit } }' \
    "$work/dt.log" >> "$work/peer_all"
done
sort -n "$work/peer_all" | sed -n 2p > "$work/peer_ms"
peer_ms=$(cat "$work/peer_ms")
if [ -z "$peer_ms" ]; then
  echo "darktable-cli printed no shadows and highlights timing" >&2
  exit 1
fi
awk -v o="$ours_ms" -v p="$peer_ms" 'BEGIN {
  printf "darktable shadows and highlights: %.1f ms\n", p
  printf "ours (p9 0.775, highlight side on): %.1f ms   ratio ours/peer %.2f\n", o, o / p }'
