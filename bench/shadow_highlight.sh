#!/bin/sh
# The compiled shadow and highlight filters (each body of the parallel and the serial build) on
# a 4000x3000 RGB float image, HL_NUM_THREADS=8, median of 11, beside RawTherapee's shadows and
# highlights on the same image as a 16-bit TIFF (bench/sh.pp3: shadows 50, highlights 50, radius
# 40). The peer's figure is the module's share: rawtherapee-cli with the module on minus the same
# with it off, median of 3 runs each. Prints both and the ratio for the body this processor gets.
# Usage: bench/shadow_highlight.sh [build folder]   (built with -DSTROVAN_BUILD_BENCH=ON)
set -eu
build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
exe="$build/bench/shadow_highlight"
if ! command -v rawtherapee-cli >/dev/null; then
  echo "installing rawtherapee from Debian" >&2
  sudo apt-get install -y rawtherapee >&2 || apt-get install -y rawtherapee >&2
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$exe" --write-tiff="$work/in16.tif"

ours=$(HL_NUM_THREADS=8 "$exe")
echo "$ours"
picked=$(echo "$ours" | awk '/^bounds query/ { for (i = 1; i <= NF; i++) if ($i == "through" && $(i + 1) == "the" && $(i + 3) == "body:") print $(i + 2) }')
ours_ms=$(echo "$ours" | awk -v b="$picked" '$1 == "parallel" && $2 == b && $3 == "0.775" { print $4 }')
[ -n "$ours_ms" ] || { echo "no figure of our own for the $picked body" >&2; exit 1; }

sed 's/^Enabled=true/Enabled=false/' "$here/sh.pp3" > "$work/off.pp3"
# Milliseconds of one rawtherapee-cli run with the given profile; stops the script on a failed run.
peer_run() {
  rm -f "$work/out.tif"
  start=$(date +%s%N)
  rawtherapee-cli -q -Y -o "$work/out.tif" -b16 -t -p "$1" -c "$work/in16.tif" >"$work/rt.log" 2>&1 \
    || { echo "rawtherapee-cli failed:" >&2; tail -5 "$work/rt.log" >&2; exit 1; }
  end=$(date +%s%N)
  [ -s "$work/out.tif" ] || { echo "rawtherapee-cli wrote no image" >&2; exit 1; }
  echo $(( (end - start) / 1000000 ))
}
median3() { sort -n | sed -n 2p; }
on_ms=$(for i in 1 2 3; do peer_run "$here/sh.pp3"; done | median3)
off_ms=$(for i in 1 2 3; do peer_run "$work/off.pp3"; done | median3)
awk -v o="$ours_ms" -v on="$on_ms" -v off="$off_ms" -v b="$picked" 'BEGIN {
  p = on - off
  printf "rawtherapee-cli: %d ms with shadows and highlights, %d ms without: module %d ms\n", on, off, p
  if (p <= 0) { print "the module took no measurable time: no ratio" > "/dev/stderr"; exit 1 }
  printf "ours (parallel, %s body, p9 0.775, highlight side on): %.1f ms   ratio ours/peer %.2f\n", b, o, o / p }'
