// Rolling-buffer Gaussian beside OpenCV's GaussianBlur on the same float plane, both in
// memory and on 8 threads; then the Sobel-to-dilation edge-mask chain and the sigma filter.
// Median of 3 runs each. Usage: RollingFilterBench [width height]
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "GenFilter/filters/EdgeFilterRB.h"
#include "GenFilter/filters/MorphologyFilterRB.h"
#include "GenFilter/filters/SeparableFilterRB.h"
#include "GenFilter/filters/SigmaFilter.h"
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

void fill(KSImageBuffer& image, unsigned seed)
{
    unsigned state = seed;
    const int channels = image.organization.channelCount;
    for (int y = image.bounds.top; y < image.bounds.bottom; ++y)
        for (int x = image.bounds.left; x < image.bounds.right; ++x)
            for (int k = 0; k < channels; ++k) {
                state = state * 1664525u + 1013904223u;
                const float v = float(state >> 8) / float(1u << 24);
                // Smooth waves with a little noise, so edges and flat parts both occur.
                const float smooth = 0.5f + 0.4f * std::sin(float(x) * 0.01f + float(k)) * std::cos(float(y) * 0.013f);
                const float value = std::clamp(smooth + 0.05f * (v - 0.5f), 0.0f, 1.0f);
                unsigned char* p = image.PixelAddress(x, y) + ptrdiff_t(k) * image.sampleBytes;
                if (image.sampleBytes == 4)
                    std::memcpy(p, &value, sizeof value);
                else if (image.sampleBytes == 2)
                    *reinterpret_cast<uint16_t*>(p) = uint16_t(value * 32768.0f);
                else
                    *p = uint8_t(value * 255.0f);
            }
}

// Full-width strips, one thread each.
void inStrips(const IntRect& bounds, const std::function<void(const IntRect&)>& work)
{
    std::vector<std::thread> threads;
    const int h = bounds.Height();
    for (int s = 0; s < kThreads; ++s) {
        const IntRect strip(bounds.left, bounds.top + h * s / kThreads, bounds.right,
                            bounds.top + h * (s + 1) / kThreads);
        threads.emplace_back([&work, strip] { work(strip); });
    }
    for (auto& t : threads)
        t.join();
}

// The defringe engine's edge mask: binary Sobel rows fed straight into the dilation.
void edgeMask(KSImageBuffer& image, KSImageBuffer& mask, float sigma)
{
    const IntRect rect = mask.bounds;
    DilationFilterRB dilation(sigma);
    BinarySobelFilterRB sobel(0.05f);
    dilation.setOutputRect(rect);
    sobel.feedInto(&image, &dilation);
    int received = 0;
    int produced = 0;
    for (int s = 0; produced < rect.Height(); ++s) {
        sobel.loadNextRow(0);
        if (s >= sobel.rows() - 1) {
            sobel.setOutputRow(dilation.row(dilation.current()));
            sobel.filterRow();
            ++received;
        }
        if (received >= dilation.rows()) {
            dilation.filterRow();
            std::memcpy(mask.PixelAddress(rect.left, rect.top + produced), dilation.outputRow(),
                        sizeof(float) * size_t(rect.Width()));
            ++produced;
            dilation.advanceSourceRow();
        }
        sobel.rotate();
        sobel.advanceSourceRow();
        dilation.rotate();
    }
}

} // namespace

int main(int argc, char** argv)
{
    const int width = argc > 2 ? std::atoi(argv[1]) : 6000;
    const int height = argc > 2 ? std::atoi(argv[2]) : 4000;
    const IntRect bounds(0, 0, width, height);
    const PixelOrganization grey(ColorModelGray, 1, false);

    KSImageBuffer plane(grey, bounds, 4, false);
    fill(plane, 1);
    KSImageBuffer ours(grey, bounds, 4, false);
    const double oursMs = medianMs([&] {
        inStrips(bounds, [&](const IntRect& strip) {
            KSImageBuffer view(ours, strip);
            GaussianFilterRB filter(21, 3.5f, 3.5f);
            filter.bindImages(&plane, &view);
            filter.run();
        });
    });

    cv::setNumThreads(kThreads);
    const cv::Mat source(height, width, CV_32F, plane.data, size_t(plane.rowBytes));
    cv::Mat peer;
    const double peerMs
        = medianMs([&] { cv::GaussianBlur(source, peer, cv::Size(21, 21), 3.5, 3.5, cv::BORDER_REFLECT_101); });
    double worst = 0.0;
    for (int y = 0; y < height; ++y) {
        const float* a = reinterpret_cast<const float*>(ours.PixelAddress(0, y));
        const float* b = peer.ptr<float>(y);
        for (int x = 0; x < width; ++x)
            worst = std::max(worst, double(std::fabs(a[x] - b[x])));
    }
    std::printf("Gaussian sigma 3.5, 21 taps, %dx%d float, %d strips/threads\n", width, height, kThreads);
    std::printf("  GaussianFilterRB:              %9.1f ms\n", oursMs);
    std::printf("  cv::GaussianBlur 21x21 reflect: %8.1f ms\n", peerMs);
    std::printf("  ratio (ours / OpenCV):          %8.2fx   largest difference %.2g\n", oursMs / peerMs, worst);

    KSImageBuffer mask(grey, bounds, 4, false);
    for (float sigma : {3.17f, 10.2f}) {
        DilationFilterRB probe(sigma);
        const double ms = medianMs([&] {
            inStrips(bounds, [&](const IntRect& strip) {
                KSImageBuffer view(mask, strip);
                edgeMask(plane, view, sigma);
            });
        });
        std::printf("Binary Sobel -> dilation K %d, %dx%d, %d strips/threads: %9.1f ms\n", probe.rows(), width, height,
                    kThreads, ms);
    }

    const IntRect sigmaBounds(0, 0, 2400, 1600);
    KSImageBuffer rgb(PixelOrganization(ColorModelRGB, 3, false), sigmaBounds, 2, false);
    fill(rgb, 2);
    KSImageBuffer smoothed(PixelOrganization(ColorModelRGB, 3, false), sigmaBounds, 2, false);
    const double sigmaMs = medianMs([&] { SigmaFilter(rgb, smoothed, 7, 3, 0.05f, 0.05f, 0.05f); });
    std::printf("SigmaFilter size 7, 3 iterations, sigma 0.05, 2400x1600 16-bit RGB, one thread: %9.1f ms\n", sigmaMs);
    return 0;
}
