#!/usr/bin/env bash
# FilmLookBench: the black-and-white look on 6000 x 4000 float ProPhoto with every effect on
# (ms per pass, all threads), then the spatial blur at sigma 3, 10 and 30 beside
# `vips gaussblur` on the same float plane with a 3-sigma reach (--min-ampl 0.011). Median of
# three runs on both sides; the vips figures include loading and saving its .v files in memory
# (tmpfs) and are whole commands.
# Usage: film_look.sh [build dir]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${1:-$root/build-bench}"
command -v vips >/dev/null || { echo "vips not found (apt-get install libvips-tools)"; exit 1; }
if [ ! -x "$build/bench/FilmLookBench" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSTROVAN_BUILD_BENCH=ON >/dev/null
  cmake --build "$build" -j4 --target FilmLookBench >/dev/null
fi
work=$(mktemp -d -p /dev/shm)
trap 'rm -rf "$work"' EXIT
"$build/bench/FilmLookBench" --mode bw
"$build/bench/FilmLookBench" --mode blur 3 10 30
vips gaussnoise "$work/n.v" 6000 4000
vips cast "$work/n.v" "$work/in.v" float

median() { sort -n | sed -n 2p; }
for sigma in 3 10 30; do
  times=$(for _ in 1 2 3; do
    s=$(date +%s%N)
    vips gaussblur "$work/in.v" "$work/out.v" "$sigma" --min-ampl 0.011 --precision float
    e=$(date +%s%N); echo $(( (e - s) / 1000000 ))
  done | median)
  echo "vips gaussblur sigma $sigma: $times ms (median of 3)"
done
