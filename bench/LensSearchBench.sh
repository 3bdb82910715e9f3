#!/bin/sh
# Lens search beside lensfun (liblensfun-dev, liblensfun-data-v1): the same five questions
# (camera maker, camera model, lens name) on stores built from the corpus, and on the peer's
# database loaded from the same files. Median of 3 on both sides; prints our figures, the
# peer's and the ratio of the uncached search (ours / peer).
# Usage: bench/LensSearchBench.sh [build folder] [lensfun data folder]
set -eu
build=${1:-build}
data=${2:-/usr/share/lensfun/version_1}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
g++ -O2 -o "$work/lensfun_peer" "$here/peers/lensfun_peer.cpp" $(pkg-config --cflags --libs lensfun)

ours=$("$build/bench/LensSearchBench" "$data")
peer=$("$work/lensfun_peer" search "$data")
echo "ours: $ours"
echo "peer: $peer"
figure() { echo "$1" | awk -v k="$2" '$1 == k {print $2}'; }
awk -v a="$(figure "$ours" search_ms)" -v b="$(figure "$peer" search_ms)" \
  'BEGIN { printf "search per question: ours %.3f ms, lensfun %.3f ms, ratio %.2fx\n", a, b, a / b }'
