#!/bin/sh
# Lens-profile import beside lensfun (liblensfun-dev, liblensfun-data-v1): the user-store
# rebuild from the corpus files into memory, and the offline import mode as a whole
# command writing LensProfiles.db; the peer loads the same files from disk into its memory
# database. Median of 3 on every side. Prints the figures and both ratios (ours / peer).
# Usage: bench/LensImportBench.sh [build folder] [lensfun data folder]
set -eu
build=${1:-build}
data=${2:-/usr/share/lensfun/version_1}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
g++ -O2 -o "$work/lensfun_peer" "$here/peers/lensfun_peer.cpp" $(pkg-config --cflags --libs lensfun)

ours=$("$build/bench/LensImportBench" "$data")
peer=$("$work/lensfun_peer" load "$data")

# The offline import as a whole command; a failed run stops the script.
runs=""
for i in 1 2 3; do
  rm -rf "$work/out" && mkdir "$work/out"
  start=$(date +%s%N)
  QT_QPA_PLATFORM=offscreen "$build/bin/strovan" --importCameraProfiles= --lensdir="$data" \
    --cameraProfileOutputDir="$work/out"
  end=$(date +%s%N)
  test -s "$work/out/LensProfiles.db"
  runs="$runs $(( (end - start) / 1000 ))"
done
command_ms=$(echo $runs | tr ' ' '\n' | sort -n | sed -n 2p | awk '{printf "%.3f", $1 / 1000}')

echo "ours: $ours"
echo "peer: $peer"
figure() { echo "$1" | awk -v k="$2" '$1 == k {print $2}'; }
rebuild=$(figure "$ours" rebuild_ms)
load=$(figure "$peer" load_file_ms)
awk -v a="$rebuild" -v b="$load" \
  'BEGIN { printf "user-store rebuild, 54 files: ours %.2f ms, lensfun load %.2f ms, ratio %.2fx\n", a, b, a / b }'
awk -v a="$command_ms" -v b="$load" \
  'BEGIN { printf "offline import command: ours %.2f ms, lensfun load %.2f ms, ratio %.2fx\n", a, b, a / b }'
