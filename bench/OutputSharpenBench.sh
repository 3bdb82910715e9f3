#!/bin/sh
# Output sharpening (High, radius 3.25) of an 8000x5333 16-bit RGB image, on 1 and 8 threads:
#  - ours beside the same unsharp mask built from libvips operations, both in memory in one
#    process (OutputSharpenBench, medians of 3 runs; the libvips side needs libvips-dev at
#    build time);
#  - ImageMagick's convert -unsharp with the same sigma and gain on the same pixels (MPC
#    files), under a private policy with realistic resource limits: Debian's policy caps the
#    pixel cache at 256 MiB, which sends it to disk, and -limit cannot lift a policy cap.
# Every run's exit status and output are checked; a failed peer stops the script.
# Usage: bench/OutputSharpenBench.sh [build folder]   (built with -DSTROVAN_BUILD_BENCH=ON)
set -eu
. "$(dirname "$0")/bench_common.sh"
exe="$build/bench/OutputSharpenBench"
peer=/usr/bin/convert-im6.q16
[ -x "$peer" ] || need_tool convert-im6.q16 imagemagick
[ -x "$peer" ] || { echo "no $peer" >&2; exit 1; }

cat >"$work/policy.xml" <<'XML'
<policymap>
  <policy domain="resource" name="memory" value="8GiB"/>
  <policy domain="resource" name="map" value="16GiB"/>
  <policy domain="resource" name="area" value="2GP"/>
  <policy domain="resource" name="disk" value="16GiB"/>
  <policy domain="resource" name="width" value="64KP"/>
  <policy domain="resource" name="height" value="64KP"/>
</policymap>
XML
MAGICK_CONFIGURE_PATH="$work"
export MAGICK_CONFIGURE_PATH
"$peer" -list resource | grep -q 'Memory: 8GiB' || { echo "the private ImageMagick policy was not taken" >&2; exit 1; }

"$exe" --write-ppm="$work/in.ppm"
sigma=$("$exe" --print-sigma)
"$peer" "$work/in.ppm" -depth 16 "$work/in.mpc"

# In-process figures; a benchmark that fails marks its row with error_occurred.
"$exe" --benchmark_format=csv >"$work/ours.csv" 2>"$work/ours.err" || { cat "$work/ours.err" >&2; exit 1; }
if grep -q ',true,' "$work/ours.csv"; then
  echo "a benchmark failed:" >&2
  grep ',true,' "$work/ours.csv" >&2
  exit 1
fi
median() { awk -F, -v n="\"$1/" 'index($1, n) == 1 && $1 ~ /_median"$/ { print $3 }' "$work/ours.csv"; }

# High is a gain of 6 over the blurred mean, no threshold. The output is removed before
# each run and its size checked after it.
before_each_run() { rm -f "$work/out.mpc" "$work/out.cache"; }
check_output() {
  [ -s "$work/out.cache" ] || { echo "convert wrote no pixels" >&2; exit 1; }
  expected=$((8000 * 5333 * 3 * 2))
  actual=$(stat -c %s "$work/out.cache")
  [ "$actual" -ge "$expected" ] || { echo "convert wrote $actual bytes of pixels, expected $expected" >&2; exit 1; }
}

echo "sigma: $sigma; the machine may be loaded by other work: compare ratios within one run"
printf '%-8s %10s %10s %12s %10s %12s\n' threads ours_ms vips_ms convert_ms ours/vips ours/convert
for threads in 1 8; do
  ours=$(median BM_OutputSharpenHigh/$threads)
  vips=$(median BM_VipsUnsharp/$threads)
  [ -n "$ours" ] || { echo "no figure for our sharpening" >&2; exit 1; }
  im=$(median_ms "$peer" -limit thread "$threads" "$work/in.mpc" -unsharp "0x${sigma}+6+0" "$work/out.mpc")
  check_output
  if [ -n "$vips" ]; then
    vr=$(awk -v a="$ours" -v b="$vips" 'BEGIN { printf "%.2fx", a / b }')
  else
    vips="-" vr="-"
  fi
  printf '%-8s %10s %10s %12s %10s %12s\n' "$threads" "$ours" "$vips" "$im" "$vr" \
    "$(awk -v a="$ours" -v b="$im" 'BEGIN { printf "%.2fx", a / b }')"
done
