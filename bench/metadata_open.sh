#!/bin/sh
# Metadata opening of 1,000 JPEGs with Exif: OpenExiv, fileHash and "Exif.Image.Make" per file,
# through file access and through the block reader (bench/metadata_open), beside
# `exiv2 -q -g Exif.Image.Make -Pv DIR/*.jpg` on the same files. Whole commands, median of 3.
# Usage: bench/metadata_open.sh [build folder]   (built with -DSTROVAN_BUILD_BENCH=ON)
set -eu
build=${1:-build}
exe="$build/bench/metadata_open"
if ! command -v exiv2 >/dev/null 2>&1; then
  echo "installing exiv2 from Debian" >&2
  sudo apt-get install -y exiv2 >&2 || apt-get install -y exiv2 >&2
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$exe" make "$work/jpegs" 1000

median_ms() { # a failed run stops the script
  times=""
  for i in 1 2 3; do
    start=$(date +%s%N)
    "$@" >/dev/null || { echo "failed: $*" >&2; exit 1; }
    end=$(date +%s%N)
    times="$times $(( (end - start) / 1000000 ))"
  done
  printf '%s\n' $times | sort -n | sed -n 2p
}
rate() { awk -v ms="$1" 'BEGIN { printf "%.0f", 1000 / (ms / 1000) }'; }

"$exe" "$work/jpegs"
"$exe" "$work/jpegs" --block
file_ms=$(median_ms "$exe" "$work/jpegs")
block_ms=$(median_ms "$exe" "$work/jpegs" --block)
peer_ms=$(median_ms sh -c "exiv2 -q -g Exif.Image.Make -Pv \"$work\"/jpegs/*.jpg")
echo "metadata_open (file access): ${file_ms} ms, $(rate "$file_ms") files/s"
echo "metadata_open --block: ${block_ms} ms, $(rate "$block_ms") files/s"
echo "exiv2 -q -g Exif.Image.Make -Pv: ${peer_ms} ms, $(rate "$peer_ms") files/s"
awk -v a="$file_ms" -v b="$peer_ms" 'BEGIN { printf "ratio file access / exiv2 (files/s): %.2f\n", b / a }'
awk -v a="$block_ms" -v b="$peer_ms" 'BEGIN { printf "ratio block reader / exiv2 (files/s): %.2f\n", b / a }'
