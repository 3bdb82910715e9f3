#include "FrameworkLib/raw/DomainTransform.h"

#include <algorithm>
#include <cmath>

#include "kslib/KSImageBuffer.h"

namespace {

int channelsOf(const KSImageBuffer& floats)
{
    return floats.organization.colorModel == ColorModelRGB ? 3 : 1;
}

float* floatAt(const KSImageBuffer& image, int x, int y)
{
    return reinterpret_cast<float*>(image.PixelAddress(x, y));
}

// Images narrower than three samples a pixel are left alone rather than overrun.
bool holdsThreeSamples(const KSImageBuffer& image)
{
    return image.pixelBytes >= 3 * image.sampleBytes && image.planeBytes == image.sampleBytes;
}

bool holdsThreeFloats(const KSImageBuffer& image)
{
    return image.sampleBytes == 4 && image.pixelBytes >= 12;
}

// The channel range [first, last) the derivatives and the filter work on.
void channelRange(const KSImageBuffer& floats, int firstChannel, int lastChannel, int& first, int& last)
{
    if (channelsOf(floats) == 3) {
        first = std::min(firstChannel, 2);
        last = std::min(lastChannel, 3);
    } else {
        first = std::min(firstChannel, 0);
        last = std::min(lastChannel, 1);
    }
    first = std::max(first, 0);
}

} // namespace

void DomainTransformParams::fillTable()
{
    table.resize(size_t(std::max(tableSize, 0)));
    for (int32_t k = 0; k < tableSize; ++k)
        table[size_t(k)] = float(std::exp(-double(k) * double(tableRange) / double(tableSize)));
}

void domainTransformToFloat(const KSImageBuffer& source, KSImageBuffer& floats)
{
    const IntRect b = source.bounds.Intersection(floats.bounds);
    if (b.IsEmpty() || (source.sampleBytes != 1 && source.sampleBytes != 2) || !holdsThreeSamples(source)
        || !holdsThreeFloats(floats))
        return;
    for (int y = b.top; y < b.bottom; ++y)
        for (int x = b.left; x < b.right; ++x) {
            const unsigned char* p = source.PixelAddress(x, y);
            float* out = floatAt(floats, x, y);
            for (int c = 0; c < 3; ++c)
                out[c] = source.sampleBytes == 1 ? float(p[c]) / 255.f
                                                 : float(reinterpret_cast<const uint16_t*>(p)[c]) / 65535.f;
        }
}

void domainTransformDerivatives(const DomainTransformParams& params, const KSImageBuffer& floats,
                                KSImageBuffer& horizontal, KSImageBuffer& vertical, int firstChannel, int lastChannel)
{
    const IntRect& b = floats.bounds;
    if (b.IsEmpty() || floats.sampleBytes != 4 || (channelsOf(floats) == 3 && !holdsThreeFloats(floats))
        || !b.EnclosedBy(horizontal.bounds) || !b.EnclosedBy(vertical.bounds))
        return;
    int first = 0, last = 0;
    channelRange(floats, firstChannel, lastChannel, first, last);
    const int count = std::max(1, last - first);
    const float ratio = params.sigmaSpatial / params.sigmaRange;
    const auto distance = [&](const float* p, const float* q) {
        float s = 0.f;
        for (int c = first; c < last; ++c)
            s += std::fabs(q[c] - p[c]);
        return s / float(count);
    };
    const bool none = last <= first;
    for (int y = b.top; y < b.bottom; ++y) {
        for (int x = b.left; x + 1 < b.right; ++x)
            *floatAt(horizontal, x, y)
                = none ? 1.f : 1.f + ratio * distance(floatAt(floats, x, y), floatAt(floats, x + 1, y));
        if (b.Width() >= 2)
            *floatAt(horizontal, b.right - 1, y) = *floatAt(horizontal, b.right - 2, y);
        else
            *floatAt(horizontal, b.left, y) = 1.f;
        // The last row compares with the row above (itself in a one-row image).
        const int other = y + 1 < b.bottom ? y + 1 : std::max(b.top, y - 1);
        for (int x = b.left; x < b.right; ++x)
            *floatAt(vertical, x, y)
                = none ? 1.f : 1.f + ratio * distance(floatAt(floats, x, y), floatAt(floats, x, other));
    }
}

