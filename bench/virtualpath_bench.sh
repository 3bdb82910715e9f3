#!/usr/bin/env bash
# Times the virtual-path load (parse 1,000,000 keyword and collection text forms, gather them
# in a set, sort by text form) beside `LC_ALL=C sort -u` on the same file, both as whole
# commands, median of 3 runs each, and prints both times and their ratio.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${STROVAN_BENCH_BUILD_DIR:-$root/build/bench-release}"
if [ ! -x "$build/bench/virtualpath_bench" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DSTROVAN_BUILD_BENCH=ON -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" -j4 --target virtualpath_bench >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Deterministic keywords (two to four levels) and collections, some with a saved query;
# about one line in eight repeats an earlier path.
awk 'BEGIN {
  srand(72);
  split("Animals People Places Events Things Colours Seasons Projects", top, " ");
  split("Big cats|Birds|Family|Friends|Lisbon|Alps|Wedding|Concert|Cars|Boats|Red|Blue|Winter|Summer|Client A|Client b", mid, "|");
  for (i = 0; i < 1000000; i++) {
    n = (i % 8 == 7) ? int(rand() * i) : i;
    if (n % 5 == 4) {
      line = "coll:||Trips|" (2000 + n % 24) "|Album " n;
      if (n % 3 == 0) line = line ";?:/rating>=" (n % 5);
      print line "|";
    } else {
      line = "kywd:||" top[n % 8 + 1] "|" mid[int(n / 8) % 16 + 1];
      if (n % 2 == 0) line = line "|Item " n;
      if (n % 7 == 0) line = line "|sub " (n % 100);
      print line "|";
    }
  }
}' > "$work/paths.txt"

median3() { sort -n | sed -n 2p; }
timeit() {
  local start end
  start=$(date +%s.%N)
  "$@" > /dev/null
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f\n", b - a }'
}
ours=$(for i in 1 2 3; do timeit "$build/bench/virtualpath_bench" "$work/paths.txt"; done | median3)
peer=$(for i in 1 2 3; do timeit env LC_ALL=C sort -u "$work/paths.txt"; done | median3)
echo "lines: $(wc -l < "$work/paths.txt"), distinct: $(LC_ALL=C sort -u "$work/paths.txt" | wc -l)"
echo "virtualpath_bench (parse, QSet, sort): ${ours} s"
echo "LC_ALL=C sort -u: ${peer} s"
awk -v a="$ours" -v b="$peer" 'BEGIN { printf "ratio (ours / sort -u): %.2f\n", a / b }'
