// The rolling-buffer disc mean (diameter 11, 97 cells) over a float plane in 8 strips beside
// OpenCV's filter2D with the same disc divided by 97 (BORDER_REFLECT_101, 8 threads), both in
// memory; then the disc median (diameter 7) and the disc sigma filter (diameter 7, 3 passes)
// in the same strips. Median of 3 runs each. Usage: DiscFilterBench [width height]
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

#include "GenFilter/filters/CircularFilterRB.h"
#include "GenFilter/filters/SigmaFilterRB.h"
#include "kslib/KSImageBuffer.h"

namespace {

constexpr int kThreads = 8;

double medianMs(const std::function<void()>& work)
{
    std::vector<double> times;
    for (int run = 0; run < 3; ++run) {
        const auto start = std::chrono::steady_clock::now();
        work();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[1];
}

void fill(KSImageBuffer& image)
{
    unsigned state = 1;
    for (int y = image.bounds.top; y < image.bounds.bottom; ++y) {
        float* row = reinterpret_cast<float*>(image.PixelAddress(image.bounds.left, y));
        for (int x = 0; x < image.bounds.Width(); ++x) {
            state = state * 1664525u + 1013904223u;
            const float noise = float(state >> 8) / float(1u << 24);
            row[x] = std::clamp(0.5f + 0.4f * std::sin(float(x) * 0.01f) * std::cos(float(y) * 0.013f)
                                    + 0.05f * (noise - 0.5f),
                                0.0f, 1.0f);
        }
    }
}

// Full-width strips, one thread each, every strip with its own filter.
template <typename Make> void inStrips(KSImageBuffer& input, KSImageBuffer& output, const Make& make)
{
    const IntRect& bounds = output.bounds;
    const int h = bounds.Height();
    std::vector<std::thread> threads;
    for (int s = 0; s < kThreads; ++s) {
        const IntRect strip(bounds.left, bounds.top + h * s / kThreads, bounds.right,
                            bounds.top + h * (s + 1) / kThreads);
        threads.emplace_back([&input, &output, &make, strip] {
            KSImageBuffer view(output, strip);
            auto filter = make();
            filter->bindImages(&input, &view);
            filter->run();
        });
    }
    for (auto& t : threads)
        t.join();
}

} // namespace

int main(int argc, char** argv)
{
    const int width = argc > 2 ? std::atoi(argv[1]) : 6000;
    const int height = argc > 2 ? std::atoi(argv[2]) : 4000;
    const IntRect bounds(0, 0, width, height);
    const PixelOrganization grey(ColorModelGray, 1, false);
    KSImageBuffer plane(grey, bounds, 4, false);
    fill(plane);
    KSImageBuffer ours(grey, bounds, 4, false);

    const double meanMs
        = medianMs([&] { inStrips(plane, ours, [] { return std::make_unique<MeanFilterRB>(11.0f); }); });

    MeanFilterRB probe(11.0f);
    cv::Mat disc(probe.rows(), probe.columns(), CV_32F);
    int cells = 0;
    for (int i = 0; i < probe.rows(); ++i)
        for (int j = 0; j < probe.columns(); ++j) {
            const float w = probe.kernel()[size_t(i) * size_t(probe.columns()) + size_t(j)];
            disc.at<float>(i, j) = w;
            cells += w > 0.0f ? 1 : 0;
        }
    disc /= float(cells);
    cv::setNumThreads(kThreads);
    const cv::Mat source(height, width, CV_32F, plane.data, size_t(plane.rowBytes));
    cv::Mat peer;
    const double peerMs
        = medianMs([&] { cv::filter2D(source, peer, CV_32F, disc, cv::Point(-1, -1), 0.0, cv::BORDER_REFLECT_101); });
    double worst = 0.0;
    for (int y = 0; y < height; ++y) {
        const float* a = reinterpret_cast<const float*>(ours.PixelAddress(0, y));
        const float* b = peer.ptr<float>(y);
        for (int x = 0; x < width; ++x)
            worst = std::max(worst, double(std::fabs(a[x] - b[x])));
    }
    std::printf("Disc mean diameter 11 (%d cells), %dx%d float, %d strips/threads\n", cells, width, height, kThreads);
    std::printf("  MeanFilterRB:                   %9.1f ms\n", meanMs);
    std::printf("  cv::filter2D disc/%d reflect:   %9.1f ms\n", cells, peerMs);
    std::printf("  ratio (ours / OpenCV):          %9.2fx   largest difference %.2g\n", meanMs / peerMs, worst);

    const double medianFilterMs
        = medianMs([&] { inStrips(plane, ours, [] { return std::make_unique<MedianFilterRB>(7.0f); }); });
    std::printf("MedianFilterRB diameter 7 (37 cells), same plane and strips: %9.1f ms\n", medianFilterMs);
    const float sigma[3] = {0.05f, 0.05f, 0.05f};
    const double sigmaMs = medianMs(
        [&] { inStrips(plane, ours, [&sigma] { return std::make_unique<SigmaFilterCircRB>(3, sigma, 7.0f); }); });
    std::printf("SigmaFilterCircRB diameter 7, 3 passes, sigma 0.05, same plane and strips: %9.1f ms\n", sigmaMs);
    return 0;
}
