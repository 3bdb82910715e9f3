#!/usr/bin/env bash
# The catalogue loader's smart-collection load and per-keystroke searches over 100,000
# edits (loader_query) beside the sqlite3 shell running the same statements with the same
# parameters (its .timer, output discarded; the keyword subtree's path-id lookup on the
# second file is ours alone; its full-text statements read a copy of the index made with
# SQLite's own tokenizer, as the shell cannot load the catalogue's). Median of three runs
# each; prints the figures and the ratios.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${STROVAN_BENCH_BUILD_DIR:-$root/build/bench-release}"
if [ ! -x "$build/bench/loader_query" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DSTROVAN_BUILD_BENCH=ON -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" -j3 --target loader_query >/dev/null
fi
command -v sqlite3 >/dev/null || { echo "sqlite3 is needed (apt-get install sqlite3)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ours=$("$build/bench/loader_query" --out "$work")
echo "$ours"

shell_ms() {
  local output
  output=$( ( echo .bail on; echo .timer on; echo .output /dev/null; cat "$1" ) | sqlite3 "$work/cat.db" 2>&1 )
  if echo "$output" | grep -q -i "error"; then
    echo "sqlite3 failed on $1: $output" >&2
    return 1
  fi
  echo "$output" | awk '/^Run Time: real/ { s += $4 } END { printf "%.1f\n", s * 1000 }'
}
labels=("smart collection" "folder, s" "folder, su" "folder, sun" "catalogue, s" "catalogue, su" "catalogue, sun"
  "catalogue, sun bench/c")
for i in 1 2 3 4 5 6 7 8; do
  label=${labels[$((i - 1))]}
  peer=$(for _ in 1 2 3; do shell_ms "$work/query_$i.sql"; done | sort -n | sed -n 2p)
  mine=$(echo "$ours" | awk -F': ' -v l="$label" '$1 == l { print $2 + 0 }')
  echo "sqlite3, $label: $peer ms (median of 3)"
  awk -v a="$mine" -v b="$peer" -v l="$label" 'BEGIN { printf "ratio %s: %.2f\n", l, (b > 0 ? a / b : 0) }'
done
