#!/usr/bin/env bash
# The catalogue-backed pool at scale (pool_load, see PoolLoadBench.cpp):
#  - 20,000 and 100,000 items in 2,000 folders read from the catalogue file into the pool,
#    timed as whole commands, beside the sqlite3 shell running the loader's folder query and
#    its per-folder item statement for every folder (reads.sql) with its output discarded;
#  - the longest recursive read of everything (an upper bound of the read-lock hold);
#  - item edits at a steady rate and the largest delay from an edit to its hand-over to
#    the write buffer (POOL_LOAD_EDITS, default 10,000; POOL_LOAD_RATE, default 100 a second).
# Median of three runs each; prints the figures and the load ratios (ours / sqlite3).
#
# Needs the driver built: cmake -S . -B build -DSTROVAN_BUILD_BENCH=ON, then
# cmake --build build --target pool_load (STROVAN_BENCH_BUILD_DIR names another build).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${STROVAN_BENCH_BUILD_DIR:-$root/build}"
bin="$build/bench/pool_load"
[ -x "$bin" ] || { echo "$bin is missing: configure with -DSTROVAN_BUILD_BENCH=ON and build pool_load" >&2; exit 1; }
command -v sqlite3 >/dev/null || { echo "sqlite3 is needed (apt-get install sqlite3)" >&2; exit 1; }
edits="${POOL_LOAD_EDITS:-10000}"
rate="${POOL_LOAD_RATE:-100}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

median() { sort -n | sed -n 2p; }
now_ns() { date +%s%N; }
elapsed_ms() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f\n", (b - a) / 1e6 }'; }

ours_load() {
  local start end
  start=$(now_ns)
  "$bin" load --dir "$1" --items "$2" >/dev/null
  end=$(now_ns)
  elapsed_ms "$start" "$end"
}
peer_load() {
  local start end
  start=$(now_ns)
  sqlite3 "$1/cat.db" <"$1/reads.sql" >/dev/null
  end=$(now_ns)
  elapsed_ms "$start" "$end"
}

for items in 20000 100000; do
  dir="$work/$items"
  mkdir -p "$dir"
  "$bin" make --dir "$dir" --items "$items"
  ours=$(for _ in 1 2 3; do ours_load "$dir" "$items"; done | median)
  peer=$(for _ in 1 2 3; do peer_load "$dir"; done | median)
  echo "load $items items in 2,000 folders, whole command: pool_load $ours ms, sqlite3 $peer ms (median of 3)"
  awk -v a="$ours" -v b="$peer" -v n="$items" 'BEGIN { printf "ratio load %d: %.2f\n", n, a / b }'
  longest=$(for _ in 1 2 3; do
    "$bin" lock --dir "$dir" --items "$items" --reads 10 | sed -E 's/.*longest ([0-9.]+) ms.*/\1/'
  done | median)
  echo "recursive read of $items items, longest of 10 reads: $longest ms (median of 3 runs)"
done

delay=$(for _ in 1 2 3; do
  "$bin" edits --dir "$work/20000" --items 20000 --edits "$edits" --rate "$rate" \
    | sed -E 's/.*largest delay to hand-over ([0-9]+) ms.*/\1/'
done | median)
echo "$edits edits at $rate/s: largest delay from edit to hand-over $delay ms (median of 3 runs)"
