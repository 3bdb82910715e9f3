#!/bin/sh
# A catalogue of schema version 55 with 100,000 items brought to 56 by Database::init, the
# copy before the step included (CatalogueBench migrate, median of 3 copies), beside the
# sqlite3 shell doing the same work on a copy of the same file: VACUUM INTO the copy, then
# the same step script in one transaction with the same version written at its end.
# Prints both times, the ratio (ours / sqlite3) and the time to create an empty catalogue.
# Usage: bench/CatalogueMigrateBench.sh [build folder]   (built with -DSTROVAN_BUILD_BENCH=ON)
set -eu
build=${1:-build}
root=$(cd "$(dirname "$0")/.." && pwd)
exe="$build/bench/CatalogueBench"
if ! command -v sqlite3 >/dev/null 2>&1; then
  echo "installing sqlite3 from Debian" >&2
  sudo apt-get install -y sqlite3 >&2 || apt-get install -y sqlite3 >&2
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
out=$("$exe" migrate --items 100000 --out "$work")
echo "$out"
ours=$(echo "$out" | awk '/^migrate:/ { print $(NF-4) }')

# The step script's separators are ";;;", which the shell reads as empty statements.
{ echo "BEGIN;"; cat "$root/FrameworkLib/db/sql/main_step_55.sql"; echo "PRAGMA user_version=56;"; echo "COMMIT;"; } > "$work/step.sql"
peer=$(for i in 1 2 3; do
  rm -f "$work/copy.db" "$work/bak.db"
  cp "$work/old.db" "$work/copy.db"
  start=$(date +%s%N)
  sqlite3 "$work/copy.db" "VACUUM INTO '$work/bak.db'"
  sqlite3 "$work/copy.db" < "$work/step.sql" >/dev/null
  end=$(date +%s%N)
  echo $(( (end - start) / 1000000 ))
done | sort -n | sed -n 2p)
test "$(sqlite3 "$work/copy.db" 'PRAGMA user_version')" = 56
echo "sqlite3 VACUUM INTO + step script: $(awk -v ms="$peer" 'BEGIN { printf "%.3f", ms / 1000 }') s (median of 3)"
awk -v a="$ours" -v ms="$peer" 'BEGIN { printf "ratio ours / sqlite3 (time): %.2f\n", a / (ms / 1000) }'
