#!/usr/bin/env bash
# The pool's change road (pool_road): each change from the call to its last change set in a
# recording buffer, beside sqlite3 :memory: with tables items (folder, name, deleted) and
# vpe (item, path), both indexed: (a) 10,000 files added and filled in one folder, against
# 10,000 INSERTs in one transaction; (b) a folder of 100,000 items in 2,000 subfolders
# deleted, against one UPDATE of the deleted flag over the folder prefix; (c) a keyword on
# 20,000 items moved, against one UPDATE of the path. Median of three runs each; prints the
# figures and the ratios.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${STROVAN_BENCH_BUILD_DIR:-$root/build/bench-release}"
if [ ! -x "$build/bench/pool_road" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DSTROVAN_BUILD_BENCH=ON -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" -j4 --target pool_road >/dev/null
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

median() { sort -n | sed -n 2p; }
for _ in 1 2 3; do "$build/bench/pool_road"; done > "$work/ours.txt"
ours() { sed -nE "s/^$1.*: ([0-9.]+) ms/\\1/p" "$work/ours.txt" | median; }
ours_add=$(ours "10,000 files added")
ours_del=$(ours "folder of 100,000")
ours_kw=$(ours "keyword on 20,000")

# The same rows as pool_road: 100,000 items in /a/x/y/, 20,000 keyword links, 10,000 new rows.
awk 'BEGIN { for (i = 0; i < 100000; i++) { f = i % 2000; printf "/a/%d/%d/\tIMG_%05d.jpg\t0\n", int(f / 50), f % 50, (i * 7919) % 100000 } }' > "$work/items.tsv"
awk 'BEGIN { for (i = 0; i < 20000; i++) printf "%d\tkywd:||2019|\n", i }' > "$work/vpe.tsv"
awk 'BEGIN { print "BEGIN;"; for (i = 0; i < 10000; i++) printf "INSERT INTO items VALUES('"'"'/add/'"'"', '"'"'IMG_%05d.jpg'"'"', 0);\n", (i * 7919) % 100000; print "COMMIT;" }' > "$work/adds.sql"
echo "UPDATE items SET deleted = 1 WHERE folder >= '/a/' AND folder < '/a0';" > "$work/del.sql"
echo "UPDATE vpe SET path = 'kywd:||Trips|2019|' WHERE path = 'kywd:||2019|';" > "$work/kw.sql"

peer() { # statements file -> the summed Run Time in ms
  sqlite3 :memory: <<SQL | awk '/^Run Time/ { sum += $4 } END { printf "%.2f\n", sum * 1000 }'
CREATE TABLE items(folder TEXT, name TEXT, deleted INTEGER);
CREATE INDEX items_folder ON items(folder, name);
CREATE TABLE vpe(item INTEGER, path TEXT);
CREATE INDEX vpe_path ON vpe(path);
.mode tabs
.import $work/items.tsv items
.import $work/vpe.tsv vpe
.timer on
.read $1
SQL
}
sq_add=$(for _ in 1 2 3; do peer "$work/adds.sql"; done | median)
sq_del=$(for _ in 1 2 3; do peer "$work/del.sql"; done | median)
sq_kw=$(for _ in 1 2 3; do peer "$work/kw.sql"; done | median)
echo "(a) 10,000 files added and filled:      pool_road ${ours_add} ms, sqlite3 ${sq_add} ms"
echo "(b) 100,000 items in 2,000 folders deleted: pool_road ${ours_del} ms, sqlite3 ${sq_del} ms"
echo "(c) keyword on 20,000 items moved:      pool_road ${ours_kw} ms, sqlite3 ${sq_kw} ms"
awk -v a="$ours_add" -v b="$sq_add" -v c="$ours_del" -v d="$sq_del" -v e="$ours_kw" -v f="$sq_kw" \
  'BEGIN { printf "ratios (ours / sqlite3): (a) %.2f, (b) %.2f, (c) %.2f\n", a / b, c / d, e / f }'