void domainTransformFilter(const DomainTransformParams& params, const KSImageBuffer& horizontal,
                           const KSImageBuffer& vertical, KSImageBuffer& floats, int firstChannel, int lastChannel)
{
    const IntRect& b = floats.bounds;
    const int n = params.iterations;
    if (b.IsEmpty() || n < 1 || params.tableSize < 1 || int(params.table.size()) < params.tableSize
        || floats.sampleBytes != 4 || (channelsOf(floats) == 3 && !holdsThreeFloats(floats))
        || !b.EnclosedBy(horizontal.bounds) || !b.EnclosedBy(vertical.bounds))
        return;
    int first = 0, last = 0;
    channelRange(floats, firstChannel, lastChannel, first, last);
    const int w = params.tableSize;
    for (int i = 0; i < n; ++i) {
        const double sigma = double(params.sigmaSpatial) * std::sqrt(3.0) * std::pow(2.0, double(n - i - 1))
            / std::sqrt(double(4 * n - 1));
        const double scale = double(w) * (std::sqrt(2.0) / sigma) / double(params.tableRange);
        const auto a = [&](float d) {
            const double index = std::floor(double(d) * scale);
            return index >= double(w) || index < 0.0 ? 0.f : params.table[size_t(index)];
        };
        // Each step between two neighbours is weighted by the domain distance between those
        // two: the derivative stored at the nearer-to-origin one. (Weighting a step by the
        // distance one pixel further on lets every edge leak through.)
        if (b.Width() >= 2)
            for (int y = b.top; y < b.bottom; ++y) {
                for (int x = b.left + 1; x < b.right; ++x) {
                    const float k = a(*floatAt(horizontal, x - 1, y));
                    float* j = floatAt(floats, x, y);
                    const float* prev = floatAt(floats, x - 1, y);
                    for (int c = first; c < last; ++c)
                        j[c] += k * (prev[c] - j[c]);
                }
                for (int x = b.right - 2; x >= b.left; --x) {
                    const float k = a(*floatAt(horizontal, x, y));
                    float* j = floatAt(floats, x, y);
                    const float* next = floatAt(floats, x + 1, y);
                    for (int c = first; c < last; ++c)
                        j[c] += k * (next[c] - j[c]);
                }
            }
        if (b.Height() >= 2)
            for (int x = b.left; x < b.right; ++x) {
                for (int y = b.top + 1; y < b.bottom; ++y) {
                    const float k = a(*floatAt(vertical, x, y - 1));
                    float* j = floatAt(floats, x, y);
                    const float* prev = floatAt(floats, x, y - 1);
                    for (int c = first; c < last; ++c)
                        j[c] += k * (prev[c] - j[c]);
                }
                for (int y = b.bottom - 2; y >= b.top; --y) {
                    const float k = a(*floatAt(vertical, x, y));
                    float* j = floatAt(floats, x, y);
                    const float* next = floatAt(floats, x, y + 1);
                    for (int c = first; c < last; ++c)
                        j[c] += k * (next[c] - j[c]);
                }
            }
    }
}

void domainTransformFromFloat(const KSImageBuffer& floats, KSImageBuffer& destination)
{
    const IntRect b = floats.bounds.Intersection(destination.bounds);
    if (b.IsEmpty() || (destination.sampleBytes != 1 && destination.sampleBytes != 2) || !holdsThreeSamples(destination)
        || !holdsThreeFloats(floats))
        return;
    const double full = destination.sampleBytes == 1 ? 255.0 : 65535.0;
    for (int y = b.top; y < b.bottom; ++y)
        for (int x = b.left; x < b.right; ++x) {
            const float* in = floatAt(floats, x, y);
            unsigned char* out = destination.PixelAddress(x, y);
            for (int c = 0; c < 3; ++c) {
                const double v = std::min(full, std::max(0.0, std::floor(double(in[c]) * full)));
                if (destination.sampleBytes == 1)
                    out[c] = static_cast<unsigned char>(v);
                else
                    reinterpret_cast<uint16_t*>(out)[c] = static_cast<uint16_t>(v);
            }
        }
}

void RunDomainTransformDenoise(const DomainTransformParams& params, const KSImageBuffer& source,
                               KSImageBuffer& destination, int strength)
{
    const IntRect& b = source.bounds;
    const PixelOrganization single(ColorModelUnspecified, 1, false);
    KSImageBuffer horizontal(single, b, 4, false);
    KSImageBuffer vertical(single, b, 4, false);
    if (strength == 0)
        return;
    // The working image reads three channels whatever the source's organisation says.
    KSImageBuffer floats(PixelOrganization(ColorModelRGB, 3, false), b, 4, false);
    domainTransformToFloat(source, floats);
    domainTransformDerivatives(params, floats, horizontal, vertical, 0, 3);
    domainTransformFilter(params, horizontal, vertical, floats, 0, 3);
    domainTransformFromFloat(floats, destination);
}
