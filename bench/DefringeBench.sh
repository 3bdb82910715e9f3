#!/bin/sh
# The defringe stage on a 6000x4000 image as one whole command (read a 16-bit TIFF, convert to
# float ProPhoto, defringe in 8 strips, write a 16-bit TIFF) at sizes 3 and 10, beside
# rawtherapee-cli's defringing (bench/peers/defringe.pp3, threshold 13, radius 2 and 10) on the
# same TIFF. Each side's figure is its defringe share: the whole command with defringing on
# minus the same with it off, median of 3 runs each. Prints the figures and the ratio.
# Usage: bench/DefringeBench.sh [build folder]   (built with -DSTROVAN_BUILD_BENCH=ON)
set -eu
build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
exe="$build/bench/defringe_bench"
if ! command -v rawtherapee-cli >/dev/null; then
  echo "installing rawtherapee from Debian" >&2
  sudo apt-get install -y rawtherapee >&2 || apt-get install -y rawtherapee >&2
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$exe" --write-tiff="$work/img16.tif" "${WIDTH:-6000}" "${HEIGHT:-4000}"

# Milliseconds of one run of a command; stops the script when it fails.
timed() {
  rm -f "$work/out.tif"
  start=$(date +%s%N)
  "$@" >"$work/run.log" 2>&1 || { echo "$1 failed:" >&2; tail -5 "$work/run.log" >&2; exit 1; }
  end=$(date +%s%N)
  [ -s "$work/out.tif" ] || { echo "$1 wrote no image" >&2; exit 1; }
  echo $(( (end - start) / 1000000 ))
}
median3() { sort -n | sed -n 2p; }
ours() { timed "$exe" "$work/img16.tif" "$work/out.tif" "$1"; }
peer() { timed rawtherapee-cli -q -Y -o "$work/out.tif" -p "$1" -b16 -t -c "$work/img16.tif"; }

ours_off=$(for i in 1 2 3; do ours off; done | median3)
sed 's/^Enabled=true/Enabled=false/' "$here/peers/defringe.pp3" > "$work/off.pp3"
peer_off=$(for i in 1 2 3; do peer "$work/off.pp3"; done | median3)
for pair in "3 2" "10 10"; do
  size=${pair% *}
  radius=${pair#* }
  sed "s/^Radius=.*/Radius=$radius/" "$here/peers/defringe.pp3" > "$work/on.pp3"
  ours_on=$(for i in 1 2 3; do ours "$size"; done | median3)
  peer_on=$(for i in 1 2 3; do peer "$work/on.pp3"; done | median3)
  awk -v s="$size" -v r="$radius" -v a="$ours_on" -v b="$ours_off" -v c="$peer_on" -v d="$peer_off" 'BEGIN {
    o = a - b; p = c - d
    printf "size %s: ours %d - %d = %d ms; rawtherapee-cli radius %s: %d - %d = %d ms", s, a, b, o, r, c, d, p
    if (p > 0) printf "; ratio ours/peer %.2f\n", o / p; else printf "; the peer took no measurable time: no ratio\n" }'
done
