#!/usr/bin/env bash
# The pool's mutations (pool_mutations), each through the updater to recording callbacks,
# beside sqlite3 :memory: with a (folder, name) table indexed on (folder, name COLLATE NOCASE):
# (a) a folder move of 100,000 files in 2,000 folders, against one UPDATE of the folder
# prefix; (b) 10,000 single-file moves, against 10,000 single-row UPDATEs in one
# transaction; (c) 10,000 files added to one folder one report at a time, against 10,000
# single-row INSERTs in one transaction. Median of three runs each; prints the figures and
# the ratios.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${STROVAN_BENCH_BUILD_DIR:-$root/build/bench-release}"
if [ ! -x "$build/bench/pool_mutations" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DSTROVAN_BUILD_BENCH=ON -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" -j4 --target pool_mutations >/dev/null
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bench/pool_mutations" --dump="$work"

median() { sort -n | sed -n 2p; }
for _ in 1 2 3; do "$build/bench/pool_mutations"; done > "$work/ours.txt"
ours() { sed -nE "s/^$1.*: ([0-9.]+) ms/\\1/p" "$work/ours.txt" | median; }
ours_tree=$(ours "folder move")
ours_moves=$(ours "10,000 single-file moves")
ours_add=$(ours "10,000 files added")

# Statements for (b) and (c), one row each, inside one transaction.
awk -F'\t' '{ printf "UPDATE f SET folder = '"'"'/n/'"'"' WHERE folder = '"'"'/m/'"'"' AND name = '"'"'%s'"'"';\n", $2 }' \
  "$work/single.tsv" > "$work/moves.sql"
awk -F'\t' '{ printf "INSERT INTO f VALUES('"'"'/add/'"'"', '"'"'%s'"'"');\n", $2 }' "$work/single.tsv" > "$work/adds.sql"

peer() { # rows to import, statements file -> the summed Run Time in ms
  sqlite3 :memory: <<SQL | awk '/^Run Time/ { sum += $4 } END { printf "%.2f\n", sum * 1000 }'
CREATE TABLE f(folder TEXT, name TEXT);
CREATE INDEX fi ON f(folder, name COLLATE NOCASE);
.mode tabs
.import $1 f
.timer on
BEGIN;
.read $2
COMMIT;
SQL
}
echo "UPDATE f SET folder = '/b/' || substr(folder, 4) WHERE folder >= '/a/' AND folder < '/a0';" > "$work/tree.sql"
sq_tree=$(for _ in 1 2 3; do peer "$work/tree.tsv" "$work/tree.sql"; done | median)
sq_moves=$(for _ in 1 2 3; do peer "$work/single.tsv" "$work/moves.sql"; done | median)
: > "$work/empty.tsv"
sq_add=$(for _ in 1 2 3; do peer "$work/empty.tsv" "$work/adds.sql"; done | median)
echo "(a) folder move, 100,000 files in 2,000 folders: pool_mutations ${ours_tree} ms, sqlite3 ${sq_tree} ms"
echo "(b) 10,000 single-file moves:                   pool_mutations ${ours_moves} ms, sqlite3 ${sq_moves} ms"
echo "(c) 10,000 files added to one folder:           pool_mutations ${ours_add} ms, sqlite3 ${sq_add} ms"
awk -v a="$ours_tree" -v b="$sq_tree" -v c="$ours_moves" -v d="$sq_moves" -v e="$ours_add" -v f="$sq_add" \
  'BEGIN { printf "ratios (ours / sqlite3): (a) %.2f, (b) %.2f, (c) %.2f\n", a / b, c / d, e / f }'
