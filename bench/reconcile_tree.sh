#!/usr/bin/env bash
# 500 folders of 100 empty .jpg files compared with a catalogue 1 % stale and 1 % short
# (reconcile_tree --scan: folder listing, in-memory catalogue, every folder reconciled),
# beside rsync comparing the tree with a mirror of the catalogue's view and find listing the
# tree with each file's time and size. Median of three runs each; prints the figures and the
# ratios. Usage: reconcile_tree.sh [build folder with bench/reconcile_tree]
set -eu
. "$(dirname "$0")/bench_common.sh"
need_tool rsync rsync
"$build/bench/reconcile_tree" --make-tree="$work/tree" --mirror="$work/mirror" --catalogue="$work/catalogue.txt" \
  --folders=500 --files=100

ours=$(median_ms "$build/bench/reconcile_tree" --scan="$work/tree" --catalogue="$work/catalogue.txt")
rsync_ms=$(median_ms rsync -a --dry-run --delete --itemize-changes "$work/tree/" "$work/mirror/")
find_ms=$(median_ms find "$work/tree" -type f -printf '%T@ %s %p\n')
"$build/bench/reconcile_tree" --scan="$work/tree" --catalogue="$work/catalogue.txt"
echo "reconcile_tree (whole run):  ${ours} ms"
echo "rsync --dry-run --delete:    ${rsync_ms} ms"
echo "find -printf:                ${find_ms} ms"
awk -v a="$ours" -v r="$rsync_ms" -v f="$find_ms" 'BEGIN {
  printf "ratio ours / rsync: %.2f\nratio ours / find:  %.2f\n", a / (r > 0 ? r : 1), a / (f > 0 ? f : 1) }'
