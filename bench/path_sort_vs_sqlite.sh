#!/usr/bin/env bash
# Sorts the same 1,000,000 paths with ks_pathicmp (std::sort) and with SQLite's full
# ORDER BY path COLLATE NOCASE in memory, both in one process (SQLite through its C API,
# every row stepped, the table filled outside the timing), and prints the medians of
# three runs and their ratio.
# Usage: bench/path_sort_vs_sqlite.sh [build folder]   (built with -DSTROVAN_BUILD_BENCH=ON)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${1:-${STROVAN_BENCH_BUILD_DIR:-$root/build/bench-release}}"
if [ ! -x "$build/bench/PathSortBench" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DSTROVAN_BUILD_BENCH=ON -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" -j4 --target PathSortBench >/dev/null
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A benchmark that fails reports error_occurred in its row: stop rather than table it.
"$build/bench/PathSortBench" --benchmark_format=csv >"$work/out.csv" 2>"$work/err.txt" \
  || { cat "$work/err.txt" >&2; exit 1; }
if grep -q ',true,' "$work/out.csv"; then
  echo "a benchmark failed:" >&2
  grep ',true,' "$work/out.csv" >&2
  exit 1
fi
# Rows are named "BM_x/iterations:1/repeats:3_median"; column 3 is the wall time.
median() { awk -F, -v n="\"$1/" 'index($1, n) == 1 && $1 ~ /_median"$/ { print $3 }' "$work/out.csv"; }
ours=$(median BM_SortPathsKsPathicmp)
plain=$(median BM_SortPathsCaseInsensitiveCompare)
sqlite=$(median BM_SqliteOrderByNocase)
for v in "$ours" "$plain" "$sqlite"; do
  [ -n "$v" ] || { echo "missing figure in the benchmark output" >&2; exit 1; }
done
echo "std::sort with ks_pathicmp:                   ${ours} ms"
echo "std::sort with QString::compare, no case:     ${plain} ms"
echo "SQLite ORDER BY path COLLATE NOCASE (C API):  ${sqlite} ms"
awk -v a="$ours" -v b="$sqlite" 'BEGIN { printf "ratio (ks_pathicmp / SQLite): %.2fx\n", a / b }'
