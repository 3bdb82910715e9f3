#!/usr/bin/env bash
# Sorts the same 1,000,000 paths with ks_pathicmp (std::sort) and with sqlite3 in memory
# (ORDER BY ... COLLATE NOCASE) and prints both times and their ratio.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${STROVAN_BENCH_BUILD_DIR:-$root/build/bench-release}"
if [ ! -x "$build/bench/PathSortBench" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DSTROVAN_BUILD_BENCH=ON -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" -j4 --target PathSortBench >/dev/null
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bench/PathSortBench" --dump="$work/paths.txt"

ours_ms=$("$build/bench/PathSortBench" --benchmark_filter=BM_SortPathsKsPathicmp --benchmark_format=csv 2>/dev/null \
  | awk -F, '/BM_SortPathsKsPathicmp/ { print $4 }')

# Import first, then time only the sort; the LIMIT/OFFSET keeps the output to one row
# while SQLite still sorts every row.
sqlite_s=$(sqlite3 :memory: <<SQL | awk '/^Run Time/ { print $4 }' | tail -1
CREATE TABLE p(path TEXT);
.mode line
.import $work/paths.txt p
.timer on
SELECT path FROM p ORDER BY path COLLATE NOCASE LIMIT 1 OFFSET 999999;
SQL
)
sqlite_ms=$(awk -v s="$sqlite_s" 'BEGIN { printf "%.1f", s * 1000 }')
echo "std::sort with ks_pathicmp: ${ours_ms} ms"
echo "sqlite3 :memory: ORDER BY path COLLATE NOCASE: ${sqlite_ms} ms"
awk -v a="$ours_ms" -v b="$sqlite_ms" 'BEGIN { printf "ratio (ours / sqlite3): %.2f\n", a / b }'
