#!/bin/sh
# Lens-profile XML beside lensfun (liblensfun-dev, liblensfun-data-v1): the corpus parsed
# from memory and the calibration lookup at three points per lens, median of 3 on both
# sides. Prints both figures and their ratios (ours / peer).
# Usage: bench/LensXmlBench.sh [build folder] [lensfun data folder]
set -eu
build=${1:-build}
data=${2:-/usr/share/lensfun/version_1}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
g++ -O2 -o "$work/lensfun_peer" "$here/peers/lensfun_peer.cpp" $(pkg-config --cflags --libs lensfun)

ours=$("$build/bench/LensXmlBench" "$data")
peer=$("$work/lensfun_peer" "$data")
echo "ours: $ours"
echo "peer: $peer"
figure() { echo "$1" | awk -v k="$2" '$1 == k {print $2}'; }
awk -v a="$(figure "$ours" load_ms)" -v b="$(figure "$peer" load_ms)" \
  'BEGIN { printf "load 54 files: ours %.2f ms, lensfun %.2f ms, ratio %.2fx\n", a, b, a / b }'
awk -v a="$(figure "$ours" lookup_ns)" -v b="$(figure "$peer" lookup_ns)" \
  'BEGIN { printf "lookup per point: ours %.1f ns, lensfun %.1f ns, ratio %.2fx\n", a, b, a / b }'
echo "single-record write and read per lens: $(figure "$ours" record_write_read_us) us"
