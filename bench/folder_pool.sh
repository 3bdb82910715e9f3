#!/usr/bin/env bash
# The folder pool (folder_pool) beside sqlite3 :memory: with a (folder, name) table indexed on
# (folder, name COLLATE NOCASE): (a) 10,000 files added to a folder of 10,000, (b) the
# 100,000 items under /a/ in 2,000 folders, in order. Median of three runs each; prints the
# figures and the ratios.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${STROVAN_BENCH_BUILD_DIR:-$root/build/bench-release}"
if [ ! -x "$build/bench/folder_pool" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DSTROVAN_BUILD_BENCH=ON -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" -j4 --target folder_pool >/dev/null
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bench/folder_pool" --dump="$work"

median() { sort -n | sed -n 2p; }
for _ in 1 2 3; do "$build/bench/folder_pool"; done > "$work/ours.txt"
ours_add=$(sed -nE 's/^add .*: ([0-9.]+) ms/\1/p' "$work/ours.txt" | median)
ours_items=$(sed -nE 's/^recursive .*: ([0-9.]+) ms/\1/p' "$work/ours.txt" | median)

peer() { # the statement to time -> its Run Time in ms
  sqlite3 :memory: <<SQL | awk '/^Run Time/ { printf "%.2f\n", $4 * 1000 }' | tail -1
CREATE TABLE f(folder TEXT, name TEXT);
CREATE INDEX fi ON f(folder, name COLLATE NOCASE);
CREATE TABLE n(folder TEXT, name TEXT);
.mode tabs
.import $work/$2 f
.import $work/new.tsv n
.timer on
$1
SQL
}
sq_add=$(for _ in 1 2 3; do peer "INSERT INTO f SELECT * FROM n;" held.tsv; done | median)
sq_items=$(for _ in 1 2 3; do
  peer "SELECT name FROM f WHERE folder >= '/a/' AND folder < '/a0' ORDER BY folder, name COLLATE NOCASE LIMIT 1 OFFSET 99999;" items.tsv
done | median)
echo "(a) add 10,000 files to a folder of 10,000: folder_pool ${ours_add} ms, sqlite3 ${sq_add} ms"
echo "(b) 100,000 items under /a/ in order:      folder_pool ${ours_items} ms, sqlite3 ${sq_items} ms"
awk -v a="$ours_add" -v b="$sq_add" -v c="$ours_items" -v d="$sq_items" \
  'BEGIN { printf "ratios (ours / sqlite3): (a) %.2f, (b) %.2f\n", a / b, c / d }'
