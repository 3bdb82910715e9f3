#!/usr/bin/env bash
# 100,000 loaded items handed from the pool implementation to one and to four front ends
# in other threads (pool_delivery), beside sqlite3 handing the same number of catalogue
# records (SELECT Id, MediaFileId, Master FROM Edits) to wc in another process. Median of
# three runs each; prints the figures and the ratios.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${STROVAN_BENCH_BUILD_DIR:-$root/build/bench-release}"
if [ ! -x "$build/bench/pool_delivery" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DSTROVAN_BUILD_BENCH=ON -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" -j4 --target pool_delivery >/dev/null
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sqlite3 "$work/cat.db" <<'SQL'
CREATE TABLE Edits (Id INTEGER PRIMARY KEY, MediaFileId INTEGER, Master INTEGER);
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000)
INSERT INTO Edits SELECT i, i, i FROM n;
SQL

median() { sort -n | sed -n 2p; }
ours() {
  for _ in 1 2 3; do
    "$build/bench/pool_delivery" --frontends="$1" | sed -E 's/.*last delivery at ([0-9.]+) ms.*/\1/'
  done | median
}
peer() {
  for _ in 1 2 3; do
    start=$(date +%s%N)
    rows=$(sqlite3 "$work/cat.db" "SELECT Id, MediaFileId, Master FROM Edits" | wc -l)
    end=$(date +%s%N)
    [ "$rows" -eq 100000 ] || { echo "sqlite3 gave $rows rows" >&2; exit 1; }
    awk -v a="$start" -v b="$end" 'BEGIN { printf "%.2f\n", (b - a) / 1e6 }'
  done | median
}
one=$(ours 1)
four=$(ours 4)
sq=$(peer)
echo "pool delivery, 1 front end:  ${one} ms"
echo "pool delivery, 4 front ends: ${four} ms"
echo "sqlite3 | wc -l:             ${sq} ms"
awk -v a="$one" -v b="$four" -v c="$sq" 'BEGIN { printf "ratio (ours / sqlite3): 1 front end %.2f, 4 front ends %.2f\n", a / c, b / c }'
