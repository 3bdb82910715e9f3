#include "platform/dng/DngImage.h"

#include <cmath>
#include <cstring>

#include "platform/dng/DngError.h"

namespace platform {
namespace dng {

DngImage::DngImage(const DngRect& bounds, uint32_t planes, uint32_t pixelType)
    : bounds_(bounds), planes_(planes), pixelType_(pixelType)
{
    if (bounds.isEmpty() || planes < 1 || planes > 4)
        throwDngError(kDngErrorBadFormat);
    if (pixelType != kDngPixelTypeByte && pixelType != kDngPixelTypeShort && pixelType != kDngPixelTypeFloat)
        throwDngError(kDngErrorBadFormat);
    const uint64_t samples = uint64_t(uint32_t(bounds.width())) * uint32_t(bounds.height()) * planes;
    if (samples > kMaxSamples)
        throwDngError(kDngErrorBadFormat);
    pixels_.assign(size_t(samples * sampleBytes()), 0);
}

uint32_t DngImage::sampleBytes() const
{
    switch (pixelType_) {
    case kDngPixelTypeByte: return 1;
    case kDngPixelTypeShort: return 2;
    case kDngPixelTypeFloat: return 4;
    default: return 0;
    }
}

uint32_t DngImage::pixelRange() const
{
    switch (pixelType_) {
    case kDngPixelTypeByte: return 255;
    case kDngPixelTypeShort: return 65535;
    default: return 1;
    }
}

DngImageView DngImage::view() const
{
    DngImageView v;
    v.data = const_cast<uint8_t*>(pixels_.data());
    v.bounds = bounds_;
    v.planes = planes_;
    v.pixelType = pixelType_;
    v.colStep = planes_;
    v.rowStep = ptrdiff_t(bounds_.width()) * planes_;
    v.planeStep = 1;
    return v;
}

void convertFloatStage1ToShort(DngImage& image, DngLinearizationInfo& linearization)
{
    if (image.pixelType() != kDngPixelTypeFloat)
        return;
    const double white = linearization.whiteLevel[0];
    if (!(white > 0.0) || !std::isfinite(white))
        throwDngError(kDngErrorBadFormat);
    const double scale = 65535.0 / white;
    DngImage converted(image.bounds(), image.planes(), kDngPixelTypeShort);
    const size_t n = size_t(image.bounds().width()) * size_t(image.bounds().height()) * image.planes();
    const float* in = reinterpret_cast<const float*>(image.data());
    uint16_t* out = reinterpret_cast<uint16_t*>(converted.data());
    for (size_t i = 0; i < n; ++i) {
        const double v = double(in[i]) * scale;
        // NaN and negative samples are black, samples past the white level are white.
        out[i] = !(v > 0.0) ? 0 : v >= 65535.0 ? 65535 : uint16_t(std::floor(v + 0.5));
    }
    image = std::move(converted);
    for (uint32_t r = 0; r < linearization.blackLevelRepeatRows(); ++r)
        for (uint32_t c = 0; c < linearization.blackLevelRepeatCols(); ++c)
            for (uint32_t p = 0; p < DngLinearizationInfo::kMaxPlanes; ++p)
                linearization.setBlackLevel(r, c, p, linearization.blackLevel(r, c, p) * scale);
    for (double& d : linearization.blackDeltaH)
        d *= scale;
    for (double& d : linearization.blackDeltaV)
        d *= scale;
    for (double& w : linearization.whiteLevel)
        w = w * scale > 65535.0 ? 65535.0 : w * scale;
    linearization.linearizationTable.clear();
}

} // namespace dng
} // namespace platform
