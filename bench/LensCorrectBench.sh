#!/bin/sh
# Lens correction beside lensfun (liblensfun-dev, liblensfun-data-v1): a 6000 x 4000 16-bit
# RGB image in memory, distortion, TCA and vignetting of the same lens at the same shooting
# values, 8 threads on both sides, median of 3. Prints both figures and the ratio (ours / peer).
# With "novignetting" as third argument both sides apply distortion and TCA only (our corrector's
# path without vignetting), and ours also times a million built-in fixed-lens lookups.
# Usage: bench/LensCorrectBench.sh [build folder] [lensfun data folder] [novignetting]
set -eu
build=${1:-build}
data=${2:-/usr/share/lensfun/version_1}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
g++ -O2 -o "$work/lensfun_correct_peer" "$here/peers/lensfun_correct_peer.cpp" $(pkg-config --cflags --libs lensfun) -pthread

mode=${3:-}
ours=$("$build/bench/LensCorrectBench" "$data" $mode)
field() { echo "$ours" | sed -n "s/^$1 //p"; }
peer=$("$work/lensfun_correct_peer" "$(field maker)" "$(field model)" "$(field crop)" "$(field focal)" \
  "$(field aperture)" "$(field distance)" $mode)
echo "lens: $(field maker) $(field model), focal $(field focal), f/$(field aperture), distance $(field distance)"
a=$(echo "$ours" | awk '$1 == "correct_ms" {print $2}')
b=$(echo "$peer" | awk '$1 == "correct_ms" {print $2}')
awk -v a="$a" -v b="$b" -v m="$mode" 'BEGIN { printf "correct %s 6000x4000 16-bit: ours %.1f ms, lensfun %.1f ms, ratio %.2fx\n", m, a, b, a / b }'
echo "$ours" | grep '^lookup_ms' || true
