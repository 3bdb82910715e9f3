#include "GenFilter/filters/SigmaFilter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <vector>

#include "kslib/KSImageBuffer.h"

namespace {

bool isViewOfSource(const KSImageBuffer& destination, const KSImageBuffer& source)
{
    if (destination.rowStride != source.rowStride || destination.pixelStride != source.pixelStride)
        return false;
    const uintptr_t expected = uintptr_t(source.data)
        + uintptr_t(ptrdiff_t(destination.bounds.top - source.bounds.top) * source.rowBytes)
        + uintptr_t(ptrdiff_t(destination.bounds.left - source.bounds.left) * source.pixelBytes);
    return uintptr_t(destination.data) == expected;
}

// Sums and the band are integers for 8/16-bit samples, so the estimate stays an integer
// between passes; floats for float samples.
template <typename T> using Accumulator = std::conditional_t<std::is_floating_point_v<T>, float, int64_t>;

template <typename T>
void SigmaFilterImpl(const KSImageBuffer& source, KSImageBuffer& destination, int size, int iterations,
                     const Accumulator<T> band[3])
{
    using A = Accumulator<T>;
    const int side = (size % 2 == 0) ? size + 1 : size;
    const int r = side / 2;
    std::vector<ptrdiff_t> offsets;
    offsets.reserve(size_t(side) * size_t(side));
    for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx)
            offsets.push_back(ptrdiff_t(dy) * source.rowStride + ptrdiff_t(dx) * source.pixelStride);

    const IntRect& sb = source.bounds;
    const IntRect& db = destination.bounds;
    const int w = db.Width();
    const int h = db.Height();
    const int leftEdge = std::min(w, db.left - r < sb.left ? r : 0);
    const int rightEdge = std::min(w, db.right + r > sb.right ? r : 0);
    const int topEdge = std::min(h, db.top - r < sb.top ? r : 0);
    const int bottomEdge = std::min(h, db.bottom + r > sb.bottom ? r : 0);

    const PixelOrganization& so = source.organization;
    const PixelOrganization& dor = destination.organization;
    const int channels = dor.colorChannels;
    const T* src = reinterpret_cast<const T*>(source.data);
    T* dst = reinterpret_cast<T*>(destination.data);
    const size_t cells = offsets.size();

    for (int y = 0; y < h; ++y) {
        const bool edgeRow = y < topEdge || y >= h - bottomEdge;
        const T* srcRow = src + ptrdiff_t(db.top + y - sb.top) * source.rowStride
            + ptrdiff_t(db.left - sb.left) * source.pixelStride;
        T* dstRow = dst + ptrdiff_t(y) * destination.rowStride;
        for (int x = 0; x < w; ++x) {
            const bool edge = edgeRow || x < leftEdge || x >= w - rightEdge;
            const T* sp = srcRow + ptrdiff_t(x) * source.pixelStride;
            T* dp = dstRow + ptrdiff_t(x) * destination.pixelStride;
            for (int k = 0; k < channels; ++k) {
                const T* centre = sp + ptrdiff_t(so.FirstColorIndex() + k) * source.planeStride;
                T* out = dp + ptrdiff_t(dor.FirstColorIndex() + k) * destination.planeStride;
                if (edge || iterations < 1) {
                    *out = *centre;
                    continue;
                }
                const A t = band[k];
                A estimate = A(*centre);
                for (int pass = 0; pass < iterations; ++pass) {
                    A sum = 0;
                    A count = 0;
                    for (size_t c = 0; c < cells; ++c) {
                        const A v = A(centre[offsets[c]]);
                        const A d = v - estimate;
                        if (-t < d && d < t) {
                            sum += v;
                            count += 1;
                        }
                    }
                    if (count == 0)
                        break; // nothing within the band: keep the estimate
                    estimate = sum / count;
                }
                *out = T(estimate);
            }
        }
    }

