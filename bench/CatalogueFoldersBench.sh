#!/bin/sh
# Folder work on a catalogue of 100,000 items in 200 folders (CatalogueBench folders): the
# rename of a 20,000-edit folder, marking its edits deleted, the purge of its items and the
# folder list, each timed to done through the catalogue's threads; beside the sqlite3 shell
# running the same statements and transactions (folders-*.sql) on copies of the same file
# with the catalogue's tokenizer loaded, one step after the other as ours, median of 3 each.
# Prints both figures and each ratio (sqlite3 time / ours: above 1, ours is faster).
# Usage: bench/CatalogueFoldersBench.sh [build folder] [items]   (built with -DSTROVAN_BUILD_BENCH=ON)
set -eu
build=$(cd "${1:-build}" && pwd)
items=${2:-100000}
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

out=$("$exe" folders --items "$items" --out "$work")
echo "$out"
for step in rename delete purge list; do eval "t_$step=''"; done
for i in 1 2 3; do
  rm -f "$work/peer.db" "$work/peer.db-wal" "$work/peer.db-shm"
  cp "$work/cat.db" "$work/peer.db"
  for step in rename delete purge list; do
    start=$(now_ms)
    (cd "$work" && sqlite3 -bail -cmd ".load $ext" peer.db < "folders-$step.sql" >/dev/null) \
      || { echo "sqlite3 failed on folders-$step.sql" >&2; exit 1; }
    eval "t_$step=\"\$t_$step $(( $(now_ms) - start ))\""
  done
done
for step in rename delete purge list; do
  eval "peer=\$(median \$t_$step)"
  ours=$(echo "$out" | awk -v s="$step:" '$1 == "folders" && $2 == s { for (i = 3; i <= NF; i++) if ($i == "ms") print $(i - 1) }')
  echo "sqlite3 folders-$step.sql: ${peer} ms (median of 3, includes starting the shell and loading the tokenizer)"
  awk -v p="$peer" -v o="$ours" -v s="$step" 'BEGIN { printf "ratio %s sqlite3 / ours (time): %.2f\n", s, p / o }'
done
