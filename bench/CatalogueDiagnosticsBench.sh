#!/bin/sh
# The catalogue diagnostics beside their peers, the same work on both sides, median of 3:
# two 100,000-item catalogues that differ in 1,000 items compared through DBCommon
# (CatalogueBench compare) beside sqldiff on the same two files; scanFolderTree over a
# 100,000-file tree (CatalogueBench scan) beside find; populateCatalogueTimed over 2,000
# small JPEGs (CatalogueBench populate) beside exiftool reading the same files. Prints both
# figures and each ratio (peer time / ours: above 1, ours is faster).
# Usage: bench/CatalogueDiagnosticsBench.sh [build folder]   (built with -DSTROVAN_BUILD_BENCH=ON)
set -eu
build=$(cd "${1:-build}" && pwd)
exe="$build/bench/CatalogueBench"
for tool in sqldiff:sqlite3-tools exiftool:libimage-exiftool-perl; do
  if ! command -v "${tool%%:*}" >/dev/null 2>&1; then
    echo "installing ${tool#*:} from Debian" >&2
    sudo apt-get install -y "${tool#*:}" >&2 || apt-get install -y "${tool#*:}" >&2
  fi
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
median() { printf '%s\n' "$@" | sort -n | sed -n 2p; }
now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
peer() { # command... ; prints the median milliseconds of 3 runs
  times=""
  for i in 1 2 3; do
    start=$(now_ms)
    "$@" > /dev/null
    times="$times $(( $(now_ms) - start ))"
  done
  median $times
}
ratio() { awk -v p="$1" -v o="$2" 'BEGIN { printf "%.2f", (o > 0 ? p / o : 0) }'; }

out=$("$exe" compare --out "$work")
echo "$out"
ours=$(echo "$out" | sed -n 's/.* \([0-9]*\) ms (median of 3)/\1/p')
theirs=$(peer sqldiff "$work/a.db" "$work/b.db")
echo "sqldiff a.db b.db: $theirs ms (median of 3); ratio sqldiff / ours: $(ratio "$theirs" "$ours")"

out=$("$exe" scan --out "$work")
echo "$out"
ours=$(echo "$out" | sed -n 's/.* \([0-9]*\) ms (median of 3)/\1/p')
theirs=$(peer find "$work/tree" -type f)
echo "find DIR -type f: $theirs ms (median of 3); ratio find / ours: $(ratio "$theirs" "$ours")"

out=$("$exe" populate --out "$work")
echo "$out"
ours=$(echo "$out" | sed -n 's/^populate: .* \([0-9]*\) ms (median of 3)/\1/p')
pictures=$(echo "$out" | sed -n 's/^pictures: //p')
theirs=$(peer exiftool -r -fast2 -json "$pictures")
echo "exiftool -r -fast2 -json DIR: $theirs ms (median of 3); ratio exiftool / ours: $(ratio "$theirs" "$ours")"