    if (!dor.hasOpacity)
        return;
    const int da = dor.OpacityIndex();
    const T opaque = std::is_floating_point_v<T>
        ? T(destination.maxValue)
        : T(std::min<int64_t>(destination.maxValue, std::numeric_limits<T>::max()));
    for (int y = 0; y < h; ++y) {
        T* dp = dst + ptrdiff_t(y) * destination.rowStride + ptrdiff_t(da) * destination.planeStride;
        const T* sp = src + ptrdiff_t(db.top + y - sb.top) * source.rowStride
            + ptrdiff_t(db.left - sb.left) * source.pixelStride + ptrdiff_t(so.OpacityIndex()) * source.planeStride;
        for (int x = 0; x < w; ++x, dp += destination.pixelStride, sp += source.pixelStride)
            *dp = so.hasOpacity ? *sp : opaque;
    }
}

} // namespace

bool SigmaFilter(const KSImageBuffer& source, KSImageBuffer& destination, int size, int iterations,
                 const float sigma[3])
{
    return SigmaFilter(source, destination, size, iterations, sigma[0], sigma[1], sigma[2]);
}

bool SigmaFilter(const KSImageBuffer& source, KSImageBuffer& destination, int size, int iterations, float sigma0,
                 float sigma1, float sigma2)
{
    const int bytes = source.sampleBytes;
    const PixelOrganization& so = source.organization;
    const PixelOrganization& dor = destination.organization;
    if ((bytes != 1 && bytes != 2 && bytes != 4) || destination.sampleBytes != bytes || size < 1)
        return false;
    if (source.data == nullptr || destination.data == nullptr || destination.bounds.IsEmpty()
        || !destination.bounds.EnclosedBy(source.bounds))
        return false;
    if (so.colorChannels != dor.colorChannels || so.colorChannels < 1 || so.colorChannels > 3 || so.IsPlanar()
        || dor.IsPlanar() || source.maxValue <= 0 || destination.maxValue <= 0)
        return false;
    if (isViewOfSource(destination, source))
        return false;
    const float sigma[3] = {sigma0, sigma1, sigma2};
    for (int k = 0; k < so.colorChannels; ++k)
        if (!(sigma[k] > 0.0f))
            return false;

    if (bytes == 4) {
        float band[3] = {0.0f, 0.0f, 0.0f};
        for (int k = 0; k < so.colorChannels; ++k)
            band[k] = 2.0f * std::min(sigma[k], 1.0f);
        SigmaFilterImpl<float>(source, destination, size, iterations, band);
        return true;
    }
    // In sample units, at least one step and at most the maximum: an unclamped
    // trunc(sigma × maximum) kept to the sample width could be 0 and leave the mean empty.
    const int maximum = std::min(source.maxValue, bytes == 1 ? 255 : 65535);
    int64_t band[3] = {0, 0, 0};
    for (int k = 0; k < so.colorChannels; ++k) {
        const float s = std::min(sigma[k], 1.0f);
        const int64_t t = int64_t(std::trunc(s * float(maximum)));
        band[k] = 2 * std::clamp<int64_t>(t, 1, maximum);
    }
    if (bytes == 1)
        SigmaFilterImpl<uint8_t>(source, destination, size, iterations, band);
    else
        SigmaFilterImpl<uint16_t>(source, destination, size, iterations, band);
    return true;
}

namespace {

// Reflects p into [0, n) without repeating the edge sample: −p below, 2n − 2 − p beyond.
int reflect(int p, int n)
{
    if (p < 0)
        p = -p;
    if (p >= n)
        p = 2 * n - 2 - p;
    return std::clamp(p, 0, n - 1);
}

template <typename T>
void GaussianSigmaFilterImpl(const KSImageBuffer& source, KSImageBuffer& destination, int size, int iterations,
                             const float band[3])
{
    constexpr bool integer = !std::is_floating_point_v<T>;
    const int side = (size % 2 == 0) ? size + 1 : size;
    const int r = side / 2;
    std::vector<ptrdiff_t> offsets;
    offsets.reserve(size_t(side) * size_t(side));
    for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx)
            offsets.push_back(ptrdiff_t(dy) * source.rowStride + ptrdiff_t(dx) * source.pixelStride);

    const IntRect& sb = source.bounds;
    const IntRect& db = destination.bounds;
    const int w = db.Width();
    const int h = db.Height();
    const int sw = sb.Width();
    const int sh = sb.Height();
    const PixelOrganization& so = source.organization;
    const PixelOrganization& dor = destination.organization;
    const T* src = reinterpret_cast<const T*>(source.data);
    T* dst = reinterpret_cast<T*>(destination.data);
    const size_t cells = offsets.size();
    float coefficient[3] = {0.0f, 0.0f, 0.0f};
    for (int k = 0; k < dor.colorChannels; ++k)
        coefficient[k] = -1.0f / (2.0f * band[k] * band[k]);

