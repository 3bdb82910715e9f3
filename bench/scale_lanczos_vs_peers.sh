#!/usr/bin/env bash
# Adaptive Lanczos resize of a 6000x4000 RGB 16-bit image (down to 1500x1000, up 2x)
# beside `vips resize --kernel lanczos3` and ImageMagick `convert -filter Lanczos -resize`
# on the same pixels. Installs Debian's libvips-tools and imagemagick when missing.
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

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSTROVAN_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j4 --target ScaleLanczosAdaptBench >/dev/null

"$build/bench/ScaleLanczosAdaptBench" --write-ppm="$work/in.ppm" --benchmark_repetitions=3 \
    --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null > "$work/ours.csv"
vips copy "$work/in.ppm" "$work/in.v"

now() { date +%s.%N; }
# Best of three wall times of a command, in milliseconds.
best_ms() {
    local best=""
    for _ in 1 2 3; do
        local t0 t1 ms
        t0=$(now); "$@" >/dev/null 2>&1; t1=$(now)
        ms=$(echo "($t1 - $t0) * 1000" | bc -l)
        if [ -z "$best" ] || (($(echo "$ms < $best" | bc -l))); then best=$ms; fi
    done
    printf '%.1f' "$best"
}

ours_ms() { # name, threads arg (1 or 0 = all)
    grep "^\"BM_$1/$2/real_time_min\"\|^\"BM_$1/$2/real_time_median\"" "$work/ours.csv" | head -1 | cut -d, -f3
}

nproc_all=$(nproc)
vips_copy=$(best_ms vips copy "$work/in.v" "$work/copy.v")
declare -A peer
for threads in 1 "$nproc_all"; do
    peer[vips_down_$threads]=$(VIPS_CONCURRENCY=$threads best_ms vips resize "$work/in.v" "$work/out.v" 0.25 --kernel lanczos3)
    peer[vips_up_$threads]=$(VIPS_CONCURRENCY=$threads best_ms vips resize "$work/in.v" "$work/out.v" 2 --kernel lanczos3)
    peer[im_down_$threads]=$(MAGICK_THREAD_LIMIT=$threads best_ms $convert_bin "$work/in.ppm" -filter Lanczos -resize 1500x1000 "$work/out.ppm")
    peer[im_up_$threads]=$(MAGICK_THREAD_LIMIT=$threads best_ms $convert_bin "$work/in.ppm" -filter Lanczos -resize 200% "$work/out.ppm")
done

printf '%-26s %8s %12s %12s %10s\n' case ours_ms vips_ms magick_ms ours/vips
for dir in down up; do
    bm=$([ $dir = down ] && echo LanczosDownTo1500x1000 || echo LanczosUp2x)
    for threads in 1 "$nproc_all"; do
        arg=$([ "$threads" = 1 ] && echo 1 || echo 0)
        o=$(ours_ms "$bm" "$arg")
        v=${peer[vips_${dir}_$threads]}
        m=${peer[im_${dir}_$threads]}
        printf '%-26s %8.1f %12s %12s %10.2f\n' "$dir threads=$threads" "$o" "$v" "$m" "$(echo "$o / $v" | bc -l)"
    done
done
echo "vips and ImageMagick times are whole commands (load, resize, save); vips copy of the input alone: ${vips_copy} ms"
