#!/bin/sh
# The volume list beside findmnt, each run 200 times by the same shell loop, median of 3:
#   volume_scan --once   (mount table, UUIDs from the by-uuid links, rows for 50 root folders)
#   findmnt -rn -o TARGET,UUID,LABEL,SOURCE   (util-linux)
# Usage: bench/VolumeScanBench.sh [build folder]   (built with -DSTROVAN_BUILD_BENCH=ON)
set -eu
. "$(dirname "$0")/bench_common.sh"
exe="$build/bench/volume_scan"
need_tool findmnt util-linux
loop200() { i=0; while [ $i -lt 200 ]; do "$@" >/dev/null; i=$((i + 1)); done; }
ours=$(median_ms loop200 "$exe" --once)
peer=$(median_ms loop200 findmnt -rn -o TARGET,UUID,LABEL,SOURCE)
echo "volume_scan --once x200  $ours ms"
echo "findmnt x200             $peer ms"
awk -v o="$ours" -v p="$peer" 'BEGIN { printf "ratio ours/findmnt %.2f\n", o / p }'
