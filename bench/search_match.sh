#!/usr/bin/env bash
# Search values over 100,000 synthetic items from a CSV (search_match): ms per query in
# memory, and the whole command (load, parse, match the two-word full text) beside the
# sqlite3 shell importing the same CSV and counting the same captions. Median of three
# runs; every exit status is checked and both sides must count the same items.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${STROVAN_BENCH_BUILD_DIR:-$root/build/bench-release}"
if [ ! -x "$build/bench/search_match" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DSTROVAN_BUILD_BENCH=ON -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" -j3 --target search_match >/dev/null
fi
command -v sqlite3 >/dev/null || { echo "sqlite3 is needed (apt-get install sqlite3)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bench/search_match" --write="$work/items.csv" --items=100000
"$build/bench/search_match" --csv="$work/items.csv"

ms() { echo $(( ($2 - $1) / 1000000 )); }
ours_times=() peer_times=()
for _ in 1 2 3; do
  t0=$(date +%s%N)
  ours=$("$build/bench/search_match" --csv="$work/items.csv" --query=fulltext)
  t1=$(date +%s%N)
  peer=$(sqlite3 :memory: -cmd ".import --csv $work/items.csv items" \
    "SELECT count(*) FROM items WHERE lower(caption) LIKE '%rist%' AND lower(caption) LIKE '%tree%';")
  t2=$(date +%s%N)
  ours_times+=("$(ms "$t0" "$t1")") peer_times+=("$(ms "$t1" "$t2")")
  found=$(echo "$ours" | sed -n 's/.*, \([0-9]*\) of .*/\1/p')
  if [ "$found" != "$peer" ]; then
    echo "the two sides disagree: $found against $peer" >&2
    exit 1
  fi
done
a=$(printf '%s\n' "${ours_times[@]}" | sort -n | sed -n 2p)
b=$(printf '%s\n' "${peer_times[@]}" | sort -n | sed -n 2p)
echo "whole command, search_match: $a ms; sqlite3 import and count: $b ms (median of 3, $peer items)"
awk -v a="$a" -v b="$b" 'BEGIN { printf "ratio: %.2f\n", (b > 0 ? a / b : 0) }'
