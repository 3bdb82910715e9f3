#!/bin/sh
# The catalogue's search texts of 20,000 synthetic items into the full-text table, 50 rows
# per transaction, with the "synonym" tokenizer and with unicode61 (CatalogueBench fts),
# beside the sqlite3 shell running the same rows, settings and transactions with unicode61
# (it cannot load our tokenizer), median of 3 fresh files each. Prints rows/s, file sizes,
# both ratios (ours / sqlite3) and the size cost of "synonym".
# Usage: bench/CatalogueBench.sh [build folder]   (built with -DSTROVAN_BUILD_BENCH=ON)
set -eu
build=${1:-build}
exe="$build/bench/CatalogueBench"
if ! command -v sqlite3 >/dev/null 2>&1; then
  echo "installing sqlite3 from Debian" >&2
  sudo apt-get install -y sqlite3 >&2 || apt-get install -y sqlite3 >&2
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
out=$("$exe" fts --items 20000 --out "$work")
echo "$out"
syn_rate=$(echo "$out" | awk '/^synonym:/ { print $10 }')
u61_rate=$(echo "$out" | awk '/^unicode61:/ { print $10 }')
syn_size=$(echo "$out" | awk '/^synonym:/ { print $13 }')
u61_size=$(echo "$out" | awk '/^unicode61:/ { print $13 }')

times=""
for i in 1 2 3; do
  rm -f "$work/fts.db" "$work/fts.db-wal" "$work/fts.db-shm"
  start=$(date +%s%N)
  (cd "$work" && sqlite3 -bail fts.db < fts_u61.sql >/dev/null) || { echo "sqlite3 failed on fts_u61.sql" >&2; exit 1; }
  end=$(date +%s%N)
  times="$times $(( (end - start) / 1000000 ))"
done
peer_ms=$(printf '%s\n' $times | sort -n | sed -n 2p)
peer_size=$(( $(stat -c %s "$work/fts.db") + $( [ -f "$work/fts.db-wal" ] && stat -c %s "$work/fts.db-wal" || echo 0) ))
peer_rate=$(awk -v ms="$peer_ms" 'BEGIN { printf "%.0f", 20000 / (ms / 1000) }')
echo "sqlite3 fts.db < fts_u61.sql: 20000 rows in ${peer_ms} ms (median of 3), ${peer_rate} rows/s, file ${peer_size} bytes"
awk -v a="$syn_rate" -v b="$peer_rate" 'BEGIN { printf "ratio synonym / sqlite3 (rows/s): %.2f\n", a / b }'
awk -v a="$u61_rate" -v b="$peer_rate" 'BEGIN { printf "ratio unicode61 / sqlite3 (rows/s): %.2f\n", a / b }'
awk -v a="$syn_size" -v b="$u61_size" 'BEGIN { printf "size of synonym / unicode61: %.2f\n", a / b }'
