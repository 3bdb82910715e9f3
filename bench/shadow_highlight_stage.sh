#!/bin/sh
# The shadows and highlights stage as a whole job (16-bit TIFF in, linear ProPhoto, the stage
# with shadows 50 and highlights -50, 16-bit TIFF out) at 4000x3000 and 6000x4000 with the filter
# on 8 threads, and one banded run of 14000x10800 with the filter's peak bytes; beside, on the
# same TIFFs, whole rawtherapee-cli (bench/sh.pp3, on and off) and darktable-cli (bench/sh.xmp)
# commands, median of 3 each, and each peer's module share against the stage's own time.
# Usage: bench/shadow_highlight_stage.sh [build folder]   (built with -DSTROVAN_BUILD_BENCH=ON)
set -eu
build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
exe="$build/bench/shadow_highlight_stage"
picture="$build/bench/shadow_highlight"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HL_NUM_THREADS=8
median3() { sort -n | sed -n 2p; }
ms_of() { start=$(date +%s%N); "$@" >"$work/cmd.log" 2>&1 || { tail -5 "$work/cmd.log" >&2; exit 1; }; end=$(date +%s%N); echo $(( (end - start) / 1000000 )); }
sed 's/^Enabled=true/Enabled=false/' "$here/sh.pp3" > "$work/off.pp3"

for size in 4000x3000 6000x4000; do
  "$picture" --size=$size --write-tiff="$work/in16.tif"
  echo "== $size"
  ours=$("$exe" "$work/in16.tif" "$work/ours.tif" --runs=3)
  echo "$ours"
  stage_ms=$(echo "$ours" | awk '/^stage:/ { print $2 }')
  whole_ms=$(for i in 1 2 3; do ms_of "$exe" "$work/in16.tif" "$work/ours.tif" --runs=1; done | median3)
  rt_on=$(for i in 1 2 3; do ms_of rawtherapee-cli -q -Y -o "$work/rt.tif" -b16 -t -p "$here/sh.pp3" -c "$work/in16.tif"; done | median3)
  rt_off=$(for i in 1 2 3; do ms_of rawtherapee-cli -q -Y -o "$work/rt.tif" -b16 -t -p "$work/off.pp3" -c "$work/in16.tif"; done | median3)
  : > "$work/dt_whole"; : > "$work/dt_module"
  for i in 1 2 3; do
    rm -f "$work/dt.tif"
    start=$(date +%s%N)
    darktable-cli "$work/in16.tif" "$here/sh.xmp" "$work/dt.tif" --core --configdir "$work/config" \
      --library :memory: --conf plugins/imageio/format/tiff/bpp=16 -d perf >"$work/dt.log" 2>&1 \
      || { echo "darktable-cli failed:" >&2; tail -5 "$work/dt.log" >&2; exit 1; }
    end=$(date +%s%N)
    echo $(( (end - start) / 1000000 )) >> "$work/dt_whole"
    awk '/processed `shadows and highlights/ { for (i = 1; i <= NF; i++) if ($i == "took") { print $(i + 1) * 1000; exit } }' \
      "$work/dt.log" >> "$work/dt_module"
  done
  dt_whole=$(median3 < "$work/dt_whole")
  dt_module=$(median3 < "$work/dt_module")
  awk -v s="$stage_ms" -v w="$whole_ms" -v on="$rt_on" -v off="$rt_off" -v dw="$dt_whole" -v dm="$dt_module" 'BEGIN {
    printf "whole command: ours %d ms, rawtherapee-cli %d ms (ratio %.2f), darktable-cli %d ms (ratio %.2f)\n", w, on, w / on, dw, w / dw
    m = on - off
    if (m > 0) printf "module share: ours %.1f ms, rawtherapee %d ms (ratio %.2f)\n", s, m, s / m
    else print "rawtherapee: no measurable module time"
    if (dm > 0) printf "module share: ours %.1f ms, darktable %.1f ms (ratio %.2f)\n", s, dm, s / dm
    else print "darktable: no module timing line" }'
done
echo "== band run"
"$exe" --band-run=14000x10800
