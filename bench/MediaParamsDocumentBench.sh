#!/bin/sh
# Stored edit parameters: our load + deserialise + hash of 10,000 documents against
# sqlite3 extracting one value of each with json_extract. Prints both and the ratio.
# Usage: bench/MediaParamsDocumentBench.sh [build folder]
set -eu
build=${1:-build}
exe="$build/bench/MediaParamsDocumentBench"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
db="$work/docs.sqlite"
"$exe" --make-db="$db"

ours=$("$exe" --db="$db" --benchmark_format=csv 2>/dev/null | awk -F, '/BM_LoadDeserializeHash/ {print $4}')

query="SELECT json_extract(params, '\$[1].baseLayer.CUla') FROM docs;"
sqlite3 "$db" "$query" >/dev/null # warm the page cache like the benchmark's own repetitions
best=""
for i in 1 2 3 4 5; do
  start=$(date +%s%N)
  sqlite3 "$db" "$query" >/dev/null
  end=$(date +%s%N)
  t=$(( (end - start) / 1000 ))
  if [ -z "$best" ] || [ "$t" -lt "$best" ]; then best=$t; fi
done
peer=$(awk -v us="$best" 'BEGIN { printf "%.1f", us / 1000 }')
echo "load+deserialise+hash, 10000 documents: ${ours} ms"
echo "sqlite3 json_extract, 10000 documents:  ${peer} ms"
awk -v a="$ours" -v b="$peer" 'BEGIN { printf "ratio: %.2fx\n", a / b }'
