#!/bin/sh
# One 20,000-item folder read with the loader's 27-column item statement (CatalogueBench
# load: rows alone and rows turned into items, medians of 3) beside the sqlite3 shell
# running the same statement, folder id inlined, read-only, output discarded (median of
# 3); prints both and the ratios (ours / sqlite3), and the time of the search "kit"*.
# Usage: bench/CatalogueLoadBench.sh [build folder]   (built with -DSTROVAN_BUILD_BENCH=ON)
set -eu
build=${1:-build}
exe="$build/bench/CatalogueBench"
if ! command -v sqlite3 >/dev/null 2>&1; then
  echo "installing sqlite3 from Debian" >&2
  sudo apt-get install -y sqlite3 >&2 || apt-get install -y sqlite3 >&2
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
out=$("$exe" load --items 100000 --out "$work")
echo "$out"
file=$(echo "$out" | sed -n 's/^file: //p')
rows=$(echo "$out" | awk '/^load:/ { print $8 }')
items=$(echo "$out" | awk '/^load:/ { print $13 }')
statement="SELECT E.Id, MF.FileName, MF.FileType, MF.LastModified, MF.Hash, MF.SidecarLastModified, MF.FileSize, M.CaptureTime, M.WhiteX, M.WhiteY, M.FocusDistance, M.Brightness, E.Deleted, E.Master, E.VirtualFileId, E.Validity, E.EditedCaptureTime, E.EditTime, RP.Value, RP.History, E.UncroppedWidth, E.UncroppedHeight, E.Width, E.Height, M.CachedAttributes, E.CachedAttributes, E.CachedVirtualPaths FROM FolderEdits FE CROSS JOIN Edits E, MediaFiles MF, Media M, RenderParams RP WHERE FE.FolderId = 1 AND FE.EditId=E.Id AND MF.Id=E.MediaFileId AND MF.Id=M.MediaFileId AND E.Id=RP.EditId"
peer=$(for i in 1 2 3; do
  start=$(date +%s%N)
  sqlite3 -readonly "$file" "$statement" > "$work/out.txt"
  end=$(date +%s%N)
  test "$(wc -l < "$work/out.txt")" -ge 20000
  echo $(( (end - start) / 1000000 ))
done | sort -n | sed -n 2p)
echo "sqlite3 -readonly, same statement: $peer ms (median of 3)"
awk -v a="$rows" -v b="$peer" 'BEGIN { printf "ratio rows / sqlite3: %.2f\n", a / b }'
awk -v a="$items" -v b="$peer" 'BEGIN { printf "ratio rows into items / sqlite3: %.2f\n", a / b }'
