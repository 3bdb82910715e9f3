#!/bin/sh
# The rolling-buffer disc mean (diameter 11, 97 cells) over a 6000x4000 float plane in 8 strips
# beside OpenCV's cv::filter2D with the same disc / 97 (BORDER_REFLECT_101, float, 8 threads) on
# the same pixels in memory; then the disc median (diameter 7) and the disc sigma filter
# (diameter 7, 3 passes). Medians of 3 runs; prints both mean figures and their ratio.
# Usage: bench/DiscFilterBench.sh [build folder]   (OpenCV from libopencv-imgproc-dev)
set -eu
build=${1:-build}
"$build/bench/DiscFilterBench" "${WIDTH:-6000}" "${HEIGHT:-4000}"
