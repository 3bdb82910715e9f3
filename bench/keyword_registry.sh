#!/usr/bin/env bash
# The keyword registry (keyword_registry) beside sqlite3 :memory: on a table
# (path TEXT PRIMARY KEY COLLATE NOCASE), the same work on both sides as whole commands:
# register 100,000 three-level keyword paths read from a file (with their ancestors, one
# transaction for sqlite3), look each up again in lower case, remove one top-level subtree
# (10,101 paths) and move another. Median of three runs each; prints both and the ratio.
# Usage: bench/keyword_registry.sh [build dir configured with STROVAN_BUILD_BENCH=ON]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/bench_common.sh"
need_tool sqlite3 sqlite3
cmake --build "$build" -j3 --target keyword_registry >/dev/null

# Tops T0..T9, 100 middles each, 100 leaves each; names in mixed case.
awk 'BEGIN { for (t = 0; t < 10; t++) for (m = 0; m < 100; m++) for (l = 0; l < 100; l++)
  printf "kywd:||Top%d|Mid%d|Leaf%d|\n", t, m, l }' > "$work/paths.txt"
awk -v q="'" 'BEGIN { print "CREATE TABLE k(path TEXT PRIMARY KEY COLLATE NOCASE);"; print "BEGIN;" }
  { n = split($0, f, "|"); p = f[1] "||";
    for (i = 3; i < n; i++) { p = p f[i] "|"; print "INSERT OR IGNORE INTO k VALUES(" q p q ");" } }
  END {}' "$work/paths.txt" > "$work/kw.sql"
awk -v q="'" '{ print "SELECT count(*) FROM k WHERE path = " q tolower($0) q ";" }' "$work/paths.txt" >> "$work/kw.sql"
cat >> "$work/kw.sql" <<'SQL'
DELETE FROM k WHERE path >= 'kywd:||Top3|' AND path < 'kywd:||Top3}';
UPDATE k SET path = 'kywd:||Top4-moved|' || substr(path, length('kywd:||Top4|') + 1)
  WHERE path >= 'kywd:||Top4|' AND path < 'kywd:||Top4}';
COMMIT;
SELECT count(*) FROM k;
SQL

"$build/bench/keyword_registry" "$work/paths.txt" Top3 Top4
echo "sqlite3 rows left: $(sqlite3 :memory: < "$work/kw.sql" | tail -1)"
ours=$(median_ms "$build/bench/keyword_registry" "$work/paths.txt" Top3 Top4)
peer=$(median_ms sh -c "sqlite3 :memory: < '$work/kw.sql'")
echo "keyword_registry: ${ours} ms"
echo "sqlite3 :memory: < kw.sql: ${peer} ms"
awk -v a="$ours" -v b="$peer" 'BEGIN { printf "ratio (ours / sqlite3): %.2f\n", a / b }'
