#!/usr/bin/env bash
# Adaptive Lanczos resize of a 6000x4000 RGB 16-bit image (down to 1500x1000, up 2x), on
# one thread and on all threads, beside libvips and ImageMagick on the same pixels:
#  - in memory, in one process: ours and vips_resize through libvips' C API (kernel
#    lanczos3, gap 0: the same filter in one pass; needs libvips-dev at build time); the
#    enlargement of ours both into a reused output and into a fresh one, whose first-touch
#    page faults weigh as much as the resize;
#  - whole commands: `vips resize --kernel lanczos3 --gap 0` and ImageMagick
#    `convert -filter Lanczos -resize` (load, resize, save), ImageMagick under a private
#    policy with realistic limits, since Debian's policy makes the enlargement fail.
# Every command's exit status and output size are checked: a failed peer stops the script.
# Medians of three runs. Installs Debian's libvips-tools and imagemagick when missing.
# Usage: bench/scale_lanczos_vs_peers.sh [build-dir]   (default: build-bench)
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build-bench}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

need=()
command -v vips >/dev/null 2>&1 || need+=(libvips-tools)
dpkg -s imagemagick >/dev/null 2>&1 || need+=(imagemagick)
if ((${#need[@]})); then
    sudo_cmd=""
    [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
    $sudo_cmd apt-get install -y --no-install-recommends "${need[@]}"
fi
# Debian's ImageMagick 6 entry point, not a stand-in earlier on the PATH.
convert_bin=/usr/bin/convert

if [ ! -x "$build/bench/ScaleLanczosAdaptBench" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSTROVAN_BUILD_BENCH=ON >/dev/null
    cmake --build "$build" -j4 --target ScaleLanczosAdaptBench >/dev/null
fi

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
export MAGICK_CONFIGURE_PATH="$work"
"$convert_bin" -list resource | grep -q 'Memory: 8GiB' || { echo "the private ImageMagick policy was not taken" >&2; exit 1; }

"$build/bench/ScaleLanczosAdaptBench" --write-ppm="$work/in.ppm" --benchmark_repetitions=3 \
    --benchmark_report_aggregates_only=true --benchmark_format=csv >"$work/ours.csv" 2>"$work/ours.err" \
    || { cat "$work/ours.err" >&2; exit 1; }
if grep -q ',true,' "$work/ours.csv"; then
    echo "a benchmark failed:" >&2
    grep ',true,' "$work/ours.csv" >&2
    exit 1
fi
vips copy "$work/in.ppm" "$work/in.v"

# median_ms <expected output file> <expected minimum bytes> <command...>: the median wall time
# of three runs in milliseconds; a run that fails or leaves a short output stops the script.
median_ms() {
    local out=$1 min_bytes=$2
    shift 2
    local times=()
    for _ in 1 2 3; do
        rm -f "$out"
        local t0 t1
        t0=$(date +%s%N)
        if ! "$@" >/dev/null 2>"$work/run.err"; then
            echo "failed: $*" >&2
            cat "$work/run.err" >&2
            exit 1
        fi
        t1=$(date +%s%N)
        local size
        size=$(stat -c %s "$out" 2>/dev/null || echo 0)
        if [ "$size" -lt "$min_bytes" ]; then
            echo "short output ($size bytes, expected $min_bytes) from: $*" >&2
            exit 1
        fi
        times+=($(((t1 - t0) / 1000000)))
    done
    printf '%s\n' "${times[@]}" | sort -n | sed -n 2p
}

# ours_ms <benchmark> <threads argument: 1, or 0 for all>: the median row's wall time.
ours_ms() {
    awk -F, -v n="\"BM_$1/$2/real_time_median\"" '$1 == n { print $3 }' "$work/ours.csv"
}

nproc_all=$(nproc)
down_bytes=$((1500 * 1000 * 6))
up_bytes=$((12000 * 8000 * 6))
declare -A peer
for threads in 1 "$nproc_all"; do
    peer[vips_down_$threads]=$(VIPS_CONCURRENCY=$threads median_ms "$work/out.v" "$down_bytes" \
        vips resize "$work/in.v" "$work/out.v" 0.25 --kernel lanczos3 --gap 0)
    peer[vips_up_$threads]=$(VIPS_CONCURRENCY=$threads median_ms "$work/out.v" "$up_bytes" \
        vips resize "$work/in.v" "$work/out.v" 2 --kernel lanczos3 --gap 0)
    peer[im_down_$threads]=$(MAGICK_THREAD_LIMIT=$threads median_ms "$work/out.ppm" "$down_bytes" \
        $convert_bin "$work/in.ppm" -filter Lanczos -resize 1500x1000 "$work/out.ppm")
    peer[im_up_$threads]=$(MAGICK_THREAD_LIMIT=$threads median_ms "$work/out.ppm" "$up_bytes" \
        $convert_bin "$work/in.ppm" -filter Lanczos -resize 200% "$work/out.ppm")
done
vips_copy=$(median_ms "$work/copy.v" $((6000 * 4000 * 6)) vips copy "$work/in.v" "$work/copy.v")

echo "The machine may be loaded by other work: compare ratios within one run."
echo "In memory, one process (ms):"
printf '%-18s %10s %12s %12s %10s\n' case ours fresh_output vips_resize ours/vips
for dir in down up; do
    bm=$([ $dir = down ] && echo LanczosDownTo1500x1000 || echo LanczosUp2x)
    vbm=$([ $dir = down ] && echo VipsResizeDownTo1500x1000 || echo VipsResizeUp2x)
    for arg in 1 0; do
        threads=$([ "$arg" = 1 ] && echo 1 || echo "$nproc_all")
        o=$(ours_ms "$bm" "$arg")
        [ -n "$o" ] || { echo "no figure for $bm/$arg" >&2; exit 1; }
        fresh="-"
        [ $dir = up ] && fresh=$(ours_ms LanczosUp2xFreshOutput "$arg")
        v=$(ours_ms "$vbm" "$arg")
        ratio="-"
        [ -n "$v" ] && ratio=$(awk -v a="$o" -v b="$v" 'BEGIN { printf "%.2f", a / b }') || v="-"
        printf '%-18s %10.1f %12s %12s %10s\n' "$dir threads=$threads" "$o" "$fresh" "$v" "$ratio"
    done
done
echo "Whole commands: load, resize, save (ms):"
printf '%-18s %10s %12s\n' case vips convert
for dir in down up; do
    for threads in 1 "$nproc_all"; do
        printf '%-18s %10s %12s\n' "$dir threads=$threads" "${peer[vips_${dir}_$threads]}" "${peer[im_${dir}_$threads]}"
    done
done
echo "vips copy of the input alone: ${vips_copy} ms"
