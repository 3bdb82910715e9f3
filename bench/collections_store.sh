#!/usr/bin/env bash
# The collection manager's file (collections_store) beside jq: the same CollectionManager.json
# of 10,000 collections and 1,000 smart collections read and written again compact, as whole
# commands (ours also registers every collection in the registry's list and keeps a backup;
# jq only parses and prints). Median of three runs each; prints both and the ratio, then the
# time to add one collection to 10,000 selected images.
# Usage: bench/collections_store.sh [build dir configured with STROVAN_BUILD_BENCH=ON]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/bench_common.sh"
need_tool jq jq
cmake --build "$build" -j3 --target collections_store >/dev/null

"$build/bench/collections_store" gen "$work/CollectionManager.json"
echo "file: $(stat -c %s "$work/CollectionManager.json") bytes"
"$build/bench/collections_store" store "$work/CollectionManager.json" "$work/ours.json"
ours=$(median_ms "$build/bench/collections_store" store "$work/CollectionManager.json" "$work/ours.json")
peer=$(median_ms sh -c "jq -c . '$work/CollectionManager.json' > '$work/out.json'")
echo "collections_store load+save: ${ours} ms"
echo "jq -c . CollectionManager.json > out.json: ${peer} ms"
awk -v a="$ours" -v b="$peer" 'BEGIN { printf "ratio (ours / jq): %.2f\n", a / b }'
"$build/bench/collections_store" tag