    auto store = [](T* out, float e) {
        if constexpr (integer)
            *out = T(std::clamp(e, 0.0f, 65535.0f));
        else
            *out = e;
    };

    for (int y = 0; y < h; ++y) {
        const bool ringRow = y < r || y >= h - r;
        const int sy = db.top + y - sb.top; // in the source, from its top
        for (int x = 0; x < w; ++x) {
            const bool ring = ringRow || x < r || x >= w - r;
            const int sx = db.left + x - sb.left;
            const T* sp = src + ptrdiff_t(sy) * source.rowStride + ptrdiff_t(sx) * source.pixelStride;
            T* dp = dst + ptrdiff_t(y) * destination.rowStride + ptrdiff_t(x) * destination.pixelStride;
            for (int k = 0; k < dor.colorChannels; ++k) {
                const ptrdiff_t channel = ptrdiff_t(so.FirstColorIndex() + k) * source.planeStride;
                const T* centre = sp + channel;
                T* out = dp + ptrdiff_t(dor.FirstColorIndex() + k) * destination.planeStride;
                if (iterations < 1) {
                    *out = *centre;
                    continue;
                }
                const float c = coefficient[k];
                float estimate = float(*centre);
                if (!ring) {
                    for (int pass = 0; pass < iterations; ++pass) {
                        float weights = 0.0f;
                        float sum = 0.0f;
                        for (size_t q = 0; q < cells; ++q) {
                            const float v = float(centre[offsets[q]]);
                            const float d = v - estimate;
                            const float g = std::exp(c * d * d);
                            weights += g;
                            sum += v * g;
                        }
                        if (!(weights > 0.0f))
                            break;
                        estimate = sum / weights;
                    }
                } else {
                    for (int pass = 0; pass < iterations; ++pass) {
                        float weights = 0.0f;
                        float sum = 0.0f;
                        for (int dy = -r; dy <= r; ++dy) {
                            const T* row = src + ptrdiff_t(reflect(sy + dy, sh)) * source.rowStride + channel;
                            for (int dx = -r; dx <= r; ++dx) {
                                const T sample = row[ptrdiff_t(reflect(sx + dx, sw)) * source.pixelStride];
                                float d;
                                if constexpr (integer)
                                    d = float(int64_t(sample) - int64_t(estimate));
                                else
                                    d = sample - estimate;
                                const float g = std::exp(c * d * d);
                                weights += g;
                                sum += float(sample) * g;
                            }
                        }
                        if (!(weights > 0.0f))
                            break;
                        estimate = sum / weights;
                        if constexpr (integer)
                            estimate = std::trunc(estimate);
                    }
                }
                store(out, estimate);
            }
        }
    }
}

bool sameLayoutPair(const KSImageBuffer& source, const KSImageBuffer& destination)
{
    const PixelOrganization& so = source.organization;
    const PixelOrganization& dor = destination.organization;
    return destination.sampleBytes == source.sampleBytes && source.data != nullptr && destination.data != nullptr
        && !destination.bounds.IsEmpty() && destination.bounds.EnclosedBy(source.bounds)
        && so.colorChannels == dor.colorChannels && so.colorChannels >= 1 && so.colorChannels <= 3 && !so.IsPlanar()
        && !dor.IsPlanar() && source.maxValue > 0 && destination.maxValue > 0;
}

} // namespace

bool GaussianSigmaFilter(const KSImageBuffer& source, KSImageBuffer& destination, int size, int iterations,
                         const float sigma[3])
{
    return GaussianSigmaFilter(source, destination, size, iterations, sigma[0], sigma[1], sigma[2]);
}

