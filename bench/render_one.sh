#!/bin/sh
# One synthetic 24 MP (6000x4000) RGGB DNG rendered to a 16-bit TIFF with default parameters,
# whole command, ours against LibRaw's dcraw_emu (libraw-bin) and rawtherapee-cli (rawtherapee):
#   render_one mosaic.dng -o out.tif   vs  dcraw_emu -q 3 -4 -T   vs  rawtherapee-cli -b16 -t
# Each figure is the median of 3 process runs: wall clock and peak resident memory
# (/usr/bin/time -v), with the ratios ours / peer. Then our per-stage times and a 2 MP preview
# re-render after one slider change, resuming from the cache.
# Usage: bench/render_one.sh [build folder]   (built with -DSTROVAN_BUILD_BENCH=ON)
set -eu
. "$(dirname "$0")/bench_common.sh"
exe="$build/bench/render_one"
need_tool /usr/bin/dcraw_emu libraw-bin
need_tool /usr/bin/rawtherapee-cli rawtherapee
need_tool /usr/bin/time time
"$exe" --write-dng="$work/mosaic.dng" 6000x4000

# median_run <label> <command...>: prints "<label> <median ms> <median peak KiB>".
median_run() {
  label=$1; shift
  : > "$work/runs"
  for i in 1 2 3; do
    rm -f "$work"/*.tif "$work"/*.tiff
    /usr/bin/time -v "$@" >/dev/null 2>"$work/time.txt" || { echo "failed: $*" >&2; cat "$work/time.txt" >&2; exit 1; }
    awk -v l="$label" '/Elapsed \(wall clock\)/ { n = split($NF, p, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + p[i]; ms = s * 1000 }
         /Maximum resident set size/ { kb = $NF }
         END { printf "%d %d\n", ms, kb }' "$work/time.txt" >> "$work/runs"
  done
  t=$(cut -d' ' -f1 "$work/runs" | sort -n | sed -n 2p)
  m=$(cut -d' ' -f2 "$work/runs" | sort -n | sed -n 2p)
  echo "$label $t $m"
}

ours=$(median_run ours "$exe" "$work/mosaic.dng" -o "$work/ours.tif")
dcraw=$(median_run dcraw_emu /usr/bin/dcraw_emu -q 3 -4 -T "$work/mosaic.dng")
rt=$(median_run rawtherapee /usr/bin/rawtherapee-cli -b16 -t -o "$work/rt.tif" -Y -c "$work/mosaic.dng")
printf '%s\n%s\n%s\n' "$ours" "$dcraw" "$rt" | awk '
  NR == 1 { ot = $2; om = $3 }
  { printf "%-12s %7d ms  peak %7d MiB\n", $1, $2, $3 / 1024; t[$1] = $2; m[$1] = $3 }
  END { printf "ratio time ours/dcraw_emu %.2f  ours/rawtherapee %.2f   peak memory ours/rawtherapee %.2f\n",
               ot / t["dcraw_emu"], ot / t["rawtherapee"], om / m["rawtherapee"] }'
echo "stages of one render (ours):"
"$exe" "$work/mosaic.dng" -o "$work/ours.tif"
echo "2 MP preview, one slider change resumed from the cache:"
"$exe" --write-tiff="$work/preview.tif" 1732x1155
"$exe" "$work/preview.tif" --resume | sed -n '/re-render/,$p'
