#!/bin/sh
# The rolling-buffer Gaussian (sigma 3.5, 21 taps) over a 6000x4000 float plane in 8 strips
# beside OpenCV's cv::GaussianBlur (21x21, sigma 3.5, BORDER_REFLECT_101, 8 threads) on the
# same pixels in memory; then the Sobel-to-dilation edge mask (K 19, 61) and the sigma filter.
# Medians of 3 runs; prints both Gaussian figures and their ratio (ours / OpenCV).
# Usage: bench/RollingFilterBench.sh [build folder]   (OpenCV from libopencv-imgproc-dev)
set -eu
build=${1:-build}
"$build/bench/RollingFilterBench" "${WIDTH:-6000}" "${HEIGHT:-4000}"
