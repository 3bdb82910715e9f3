#!/bin/sh
# The catalogue's start and shutdown through DBManager on 100,000 items, after a clean
# close and after a session killed with SIGKILL (quick check, log recovery and link
# sweep), and the copy a repair makes first (CatalogueBench open, medians of 3), beside the
# sqlite3 shell on the same main file: "PRAGMA quick_check" and ".backup" (median of 3).
# Prints both sides and the ratios (ours / sqlite3).
# Usage: bench/CatalogueOpenBench.sh [build folder]   (built with -DSTROVAN_BUILD_BENCH=ON)
set -eu
build=${1:-build}
exe="$build/bench/CatalogueBench"
if ! command -v sqlite3 >/dev/null 2>&1; then
  echo "installing sqlite3 from Debian" >&2
  sudo apt-get install -y sqlite3 >&2 || apt-get install -y sqlite3 >&2
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
out=$("$exe" open --items 100000 --out "$work")
echo "$out"
file=$(echo "$out" | sed -n 's/^file: //p')
crash=$(echo "$out" | awk '/^open after kill -9:/ { print $6 }')
copy=$(echo "$out" | awk '/^copy:/ { print $2 }')

median3() { sort -n | sed -n 2p; }
check=$(for i in 1 2 3; do
  start=$(date +%s%N)
  test "$(sqlite3 "$file" 'PRAGMA quick_check')" = ok
  end=$(date +%s%N)
  echo $(( (end - start) / 1000000 ))
done | median3)
backup=$(for i in 1 2 3; do
  rm -f "$work/bak.db"
  start=$(date +%s%N)
  sqlite3 "$file" ".backup '$work/bak.db'"
  end=$(date +%s%N)
  test -s "$work/bak.db"
  echo $(( (end - start) / 1000000 ))
done | median3)
echo "sqlite3 PRAGMA quick_check: $check ms (median of 3)"
echo "sqlite3 .backup: $backup ms (median of 3)"
awk -v a="$crash" -v b="$check" 'BEGIN { printf "ratio start after kill -9 / sqlite3 quick_check: %.2f\n", a / b }'
awk -v a="$copy" -v b="$backup" 'BEGIN { printf "ratio copy / sqlite3 .backup: %.2f\n", a / b }'
