#!/bin/sh
# Sidecar writing for 1,000 JPEGs with Exif, each item with 20 keywords and two virtual copies
# (bench/sidecar_write), beside `exiv2 -f -eX DIR/*.jpg`, which converts each file's metadata
# into one XMP sidecar. Whole commands, median of 3; prints files/s and the ratio.
# Usage: bench/sidecar_write.sh [build folder]   (built with -DSTROVAN_BUILD_BENCH=ON)
set -eu
. "$(dirname "$0")/bench_common.sh"
exe="$build/bench/sidecar_write"
need_tool exiv2 exiv2
"$build/bench/metadata_open" make "$work/jpegs" 1000
before_each_run() { rm -rf "$work/jpegs/Strovan Software" "$work"/jpegs/*.xmp; }

before_each_run
"$exe" "$work/jpegs"
ours_ms=$(median_ms "$exe" "$work/jpegs")
peer_ms=$(median_ms sh -c "exiv2 -f -eX \"$work\"/jpegs/*.jpg")
rate() { awk -v ms="$1" 'BEGIN { printf "%.0f", 1000 / (ms / 1000) }'; }
echo "sidecar_write: ${ours_ms} ms, $(rate "$ours_ms") files/s"
echo "exiv2 -f -eX: ${peer_ms} ms, $(rate "$peer_ms") files/s"
awk -v a="$ours_ms" -v b="$peer_ms" 'BEGIN { printf "ratio sidecar_write / exiv2 (files/s): %.2f\n", b / a }'
