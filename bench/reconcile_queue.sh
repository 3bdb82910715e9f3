#!/usr/bin/env bash
# 10,000 folders of 10 files rescanned recursively through the file reconciler (reconcile_queue
# --scan: folder listing, in-memory pool, every folder dispatched), beside find listing the same
# tree with each file's time and size (the listing floor). Median of three runs each; prints
# both figures, their ratio, and the requests per second of 100,000 file requests.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${STROVAN_BENCH_BUILD_DIR:-$root/build/bench-release}"
if [ ! -x "$build/bench/reconcile_queue" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DSTROVAN_BUILD_BENCH=ON -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" -j4 --target reconcile_queue >/dev/null
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bench/reconcile_queue" --make-tree="$work/tree" --folders=10000 --files=10

median() { sort -n | sed -n 2p; }
ours() {
  for _ in 1 2 3; do
    "$build/bench/reconcile_queue" --scan="$work/tree" --folders=10000 | sed -E 's/.*last dispatch at ([0-9]+) ms.*/\1/'
  done | median
}
peer() {
  for _ in 1 2 3; do
    start=$(date +%s%N)
    find "$work/tree" -type f -printf '%T@ %s %p\n' >/dev/null
    end=$(date +%s%N)
    echo $(( (end - start) / 1000000 ))
  done | median
}
scan=$(ours)
floor=$(peer)
echo "recursive rescan through the reconciler: ${scan} ms"
echo "find -printf (listing floor):           ${floor} ms"
awk -v a="$scan" -v b="$floor" 'BEGIN { printf "ratio (ours / find): %.2f\n", a / (b > 0 ? b : 1) }'
"$build/bench/reconcile_queue" --files=100000
