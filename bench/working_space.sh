#!/bin/sh
# The working-space entry on a synthetic 6000x4000 16-bit sRGB TIFF, whole commands, median of 3:
#   working_space in16.tif out.tif --threads=1   (unpack, then temperature +30 / tint -10)
#   tificc '-i*sRGB' -oprophoto.icc -t0 -w32 -n in16.tif out.tif   (liblcms2-utils, one thread)
# prophoto.icc is our built-in ProPhoto profile. Then our per-step times on 1 and 8 threads.
# Usage: bench/working_space.sh [build folder]   (built with -DSTROVAN_BUILD_BENCH=ON)
set -eu
. "$(dirname "$0")/bench_common.sh"
exe="$build/bench/working_space"
need_tool tificc liblcms2-utils
"$exe" --write-tiff="$work/in16.tif" 6000x4000
"$exe" --write-profile "$work/prophoto.icc"

ours=$(median_ms "$exe" "$work/in16.tif" "$work/ours.tif" --threads=1)
peer=$(median_ms tificc '-i*sRGB' -o"$work/prophoto.icc" -t0 -w32 -n "$work/in16.tif" "$work/peer.tif")
echo "ours (unpack + temp/tint, 1 thread) $ours ms"
echo "tificc to float ProPhoto            $peer ms"
awk -v o="$ours" -v p="$peer" 'BEGIN { printf "ratio ours/tificc %.2f\n", o / p }'
for n in 1 8; do
  "$exe" "$work/in16.tif" "$work/ours.tif" --threads=$n
done
