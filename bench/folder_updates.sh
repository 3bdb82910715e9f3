#!/usr/bin/env bash
# The Folders panel's tree updates (folder_updates) beside find: on a 19,607-folder tree,
# 1,000 renames, additions and deletions reported through the update slots until the queue
# drains and every affected parent has been listed again, against find listing the same
# parents one level deep. The tree is rebuilt before each run. Median of three each; prints
# both, the ratio, and one filter keystroke over 50,051 nodes.
# Usage: bench/folder_updates.sh [build dir configured with STROVAN_BUILD_BENCH=ON]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/bench_common.sh"
need_tool find findutils
cmake --build "$build" -j3 --target folder_updates >/dev/null
exe="$build/bench/folder_updates"

ours=""
for i in 1 2 3; do
  rm -rf "$work/tree"
  "$exe" make "$work/tree" >/dev/null
  ours="$ours $("$exe" run "$work/tree" "$work/changed_parents.txt" | awk '{ print $2 }')"
done
o=$(printf '%s\n' $ours | sort -n | sed -n 2p)
peer=$(median_ms sh -c "find \$(cat '$work/changed_parents.txt') -maxdepth 1 -type d 2>/dev/null > /dev/null || true")
echo "folder_updates (1,000 changes, queue drained): ${o} ms"
echo "find \$(cat changed_parents.txt) -maxdepth 1 -type d: ${peer} ms"
awk -v a="$o" -v b="$peer" 'BEGIN { printf "ratio (ours / find): %.2f\n", a / (b > 0 ? b : 1) }'
"$exe" keystroke
