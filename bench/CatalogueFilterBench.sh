#!/bin/sh
# 160,000 items in the uncommitted-changes cache, one search view (two words, an ISO
# condition, a recursive folder scope) refiltered once (CatalogueBench filter, median of 3),
# beside the sqlite3 shell counting the same matches in items.db, read-only (median of 3);
# prints both, the ratio (ours / sqlite3) and the time to cache and discard all items.
# Usage: bench/CatalogueFilterBench.sh [build folder]   (built with -DSTROVAN_BUILD_BENCH=ON)
set -eu
. "$(dirname "$0")/bench_common.sh"
need_tool sqlite3 sqlite3
exe="$build/bench/CatalogueBench"
out=$("$exe" filter --items 160000 --out "$work")
echo "$out"
ours=$(echo "$out" | awk '/^refilter:/ { print $2 }')
matches=$(echo "$out" | awk '/^items:/ { print $4 }')
query="SELECT count(*) FROM Items WHERE Folder >= '/p/a/' AND Folder < '/p/a0' AND Iso = 400 AND Tokens LIKE '%canon%' AND Tokens LIKE '%red%'"
peer_count=$(cd "$work" && sqlite3 -readonly items.db "$query")
echo "sqlite3 count: $peer_count (cache: $matches)"
peer=$(cd "$work" && median_ms sqlite3 -readonly items.db "$query")
echo "sqlite3 -readonly items.db count: $peer ms (median of 3)"
awk -v a="$ours" -v b="$peer" 'BEGIN { printf "ratio refilter / sqlite3: %.2f\n", a / (b > 0 ? b : 1) }'
