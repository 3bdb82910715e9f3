#!/bin/sh
# The metadata reader over 1,000 JPEGs with Exif, every second one with a <file>.xmp sidecar:
# PushMetaData per file (bench/push_metadata) beside `exiv2 -q -pa DIR/*` on the same folder
# (every tag of every file and sidecar printed). Whole commands, median of 3.
# Usage: bench/push_metadata.sh [build folder]   (built with -DSTROVAN_BUILD_BENCH=ON)
set -eu
build=${1:-build}
exe="$build/bench/push_metadata"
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
ours_ms=$(median_ms "$exe" "$work/jpegs")
peer_ms=$(median_ms sh -c "exiv2 -q -pa \"$work\"/jpegs/*")
echo "push_metadata: ${ours_ms} ms, $(rate "$ours_ms") files/s"
echo "exiv2 -q -pa: ${peer_ms} ms, $(rate "$peer_ms") files/s"
awk -v a="$ours_ms" -v b="$peer_ms" 'BEGIN { printf "ratio push_metadata / exiv2 (files/s): %.2f\n", b / a }'
