#!/usr/bin/env bash
# The keyword manager's file (keyword_store) beside jq: the same KeywordManager.json of 50
# sets over 20,000 keywords read and written again compact, as whole commands (ours also
# inserts every set into the registry and keeps a backup; jq only parses and prints). Median
# of three runs each; prints both and the ratio, then the text export and import of the
# 20,000 keywords and one filter keystroke over the panel's tree.
# Usage: bench/keyword_store.sh [build dir configured with STROVAN_BUILD_BENCH=ON]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/bench_common.sh"
need_tool jq jq
cmake --build "$build" -j3 --target keyword_store >/dev/null

"$build/bench/keyword_store" gen "$work/KeywordManager.json"
echo "file: $(stat -c %s "$work/KeywordManager.json") bytes"
"$build/bench/keyword_store" store "$work/KeywordManager.json" "$work/ours.json"
ours=$(median_ms "$build/bench/keyword_store" store "$work/KeywordManager.json" "$work/ours.json")
peer=$(median_ms sh -c "jq -c . '$work/KeywordManager.json' > '$work/out.json'")
echo "keyword_store load+save: ${ours} ms"
echo "jq -c . KeywordManager.json > out.json: ${peer} ms"
awk -v a="$ours" -v b="$peer" 'BEGIN { printf "ratio (ours / jq): %.2f\n", a / b }'
"$build/bench/keyword_store" text
"$build/bench/keyword_store" keystroke
