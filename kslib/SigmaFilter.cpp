#include "kslib/SigmaFilter.h"

#include "kslib/KSImageBuffer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

template <class T> double sampleAt(const unsigned char* p)
{
    return double(*reinterpret_cast<const T*>(p));
}

template <class T> void store(unsigned char* p, double v, double full)
{
    if constexpr (std::is_floating_point<T>::value) {
        *reinterpret_cast<T*>(p) = T(v);
    } else {
        const double c = std::clamp(std::floor(v + 0.5), 0.0, full);
        *reinterpret_cast<T*>(p) = T(c);
    }
}

template <class T>
void filter(const KSImageBuffer& src, KSImageBuffer& dst, const IntRect& area, int window, int passes,
            const float* sigmas, double full)
{
    const int radius = window / 2;
    const int colours = std::min(3, int(src.organization.colorChannels));
    const int first = src.organization.FirstColorIndex();
    const int channels = src.organization.channelCount;
    const bool integral = !std::is_floating_point<T>::value;
    double reach[3];
    for (int c = 0; c < colours; ++c)
        reach[c] = 2.0 * double(sigmas[c]) * (integral ? full : 1.0);
    // The window of every colour channel, gathered once per pixel.
    const size_t capacity = size_t(window) * size_t(window);
    std::vector<double> values(capacity * size_t(colours));
    for (int y = area.top; y < area.bottom; ++y) {
        const int y0 = std::max(src.bounds.top, y - radius);
        const int y1 = std::min(src.bounds.bottom - 1, y + radius);
        for (int x = area.left; x < area.right; ++x) {
            const int x0 = std::max(src.bounds.left, x - radius);
            const int x1 = std::min(src.bounds.right - 1, x + radius);
            size_t n = 0;
            for (int yy = y0; yy <= y1; ++yy) {
                const unsigned char* p = src.SampleAddress(x0, yy, first);
                for (int xx = x0; xx <= x1; ++xx, p += src.pixelBytes, ++n)
                    for (int c = 0; c < colours; ++c)
                        values[size_t(c) * capacity + n] = sampleAt<T>(p + c * src.planeBytes);
            }
            for (int k = 0; k < channels; ++k) {
                const int colour = k - first;
                const double own = sampleAt<T>(src.SampleAddress(x, y, k));
                if (colour < 0 || colour >= colours) {
                    store<T>(dst.SampleAddress(x, y, k), own, full);
                    continue;
                }
                const double* window = values.data() + size_t(colour) * capacity;
                double v = own;
                for (int pass = 0; pass < passes; ++pass) {
                    double sum = 0.0;
                    int count = 0;
                    for (size_t i = 0; i < n; ++i) {
                        if (std::fabs(window[i] - v) <= reach[colour]) {
                            sum += window[i];
                            ++count;
                        }
                    }
                    // A pass that keeps the value keeps it for every later pass too.
                    if (count == 0 || sum / count == v)
                        break;
                    v = sum / count;
                }
                store<T>(dst.SampleAddress(x, y, k), v, full);
            }
        }
    }
}

} // namespace

bool applySigmaFilter(const KSImageBuffer& source, KSImageBuffer& destination, int window, int passes, float sigma0,
                      float sigma1, float sigma2)
{
    const int bytes = source.sampleBytes;
    if ((bytes != 1 && bytes != 2 && bytes != 4) || destination.sampleBytes != bytes)
        return false;
    if (source.organization.channelCount != destination.organization.channelCount
        || source.organization.FirstColorIndex() != destination.organization.FirstColorIndex())
        return false;
    if (window < 1 || window % 2 == 0 || passes < 0)
        return false;
    if (source.data != nullptr && source.data == destination.data)
        return false;
    const IntRect area = destination.bounds.Intersection(source.bounds);
    if (area.IsEmpty())
        return true;
    const float sigmas[3] = {sigma0, sigma1, sigma2};
    const double full = double(source.FullScale());
    switch (bytes) {
    case 1: filter<uint8_t>(source, destination, area, window, passes, sigmas, full); break;
    case 2: filter<uint16_t>(source, destination, area, window, passes, sigmas, full); break;
    default: filter<float>(source, destination, area, window, passes, sigmas, full); break;
    }
    return true;
}
