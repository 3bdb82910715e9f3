#!/usr/bin/env bash
# Folder loads of the catalogue loader with items built (loader_folder: 10,000 and 100,000
# items in one folder, a recursive load over 1,000 folders of 100 items), beside the
# sqlite3 shell running the same statements with the same parameters (its .timer, output
# discarded; the recursive case sums the folder query and the 1,000 item statements).
# Median of three runs each; prints the figures and the ratios (ours / sqlite3).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${STROVAN_BENCH_BUILD_DIR:-$root/build/bench-release}"
if [ ! -x "$build/bench/loader_folder" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DSTROVAN_BUILD_BENCH=ON -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" -j3 --target loader_folder >/dev/null
fi
command -v sqlite3 >/dev/null || { echo "sqlite3 is needed (apt-get install sqlite3)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ours=$("$build/bench/loader_folder" --out "$work")
echo "$ours"

# Sum of the shell's real times (seconds) for one script, in milliseconds.
shell_ms() {
  ( echo .timer on; echo .output /dev/null; cat "$1" ) | sqlite3 "$work/cat.db" 2>&1 \
    | awk '/^Run Time: real/ { s += $4 } END { printf "%.1f\n", s * 1000 }'
}
for script in ten hundred tree; do
  peer=$(for _ in 1 2 3; do shell_ms "$work/$script.sql"; done | sort -n | sed -n 2p)
  case $script in
    ten) label="one folder, 10,000 items" ;;
    hundred) label="one folder, 100,000 items" ;;
    tree) label="recursive, 1,000 folders of 100 items" ;;
  esac
  mine=$(echo "$ours" | awk -F': ' -v l="$label" '$1 == l { print $2 + 0 }')
  echo "sqlite3, $label: $peer ms (median of 3)"
  awk -v a="$mine" -v b="$peer" -v l="$label" 'BEGIN { printf "ratio %s: %.2f\n", l, a / b }'
done
