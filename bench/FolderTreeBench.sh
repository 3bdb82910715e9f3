#!/bin/sh
# The Folders panel model filled from a synthetic tree (fanout 7, 5 levels: 19,607 folders)
# by listing every level through its folder lister thread, then 10,000 path lookups; beside
# find ROOT -type d on the same tree. Cold (page cache dropped, needs root) and warm, median
# of 3 each. Prints both fill figures and the ratio (find time / ours: above 1, ours is faster).
# Usage: bench/FolderTreeBench.sh [build folder]   (built with -DSTROVAN_BUILD_BENCH=ON)
set -eu
build=$(cd "${1:-build}" && pwd)
exe="$build/bench/folder_tree"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
median() { printf '%s\n' "$@" | sort -n | sed -n 2p; }
now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
drop() { sync; echo 3 > /proc/sys/vm/drop_caches 2>/dev/null || echo "cannot drop the page cache: cold runs are warm" >&2; }

"$exe" make "$work/tree"
for mode in cold warm; do
  ours=""; peer=""
  for i in 1 2 3; do
    [ "$mode" = cold ] && drop
    out=$("$exe" fill "$work/tree")
    echo "$out" | sed "s/^/$mode ours: /"
    ours="$ours $(echo "$out" | awk '$1 == "fill:" { print $4 }')"
    [ "$mode" = cold ] && drop
    start=$(now_ms)
    find "$work/tree" -type d > /dev/null
    peer="$peer $(( $(now_ms) - start ))"
  done
  o=$(median $ours); p=$(median $peer)
  echo "$mode fill: ours ${o} ms, find ${p} ms (median of 3)"
  awk -v p="$p" -v o="$o" -v m="$mode" 'BEGIN { printf "ratio %s find / ours (time): %.3f\n", m, p / (o > 0 ? o : 1) }'
done
