#!/bin/sh
# A 6000x4000 16-bit RGB image written as TIFF with Deflate and plain, and read back
# (bench/tiff_io), beside `vips tiffsave o.v out.tif --compression deflate|none --predictor none`
# and `vips avg out.tif` on the same pixels. Whole commands on both sides: ours loads the raw
# pixels of o.v itself. Median of 3.
# Usage: bench/tiff_io.sh [build folder]   (built with -DSTROVAN_BUILD_BENCH=ON)
set -eu
. "$(dirname "$0")/bench_common.sh"
exe="$build/bench/tiff_io"
need_tool vips libvips-tools

# Gradients and noise in 8 bits (in.v), widened to 16 bits by the peer (o.v).
vips xyz "$work/xy.v" 6000 4000
vips linear "$work/xy.v" "$work/ramps.v" "0.04 0.06" "0 0"
vips gaussnoise "$work/noise.v" 6000 4000 --sigma 30 --mean 128
vips bandjoin "$work/ramps.v $work/noise.v" "$work/joined.v"
vips cast "$work/joined.v" "$work/in.v" uchar
vips cast "$work/in.v" "$work/o.v" ushort

report() { # name ours peer
  echo "$1: ours ${2} ms, vips ${3} ms"
  awk -v a="$2" -v b="$3" -v n="$1" 'BEGIN { printf "ratio %s ours / vips (time): %.2f\n", n, a / b }'
}

for compression in deflate none; do
  "$exe" write "$work/o.v" "$work/ours.tif" "$compression"
  vips tiffsave "$work/o.v" "$work/peer.tif" --compression "$compression" --predictor none
  ours=$(median_ms "$exe" write "$work/o.v" "$work/ours.tif" "$compression")
  peer=$(median_ms vips tiffsave "$work/o.v" "$work/peer.tif" --compression "$compression" --predictor none)
  report "write $compression" "$ours" "$peer"
  ours_avg=$("$exe" read "$work/ours.tif")
  peer_avg=$(vips avg "$work/ours.tif")
  echo "mean of samples: ours $ours_avg, vips $peer_avg"
  ours=$(median_ms "$exe" read "$work/ours.tif")
  peer=$(median_ms vips avg "$work/ours.tif")
  report "read $compression" "$ours" "$peer"
done
