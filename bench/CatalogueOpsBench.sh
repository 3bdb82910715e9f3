#!/bin/sh
# Adding 20,000 items through the kind-0 operations (CatalogueBench add: path rows, then the
# add operation, per folder of 500; pieces of 50, WAL, synchronous=FULL), beside the sqlite3
# shell running the same statements, values and transactions (add.sql) with the catalogue's
# tokenizer loaded; then the edit updates of CatalogueBench update on that catalogue, the
# 1,000-item one beside the shell running update.sql on a copy. Median of 3 each; prints
# items/s, file sizes and the ratios (ours / sqlite3).
# Usage: bench/CatalogueOpsBench.sh [build folder] [items]   (built with -DSTROVAN_BUILD_BENCH=ON)
set -eu
build=$(cd "${1:-build}" && pwd)
items=${2:-20000}
exe="$build/bench/CatalogueBench"
ext="$build/lib/libstrovan_fts.so"
if ! command -v sqlite3 >/dev/null 2>&1; then
  echo "installing sqlite3 from Debian" >&2
  sudo apt-get install -y sqlite3 >&2 || apt-get install -y sqlite3 >&2
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
median() { printf '%s\n' "$@" | sort -n | sed -n 2p; }
now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

out=$("$exe" add "$items" --out "$work")
echo "$out"
our_rate=$(echo "$out" | awk '/^add:/ { print $10 }')
times=""
for i in 1 2 3; do
  rm -f "$work/peer.db" "$work/peer.db-wal" "$work/peer.db-shm"
  start=$(now_ms)
  (cd "$work" && sqlite3 -bail -cmd ".load $ext" peer.db < add.sql >/dev/null) || { echo "sqlite3 failed on add.sql" >&2; exit 1; }
  times="$times $(( $(now_ms) - start ))"
done
peer_ms=$(median $times)
peer_size=$(( $(stat -c %s "$work/peer.db") + $( [ -f "$work/peer.db-wal" ] && stat -c %s "$work/peer.db-wal" || echo 0) ))
peer_rate=$(awk -v ms="$peer_ms" -v n="$items" 'BEGIN { printf "%.0f", n / (ms / 1000) }')
echo "sqlite3 peer.db < add.sql: $items items in ${peer_ms} ms (median of 3), ${peer_rate} items/s, file ${peer_size} bytes"
awk -v a="$our_rate" -v b="$peer_rate" 'BEGIN { printf "ratio add ours / sqlite3 (items/s): %.2f\n", a / b }'

out=$("$exe" update "$items" --out "$work")
echo "$out"
our_rate=$(echo "$out" | awk '/^update edits: 1000 / { print $11 }')
times=""
for i in 1 2 3; do
  rm -f "$work/peer.db" "$work/peer.db-wal" "$work/peer.db-shm"
  cp "$work/cat.db" "$work/peer.db"
  start=$(now_ms)
  (cd "$work" && sqlite3 -bail -cmd ".load $ext" peer.db < update.sql >/dev/null) || { echo "sqlite3 failed on update.sql" >&2; exit 1; }
  times="$times $(( $(now_ms) - start ))"
done
peer_ms=$(median $times)
peer_rate=$(awk -v ms="$peer_ms" 'BEGIN { printf "%.0f", 1000 / (ms / 1000) }')
echo "sqlite3 peer.db < update.sql: 1000 items in ${peer_ms} ms (median of 3), ${peer_rate} items/s"
awk -v a="$our_rate" -v b="$peer_rate" 'BEGIN { printf "ratio update ours / sqlite3 (items/s): %.2f\n", a / b }'
