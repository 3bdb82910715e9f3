#!/bin/sh
# 100,000 single-row inserts into a six-column table as groups of 50 through the catalogue
# writer while the reader runs a SELECT every 10 ms (CatalogueBench queue), plain and with one
# failing query per group, beside the sqlite3 shell running the same statements with
# BEGIN/COMMIT every 50 (WAL, synchronous FULL), median of 3 fresh files each. Prints rows/s,
# our enqueue-to-commited latency and the ratios (ours / sqlite3).
# Usage: bench/CatalogueQueueBench.sh [build folder] [rows]   (built with -DSTROVAN_BUILD_BENCH=ON)
set -eu
build=${1:-build}
rows=${2:-100000}
exe="$build/bench/CatalogueBench"
if ! command -v sqlite3 >/dev/null 2>&1; then
  echo "installing sqlite3 from Debian" >&2
  sudo apt-get install -y sqlite3 >&2 || apt-get install -y sqlite3 >&2
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
out=$("$exe" queue --items "$rows" --out "$work")
echo "$out"

# peer <script> <rows the run must keep> <plain|fail>: median ms of three runs. The plain script
# must succeed; the failing one ends with the shell's error status for its rejected statements,
# so both are checked by the rows they leave, as ours is by its commit count.
peer() {
  times=""
  for i in 1 2 3; do
    rm -f "$work/q.db" "$work/q.db-wal" "$work/q.db-shm"
    start=$(date +%s%N)
    status=0
    (cd "$work" && sqlite3 q.db < "$1" >/dev/null 2>"$work/peer.err") || status=$?
    end=$(date +%s%N)
    kept=$(sqlite3 "$work/q.db" "SELECT count(*) FROM Q")
    if [ "$kept" != "$2" ] || { [ "$3" = plain ] && [ "$status" != 0 ]; }; then
      echo "sqlite3 < $1: exit status $status, $kept rows kept, $2 expected" >&2
      head -5 "$work/peer.err" >&2
      exit 1
    fi
    times="$times $(( (end - start) / 1000000 ))"
  done
  printf '%s\n' $times | sort -n | sed -n 2p
}

for variant in plain fail; do
  if [ "$variant" = plain ]; then script=inserts.sql; ours=$(echo "$out" | awk '/^queue:/ { print $10 }')
  else script=inserts_fail.sql; ours=$(echo "$out" | awk '/^queue-with-failures:/ { print $10 }'); fi
  if [ "$variant" = plain ]; then keep=$rows; else keep=$(( rows - rows / 50 )); fi
  ms=$(peer "$script" "$keep" "$variant")
  rate=$(awk -v ms="$ms" -v n="$rows" 'BEGIN { printf "%.0f", n / (ms / 1000) }')
  echo "sqlite3 q.db < $script: $rows statements in ${ms} ms (median of 3), ${rate} rows/s"
  awk -v a="$ours" -v b="$rate" -v v="$variant" 'BEGIN { printf "ratio %s ours / sqlite3 (rows/s): %.2f\n", v, a / b }'
done
