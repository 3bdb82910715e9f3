#include "FrameworkLib/imageio/WriteImageBuffer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "FrameworkLib/imageio/ImageIO2.h"
#include "kslib/KSImageBuffer.h"

namespace {

WriteImageResult failure()
{
    WriteImageResult result;
    result.code = GenericResultCode::Failure;
    return result;
}

// An interleaved copy of a planar buffer, colour space unset.
std::shared_ptr<KSImageBuffer> interleavedCopy(const KSImageBuffer& planar)
{
    const PixelOrganization& from = planar.organization;
    PixelOrganization org(ColorModelRGB, from.colorChannels, from.hasOpacity, kColorSpaceNone);
    org.orientation = 0;
    auto copy = std::make_shared<KSImageBuffer>(org, planar.bounds, planar.sampleBytes, false);
    copy->maxValue = planar.maxValue;
    const size_t n = size_t(planar.sampleBytes);
    const int channels = std::min(from.channelCount, org.channelCount);
    for (int y = planar.bounds.top; y < planar.bounds.bottom; ++y)
        for (int x = planar.bounds.left; x < planar.bounds.right; ++x)
            for (int k = 0; k < channels; ++k)
                std::memcpy(copy->SampleAddress(x, y, k), planar.SampleAddress(x, y, k), n);
    return copy;
}

// v on 0..from scaled to 0..to, rounded and clamped; 64-bit so that no product wraps.
inline uint32_t rescale(uint32_t v, int64_t from, int64_t to)
{
    return uint32_t(std::min<int64_t>(to, (int64_t(v) * to + from / 2) / from));
}

inline uint32_t sampleAt(const unsigned char* p, int bytes)
{
    if (bytes == 1)
        return *p;
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

inline void storeSample(unsigned char* p, int bytes, uint32_t v)
{
    if (bytes == 1) {
        *p = uint8_t(v);
        return;
    }
    const uint16_t s = uint16_t(v);
    std::memcpy(p, &s, 2);
}

inline float floatAt(const unsigned char* p)
{
    float v;
    std::memcpy(&v, p, 4);
    return v;
}

// The converted buffer for integer sources: grey spread to three channels, or the first
// `channels` samples of every pixel, scaled from the source's maximum to the target's.
std::shared_ptr<KSImageBuffer> convertIntegers(const KSImageBuffer& source, int channels, int bytes, int64_t targetMax,
                                               bool grey)
{
    const PixelOrganization& from = source.organization;
    PixelOrganization org(ColorModelRGB, channels, false, from.colorSpace);
    if (grey) {
        org.orientation = 0;
        if (org.colorSpace == kColorSpaceNone)
            org.colorSpace = kColorSpaceSRGB;
    } else {
        org.orientation = from.orientation;
    }
    auto out = std::make_shared<KSImageBuffer>(org, source.bounds, bytes, false);
    out->maxValue = int(targetMax);
    const int64_t m = source.maxValue;
    const int n = source.sampleBytes;
    for (int y = source.bounds.top; y < source.bounds.bottom; ++y) {
        const unsigned char* in = source.PixelAddress(source.bounds.left, y);
        unsigned char* o = out->PixelAddress(source.bounds.left, y);
        for (int x = 0; x < source.bounds.Width(); ++x, in += source.pixelBytes, o += out->pixelBytes) {
            for (int k = 0; k < channels; ++k) {
                const uint32_t v = rescale(sampleAt(in + (grey ? 0 : k) * n, n), m, targetMax);
                storeSample(o + k * bytes, bytes, v);
            }
        }
    }
    return out;
}

std::shared_ptr<KSImageBuffer> convertFloats(const KSImageBuffer& source, int channels, int bytes, bool tiff)
{
    const PixelOrganization& from = source.organization;
    PixelOrganization org(ColorModelRGB, channels, false,
                          from.colorSpace == kColorSpaceNone ? int32_t(kColorSpaceSRGB) : from.colorSpace);
    org.orientation = 0;
    auto out = std::make_shared<KSImageBuffer>(org, source.bounds, bytes, false);
    out->maxValue = tiff ? 65535 : 255;
    const bool spread = from.channelCount < 3;
    for (int y = source.bounds.top; y < source.bounds.bottom; ++y) {
        const unsigned char* in = source.PixelAddress(source.bounds.left, y);
        unsigned char* o = out->PixelAddress(source.bounds.left, y);
        for (int x = 0; x < source.bounds.Width(); ++x, in += source.pixelBytes, o += out->pixelBytes) {
            for (int k = 0; k < channels; ++k) {
                float v = floatAt(in + (spread ? 0 : k) * 4);
                v = std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f);
                const uint32_t s = tiff ? uint32_t(std::floor(double(v) * 65535.0 + 0.5)) : uint32_t(v * 255.0f);
                storeSample(o + k * bytes, bytes, s);
            }
        }
    }
    return out;
}

} // namespace

WriteImageResult writeImage(const KSImageBuffer& image, const QString& path, int kind)
{
    if (image.organization.IsPlanar()) {
        if (image.sampleBytes != 1 && image.sampleBytes != 2 && image.sampleBytes != 4)
            return failure();
        return writeImage(*interleavedCopy(image), path, kind);
    }
    const std::shared_ptr<ImageIO2> writer = ImageIO2::createReaderForKind(kind);
    if (!writer)
        return failure();
    ExportOptions options;
    options.fileType = kind;
    writer->setExportOptions(options);

    const bool tiff = kind == MediaFileType_TIFF;
    const int sourceChannels = image.organization.channelCount;
    const int channels = tiff ? std::max(3, sourceChannels) : 3;
    const int bytes = tiff ? 2 : 1;
    const int64_t targetMax = tiff ? 65535 : 255;
    std::shared_ptr<KSImageBuffer> target;
    if (image.sampleBytes == 1 || image.sampleBytes == 2) {
        // A maximum of 0 would divide; a negative one means nothing.
        if (image.maxValue <= 0)
            return failure();
        if (sourceChannels < 3)
            target = convertIntegers(image, channels, bytes, targetMax, true);
        else if (image.maxValue == targetMax && image.sampleBytes == bytes && sourceChannels == channels)
            target = KSImageBuffer::borrowedView(image, image.bounds);
        else
            target = convertIntegers(image, channels, bytes, targetMax, false);
    } else if (image.sampleBytes == 4) {
        target = convertFloats(image, channels, bytes, tiff);
    } else {
        return failure();
    }
    return writer->writeImage(target, path, ProgressPtr());
}
