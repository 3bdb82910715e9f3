#!/bin/sh
# Attribute values, links and full-text rows of 20,000 synthetic items written through one
# catalogue operation (CatalogueBench attribs: pieces of 50, WAL, synchronous=FULL), beside
# the sqlite3 shell running the same statements and transactions (attribs.sql) with the
# catalogue's tokenizer loaded from libstrovan_fts.so; median of 3 fresh files each.
# Prints items/s of both and the ratio (ours / sqlite3).
# Usage: bench/CatalogueAttribsBench.sh [build folder] [items]   (built with -DSTROVAN_BUILD_BENCH=ON)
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
out=$("$exe" attribs "$items" --out "$work")
echo "$out"
our_rate=$(echo "$out" | awk '/^attribs:/ { print $10 }')
our_rows=$(echo "$out" | awk '/^attribs:/ { print $12 }')

times=""
for i in 1 2 3; do
  rm -f "$work/peer.db" "$work/peer.db-wal" "$work/peer.db-shm"
  start=$(date +%s%N)
  (cd "$work" && sqlite3 -bail -cmd ".load $ext" peer.db < attribs.sql >/dev/null) || { echo "sqlite3 failed on attribs.sql" >&2; exit 1; }
  end=$(date +%s%N)
  times="$times $(( (end - start) / 1000000 ))"
done
peer_ms=$(printf '%s\n' $times | sort -n | sed -n 2p)
peer_rows=$(sqlite3 -cmd ".load $ext" "$work/peer.db" "SELECT (SELECT count(*) FROM AttributeValues) + (SELECT count(*) FROM MediaAttribs) + (SELECT count(*) FROM EditAttribs) + (SELECT count(*) FROM EditsSearch)")
sqlite3 -cmd ".load $ext" "$work/peer.db" "INSERT INTO EditsSearch (EditsSearch) VALUES ('integrity-check')"
peer_rate=$(awk -v ms="$peer_ms" -v n="$items" 'BEGIN { printf "%.0f", n / (ms / 1000) }')
echo "sqlite3 peer.db < attribs.sql: $items items in ${peer_ms} ms (median of 3), ${peer_rate} items/s, ${peer_rows} rows"
[ "$our_rows" = "$peer_rows" ] || echo "row counts differ: ours $our_rows, sqlite3 $peer_rows" >&2
awk -v a="$our_rate" -v b="$peer_rate" 'BEGIN { printf "ratio ours / sqlite3 (items/s): %.2f\n", a / b }'
