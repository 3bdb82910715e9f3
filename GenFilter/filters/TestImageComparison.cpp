#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "GenFilter/filters/TestImageComparison.h"
#include "GenFilter/filters/TestImageFixtures.h"
#include "kslib/KSImageBuffer.h"

namespace {

// Sample k of pixel (x, y) from the bounds' corner, over the image's maximum.
float normalised(const KSImageBuffer& image, int x, int y, int k)
{
    const unsigned char* p = image.SampleAddress(image.bounds.left + x, image.bounds.top + y, k);
    float v = 0.0f;
    switch (image.sampleBytes) {
    case 1: v = float(*p); break;
    case 2: {
        unsigned short s;
        std::memcpy(&s, p, sizeof s);
        v = float(s);
        break;
    }
    case 4: std::memcpy(&v, p, sizeof v); break;
    default: return 0.0f;
    }
    return v / float(image.FullScale());
}

bool comparable(const KSImageBuffer& a, const KSImageBuffer& b)
{
    auto supported = [](int n) { return n == 1 || n == 2 || n == 4; };
    return a.organization.colorChannels == b.organization.colorChannels && a.bounds.Width() == b.bounds.Width()
        && a.bounds.Height() == b.bounds.Height() && supported(a.sampleBytes) && supported(b.sampleBytes);
}

struct Difference
{
    float maxError = -1e30f;
    int x = -1;
    int y = -1;
    double squares = 0;
    long long above = 0;
};

// Row-major, then sample order, so that the first of equal largest differences wins.
Difference compare(const KSImageBuffer& a, const KSImageBuffer& b, int firstSample, int samples, float tolerance)
{
    Difference d;
    const int w = a.bounds.IsEmpty() ? 0 : a.bounds.Width();
    const int h = a.bounds.IsEmpty() ? 0 : a.bounds.Height();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int k = firstSample; k < firstSample + samples; ++k) {
                const float diff = normalised(a, x, y, k) - normalised(b, x, y, k);
                const float e = std::fabs(diff);
                if (e > d.maxError) {
                    d.maxError = e;
                    d.x = x;
                    d.y = y;
                }
                d.squares += double(diff) * diff;
                if (e > tolerance)
                    ++d.above;
            }
    return d;
}

} // namespace

bool maxImageDifference(const TestImageSpec* spec, const KSImageBuffer& a, const KSImageBuffer& b, float tolerance,
                        float& maxError, int& x, int& y, float& deviation, float& fraction)
{
    if (!comparable(a, b))
        return false;
    const int n = std::min({spec->channels, a.organization.channelCount, b.organization.channelCount});
    const Difference d = compare(a, b, 0, n, tolerance);
    maxError = d.maxError;
    x = d.x;
    y = d.y;
    const double samples = double(a.bounds.Area()) * n;
    deviation = samples > 0 ? float(std::sqrt(d.squares / samples)) : 0.0f;
    fraction = samples > 0 ? float(double(d.above) / samples) : 0.0f;
    return true;
}

bool imagesWithinTolerance(const TestImageSpec* spec, const KSImageBuffer& a, const KSImageBuffer& b, float tolerance,
                           float& fraction)
{
    float maxError = 0.0f, deviation = 0.0f;
    int x = 0, y = 0;
    return maxImageDifference(spec, a, b, tolerance, maxError, x, y, deviation, fraction) && maxError < tolerance;
}

bool maxChannelDifference(const TestImageSpec*, int channel, const KSImageBuffer& a, const KSImageBuffer& b,
                          float tolerance, float& maxError, int& x, int& y, float& deviation, float& fraction)
{
    maxError = 0.0f;
    x = y = 0;
    deviation = 0.0f;
    if (!comparable(a, b))
        return false;
    if (channel < 0 || channel >= a.organization.channelCount || channel >= b.organization.channelCount)
        return true;
    const Difference d = compare(a, b, channel, 1, tolerance);
    maxError = d.maxError;
    x = d.x;
    y = d.y;
    const double pixels = double(a.bounds.Area());
    deviation = pixels > 0 ? float(std::sqrt(d.squares / pixels)) : 0.0f;
    fraction = pixels > 0 ? float(double(d.above) / pixels) : 0.0f;
    return true;
}

std::shared_ptr<KSImageBuffer> copyImageChannels(const TestImageSpec* spec, const KSImageBuffer& source,
                                                 int colourChannels)
{
    const PixelOrganization& s = source.organization;
    const int colours = colourChannels == 0 ? s.channelCount : colourChannels;
    const bool alpha = s.hasOpacity && colours >= s.channelCount;
    const PixelOrganization org(ColorModelRGB, colours, alpha, s.colorSpace);
    auto out = std::make_shared<KSImageBuffer>(org, source.bounds, source.sampleBytes, false);
    out->maxValue = source.maxValue;
    const IntRect& r = source.bounds;
    const int w = r.IsEmpty() ? 0 : r.Width(), h = r.IsEmpty() ? 0 : r.Height();
    for (int y = 0; y < h; ++y)
        std::memset(out->PixelAddress(r.left, r.top + y), 0, size_t(w) * size_t(out->pixelBytes));
    if (colours != s.colorChannels)
        return out;
    const int n = std::min({spec->channels, s.channelCount, org.channelCount});
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            for (int k = 0; k < n; ++k)
                std::memcpy(out->SampleAddress(x, y, k), source.SampleAddress(x, y, k), size_t(source.sampleBytes));
    return out;
}

bool findNaNInImage(const TestImageSpec*, const KSImageBuffer& image, int& row, int& column, int& channel)
{
    if (image.sampleBytes != 4 || image.bounds.IsEmpty())
        return false;
    const IntRect& r = image.bounds;
    for (int y = 0; y < r.Height(); ++y)
        for (int x = 0; x < r.Width(); ++x)
            for (int k = 0; k < image.organization.channelCount; ++k) {
                float v;
                std::memcpy(&v, image.SampleAddress(r.left + x, r.top + y, k), sizeof v);
                if (v != v) {
                    row = y;
                    column = x;
                    channel = k;
                    return true;
                }
            }
    return false;
}

bool findNaN(const TestImageSpec*, const float* values, size_t count, size_t& index)
{
    for (size_t i = 0; i < count; ++i)
        if (values[i] != values[i]) {
            index = i;
            return true;
        }
    return false;
}
