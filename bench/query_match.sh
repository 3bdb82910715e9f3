#!/usr/bin/env bash
# A three-term smart collection over 100,000 items in memory (query_match, 1 and 8 threads,
# property snapshots included) beside sqlite3 :memory: counting the same rows with
# .timer on. Median of three runs each; prints the figures, the snapshot share and the ratios.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${STROVAN_BENCH_BUILD_DIR:-$root/build/bench-release}"
if [ ! -x "$build/bench/query_match" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DSTROVAN_BUILD_BENCH=ON -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" -j4 --target query_match >/dev/null
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bench/query_match" --dump="$work/items.tsv"
[ "$(wc -l < "$work/items.tsv")" -eq 100000 ] || { echo "dump is not 100000 rows" >&2; exit 1; }

median() { sort -n | sed -n 2p; }
ours() { # threads -> "total snapshot matched" medians
  for _ in 1 2 3; do "$build/bench/query_match" --threads="$1"; done > "$work/ours.txt"
  total=$(sed -E 's/.* in ([0-9.]+) ms.*/\1/' "$work/ours.txt" | median)
  snap=$(sed -E 's/.*alone ([0-9.]+) ms.*/\1/' "$work/ours.txt" | median)
  matched=$(sed -E 's/.*matched ([0-9]+) of.*/\1/' "$work/ours.txt" | sort -u)
  echo "$total $snap $matched"
}
peer() {
  for _ in 1 2 3; do
    sqlite3 :memory: <<SQL
CREATE TABLE items(rating INTEGER, label TEXT, words TEXT);
.mode tabs
.import $work/items.tsv items
.timer on
SELECT count(*) FROM items WHERE rating >= 3 AND label = 'yellow' COLLATE NOCASE AND words LIKE '%beach%';
SQL
  done > "$work/peer.txt"
  count=$(grep -v '^Run Time' "$work/peer.txt" | sort -u)
  ms=$(awk '/^Run Time/ { printf "%.2f\n", $4 * 1000 }' "$work/peer.txt" | median)
  echo "$ms $count"
}
read -r one one_snap one_matched <<<"$(ours 1)"
read -r eight eight_snap eight_matched <<<"$(ours 8)"
read -r sq sq_count <<<"$(peer)"
[ "$one_matched" = "$sq_count" ] && [ "$eight_matched" = "$sq_count" ] \
  || { echo "counts differ: ours $one_matched / $eight_matched, sqlite3 $sq_count" >&2; exit 1; }
echo "rows matched: $sq_count of 100000"
echo "query_match, 1 thread:  ${one} ms (snapshots alone ${one_snap} ms)"
echo "query_match, 8 threads: ${eight} ms (snapshots alone ${eight_snap} ms)"
echo "sqlite3 :memory: SELECT count(*): ${sq} ms"
awk -v a="$one" -v s="$one_snap" -v e="$eight" -v t="$eight_snap" -v q="$sq" 'BEGIN {
  printf "snapshot share: %.0f%% (1 thread), %.0f%% (8 threads)\n", 100 * s / a, 100 * t / e
  printf "ratio (ours / sqlite3): %.1f (1 thread), %.1f (8 threads)\n", a / q, e / q }'
