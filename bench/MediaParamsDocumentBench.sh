#!/bin/sh
# Stored edit parameters: our load + deserialise of 10,000 documents (and, apart, with the
# hash as well) beside SQLite extracting one value of each with json_extract, all in one
# process through SQLite's C API over the same database file. Medians of 3 runs.
# Usage: bench/MediaParamsDocumentBench.sh [build folder]   (built with -DSTROVAN_BUILD_BENCH=ON)
set -eu
. "$(dirname "$0")/bench_common.sh"
exe="$build/bench/MediaParamsDocumentBench"
db="$work/docs.sqlite"
"$exe" --make-db="$db"

"$exe" --db="$db" --benchmark_format=csv >"$work/out.csv" 2>"$work/err.txt" || { cat "$work/err.txt" >&2; exit 1; }
if grep -q ',true,' "$work/out.csv"; then
  echo "a benchmark failed:" >&2
  grep ',true,' "$work/out.csv" >&2
  exit 1
fi
# Rows are named "BM_x/min_time:1.000/repeats:3_median"; column 3 is the time per run.
median() { awk -F, -v n="\"$1/" 'index($1, n) == 1 && $1 ~ /_median"$/ { print $3 }' "$work/out.csv"; }
load=$(median BM_LoadDeserialize)
hashed=$(median BM_LoadDeserializeHash)
peer=$(median BM_SqliteJsonExtract)
for v in "$load" "$hashed" "$peer"; do
  [ -n "$v" ] || { echo "missing figure in the benchmark output" >&2; exit 1; }
done
echo "load+deserialise, 10000 documents:        ${load} ms"
echo "load+deserialise+hash, 10000 documents:   ${hashed} ms"
echo "SQLite json_extract (C API), 10000 values: ${peer} ms"
awk -v a="$load" -v b="$peer" 'BEGIN { printf "ratio (load / json_extract): %.2fx\n", a / b }'
