#!/bin/sh
# The parallel shadow and highlight filter with its own schedule: each body on 4000x3000 and
# 6000x4000 RGB floats, p9 1.225 and 0.775, on 1 and 8 threads of the runtime's pool, time and
# peak bytes (runs per figure: RUNS, 11 unless set); the serial build and the graph JIT-compiled
# with every stage at root (the first, provisional schedule) as the baselines at 4000x3000 on 8
# threads; beside darktable-cli's shadows and highlights module on
# the same 4000x3000 picture (bench/sh.xmp; the module line of -d perf, in memory on both sides,
# median of 3). Prints everything and the ratio for the body this processor gets.
# Usage: bench/shadow_highlight_parallel.sh [build folder]   (built with -DSTROVAN_BUILD_BENCH=ON)
set -eu
build=${1:-build}
runs=${RUNS:-11}
here=$(cd "$(dirname "$0")" && pwd)
exe="$build/bench/shadow_highlight"
if ! command -v darktable-cli >/dev/null; then
  echo "installing darktable from Debian" >&2
  sudo apt-get install -y darktable >&2 || apt-get install -y darktable >&2
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for size in 4000x3000 6000x4000; do
  for threads in 8 1; do
    "$exe" --build=parallel --size=$size --threads=$threads --runs=$runs | tee -a "$work/ours"
  done
done
echo "baselines: the serial build and the JIT-compiled graph with every stage at root, 4000x3000, 8 threads"
"$exe" --build=serial --threads=8 --runs=$runs
HL_NUM_THREADS=8 "$build/bench/shadow_highlight_jit"

picked=$(awk '/^bounds query/ { for (i = 1; i <= NF; i++) if ($i == "through" && $(i + 1) == "the" && $(i + 3) == "body:") { print $(i + 2); exit } }' "$work/ours")
ours_ms=$(awk -v b="$picked" '/^4000 x 3000 x 3 floats, 8 threads/ { on = 1; next } /floats/ { on = 0 }
  on && $1 == "parallel" && $2 == b && $3 == "0.775" { print $4; exit }' "$work/ours")
[ -n "$ours_ms" ] || { echo "no figure of our own for the $picked body" >&2; exit 1; }

"$exe" --write-tiff="$work/in16.tif"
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
peer_ms=$(sort -n "$work/peer_all" | sed -n 2p)
[ -n "$peer_ms" ] || { echo "darktable-cli printed no shadows and highlights timing" >&2; exit 1; }
awk -v o="$ours_ms" -v p="$peer_ms" -v b="$picked" 'BEGIN {
  printf "darktable shadows and highlights: %.1f ms\n", p
  printf "ours (parallel, %s body, p9 0.775, 8 threads): %.1f ms   ratio ours/peer %.2f\n", b, o, o / p }'
