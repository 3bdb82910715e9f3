#!/bin/sh
# The serial shadow and highlight filter beside the parallel one: each body on 4000x3000 and
# 6000x4000 RGB floats, p23 (p9) 1.225 and 0.775, on 1 and 8 threads of the runtime's pool (the
# serial filter uses it for its output stage only), time and peak bytes (runs per figure: RUNS,
# 11 unless set); beside darktable-cli's shadows and highlights module run single-threaded on the
# same 4000x3000 picture (bench/sh.xmp; OMP_NUM_THREADS=1, the module line of -d perf, in memory
# on both sides, median of 3). Prints everything and the ratio for the body this processor gets.
# Usage: bench/shadow_highlight_serial.sh [build folder]   (built with -DSTROVAN_BUILD_BENCH=ON)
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
  for threads in 1 8; do
    "$exe" --size=$size --threads=$threads --runs=$runs | tee -a "$work/ours"
  done
done
picked=$(awk '/^bounds query/ { for (i = 1; i <= NF; i++) if ($i == "through" && $(i + 1) == "the" && $(i + 3) == "body:") { print $(i + 2); exit } }' "$work/ours")
# The first table is 4000x3000 on one thread.
figure() {
  awk -v build="$1" -v b="$picked" '/floats/ { n++ } n == 1 && $1 == build && $2 == b && $3 == "0.775" { print $4; exit }' "$work/ours"
}
serial_ms=$(figure serial)
parallel_ms=$(figure parallel)
[ -n "$serial_ms" ] && [ -n "$parallel_ms" ] || { echo "no figure of our own for the $picked body" >&2; exit 1; }

"$exe" --write-tiff="$work/in16.tif"
: > "$work/peer_all"
for i in 1 2 3; do
  rm -f "$work/out.tif"
  OMP_NUM_THREADS=1 darktable-cli "$work/in16.tif" "$here/sh.xmp" "$work/out.tif" --core --configdir "$work/config" \
    --library :memory: --conf plugins/imageio/format/tiff/bpp=16 --conf worker_threads=1 -d perf \
    >"$work/dt.log" 2>&1 || { echo "darktable-cli failed:" >&2; tail -5 "$work/dt.log" >&2; exit 1; }
  [ -s "$work/out.tif" ] || { echo "darktable-cli wrote no image" >&2; exit 1; }
  awk '/processed `shadows and highlights/ { for (i = 1; i <= NF; i++) if ($i == "took") { print $(i + 1) * 1000; exit } }' \
    "$work/dt.log" >> "$work/peer_all"
done
peer_ms=$(sort -n "$work/peer_all" | sed -n 2p)
[ -n "$peer_ms" ] || { echo "darktable-cli printed no shadows and highlights timing" >&2; exit 1; }
awk -v s="$serial_ms" -v p="$parallel_ms" -v d="$peer_ms" -v b="$picked" 'BEGIN {
  printf "darktable shadows and highlights, one thread: %.1f ms\n", d
  printf "ours, %s body, p9 0.775, one thread: serial %.1f ms, parallel %.1f ms (serial/parallel %.2f)\n", b, s, p, s / p
  printf "ratio serial/peer %.2f\n", s / d }'
