#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/dng/DngLinearization.h"
#include "platform/dng/DngRect.h"

namespace platform {
namespace dng {

// An image the DNG layer owns: bounds, sample planes interleaved pixel by pixel, one pixel
// type (byte, short or float). The stage-1 (raw) pixels of a file are held this way.
class DngImage
{
public:
    // Most samples (width x height x planes) one image may hold; sizes from files are
    // checked against it before anything is allocated.
    static constexpr uint64_t kMaxSamples = uint64_t(1) << 30;

    DngImage() = default;
    // Zero-filled pixels; throws DngException(kDngErrorBadFormat) for an empty area, a
    // plane count outside 1..4, another pixel type or more than kMaxSamples samples.
    DngImage(const DngRect& bounds, uint32_t planes, uint32_t pixelType);

    const DngRect& bounds() const { return bounds_; }
    uint32_t planes() const { return planes_; }
    uint32_t pixelType() const { return pixelType_; }
    bool isEmpty() const { return pixels_.empty(); }
    // Bytes of one sample: 1, 2 or 4.
    uint32_t sampleBytes() const;
    // The largest value of the pixel type: 255, 65535; 1 for float samples.
    uint32_t pixelRange() const;

    uint8_t* data() { return pixels_.data(); }
    const uint8_t* data() const { return pixels_.data(); }
    // A view with the image's own steps (row step = width x planes samples).
    DngImageView view() const;

private:
    DngRect bounds_;
    uint32_t planes_ = 0;
    uint32_t pixelType_ = kDngPixelTypeNone;
    std::vector<uint8_t> pixels_;
};

// Turns float stage-1 samples of one plane into 16-bit ones on the 0..65535 scale of the
// white level, and scales the black levels with them (the table is dropped: the format
// applies none to float data), so that the integer linearisation gives the same result.
// Throws DngException(kDngErrorBadFormat) when the white level is not above 0.
void convertFloatStage1ToShort(DngImage& image, DngLinearizationInfo& linearization);

} // namespace dng
} // namespace platform