bool GaussianSigmaFilter(const KSImageBuffer& source, KSImageBuffer& destination, int size, int iterations,
                         float sigma0, float sigma1, float sigma2)
{
    const int bytes = source.sampleBytes;
    if ((bytes != 2 && bytes != 4) || size < 1 || !sameLayoutPair(source, destination)
        || isViewOfSource(destination, source))
        return false;
    const int side = std::min((size % 2 == 0) ? size + 1 : size, 4095);
    const int r = side / 2;
    // Ring pixels reflect their window into the source, which needs room beyond the radius.
    if (source.bounds.Width() <= r || source.bounds.Height() <= r)
        return false;
    const float sigma[3] = {sigma0, sigma1, sigma2};
    float band[3] = {0.0f, 0.0f, 0.0f};
    for (int k = 0; k < source.organization.colorChannels; ++k) {
        if (!(sigma[k] > 0.0f) || !std::isfinite(sigma[k]))
            return false;
        band[k] = bytes == 4 ? sigma[k]
                             : float(uint16_t(int64_t(std::trunc(std::min(sigma[k] * float(source.maxValue), 1e9f)))));
        if (!(band[k] > 0.0f))
            return false;
    }
    if (bytes == 4)
        GaussianSigmaFilterImpl<float>(source, destination, side, iterations, band);
    else
        GaussianSigmaFilterImpl<uint16_t>(source, destination, side, iterations, band);
    return true;
}

bool HalveSixteenBitRange(KSImageBuffer& buffer)
{
    if (buffer.sampleBytes != 2)
        return false;
    if (buffer.maxValue == kHalvedSixteenBitMaximum)
        return true;
    const PixelOrganization& o = buffer.organization;
    auto* data = reinterpret_cast<uint16_t*>(buffer.data);
    for (int y = 0; y < buffer.bounds.Height(); ++y)
        for (int x = 0; x < buffer.bounds.Width(); ++x) {
            uint16_t* p = data + ptrdiff_t(y) * buffer.rowStride + ptrdiff_t(x) * buffer.pixelStride;
            for (int k = 0; k < o.colorChannels; ++k) {
                uint16_t& v = p[ptrdiff_t(o.FirstColorIndex() + k) * buffer.planeStride];
                v = uint16_t(v >> 1);
            }
        }
    buffer.maxValue = kHalvedSixteenBitMaximum;
    return true;
}

WindowFilterContext::WindowFilterContext(int size, int iterations, bool flag, float value)
    : iterations_(iterations), flag_(flag), value_(value)
{
    if (size > 0)
        width_ = height_ = (size % 2 == 0) ? size + 1 : size;
}

bool WindowFilterContext::setWindow(int width, int height)
{
    if (width < 1 || height < 1)
        return false;
    width_ = (width % 2 == 0) ? width + 1 : width;
    height_ = (height % 2 == 0) ? height + 1 : height;
    return true;
}

bool WindowFilterContext::setBuffers(const KSImageBuffer* source, KSImageBuffer* destination)
{
    source_ = source;
    destination_ = destination;
    return true;
}

bool WindowFilterContext::makeOffsetTable()
{
    releaseOffsets();
    if (source_ == nullptr)
        return false;
    offsets_.reserve(size_t(width_) * size_t(height_));
    for (int dy = -(height_ / 2); dy <= height_ / 2; ++dy)
        for (int dx = -(width_ / 2); dx <= width_ / 2; ++dx)
            offsets_.push_back(ptrdiff_t(dy) * source_->rowStride + ptrdiff_t(dx) * source_->pixelStride);
    return true;
}

void WindowFilterContext::releaseOffsets()
{
    std::vector<ptrdiff_t>().swap(offsets_);
}

bool WindowFilterContext::sourceLayout(SourceLayout& layout) const
{
    if (source_ == nullptr || destination_ == nullptr)
        return false;
    layout.rowStride = source_->rowStride;
    layout.pixelStride = source_->pixelStride;
    layout.rows = destination_->bounds.top - source_->bounds.top;
    layout.columns = destination_->bounds.left - source_->bounds.left;
    layout.origin = ptrdiff_t(layout.rows) * layout.rowStride + ptrdiff_t(layout.columns) * layout.pixelStride;
    return true;
}

bool WindowFilterContext::destinationLayout(DestinationLayout& layout) const
{
    if (destination_ == nullptr)
        return false;
    layout.height = destination_->bounds.Height();
    layout.width = destination_->bounds.Width();
    layout.rowStride = destination_->rowStride;
    layout.pixelStride = destination_->pixelStride;
    return true;
}
