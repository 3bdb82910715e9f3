#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/dng/Dng1dTable.h"
#include "platform/dng/DngBaselineRender.h"
#include "platform/dng/DngColorConversion.h"
#include "platform/dng/DngImage.h"

namespace platform {
namespace dng {

struct DngFileInfo;
struct DngRawIfd;

// Reads the stage-1 pixels of an uncompressed main image: integer samples of 8 or 16 bits,
// float samples of 32 bits, 1 to 4 samples per pixel, strips or tiles. Throws
// DngException(kDngErrorBadFormat) for another layout or a piece outside the file.
DngImage readUncompressedStage1(const uint8_t* data, size_t size, bool bigEndian, const DngRawIfd& ifd);

// The full rendering of a DNG into 16-bit ProPhoto RGB with gamma 1.8, for the files the
// early raw pipeline does not develop (linear DNGs, other filter arrays and layouts).
//
// Stage order, each step on the whole image unless noted (linearisation and interpolation
// run in row bands on every core; the result does not depend on the split):
//   1. stage-1 samples as stored; when OpcodeList1 has opcodes, as floats on 0..1 of their
//      range for them, NaN made 0 and infinities the largest finite float;
//   2. OpcodeList1;
//   3. linearisation over the active area: table (integer data), black level with its repeat
//      pattern and its per-row and per-column deltas, (v - black) / (white - largest black);
//      integer data is clipped to 0..1, float data only below 0 (over-range HDR values stay,
//      up to kMaxLinearValue; NaN becomes 0); white not above the largest black is a
//      bad-format error;
//   4. OpcodeList2;
//   5. interpolation of all colour planes (mosaic data only): a plain fill that averages, for
//      each missing plane, the samples of that plane in the smallest square window round the
//      pixel (radius 1 to 8) that holds one; rows and columns past the edge are taken one
//      pattern repeat inwards, so that they keep their colour. The window is read on the
//      stored grid for every layout (rectangular or staggered by 45 degrees);
//   6. OpcodeList3;
//   7. default crop, then default scale (bilinear) when it is not 1: the rendered size;
//   then per pixel, area by area (renderArea; any tiling gives the same bits):
//   8. camera values clipped to the camera white of the as-shot white (its neutral, else its
//      xy, else D50), then camera to PCS at that white (the colour specification), then to
//      linear ProPhoto;
//   9. the exposure ramp: white 2^-max(0, e), black shadows x shadow scale x stage-3 gain /
//      1000 (shadows 5, or 0 when the profile asks for no black rendering), capped at 0.99
//      of the white, where e = the total baseline exposure - log2(stage-3 gain);
//  10. the profile's hue/saturation map for the white, then its look table, each with its
//      own value encoding;
//  11. the hue-preserving RGB tone of exposure_tone(min(0, e)) followed by the profile's
//      tone curve, or the default raw tone curve when the profile has none;
//  12. gamma 1.8 (ProPhoto's encoding), then 16 bits: floor(v x 65535 + 0.5).
// Opcode values work on the 0..1 scale of their stage. A profile whose matrices do not
// invert, or a colour specification that is not finite, is a bad-format error: never NaN
// pixels.
class DngRenderer
{
public:
    static constexpr float kMaxLinearValue = 65536.0f;

    // Runs steps 1 to 7 and prepares the colour steps. Throws DngException.
    DngRenderer(const DngFileInfo& info, const DngImage& stage1);
    DngRenderer(const DngRenderer&) = delete;
    DngRenderer& operator=(const DngRenderer&) = delete;

    int32_t width() const { return final_.bounds().width(); }
    int32_t height() const { return final_.bounds().height(); }

    // Renders area (inside (0, 0, height, width)) as interleaved red, green and blue 16-bit
    // samples; out is the area's top-left sample, rowStep the samples from a row to the next.
    // Only reads the renderer: areas may render at once on several threads.
    void renderArea(const DngRect& area, uint16_t* out, ptrdiff_t rowStep) const;

    // The float planes after step 7, bounds from (0, 0).
    const DngImage& stage3() const { return final_; }
    const DngXY& whiteXY() const { return colour_.whiteXY(); }
    const DngMatrix& cameraToPCS() const { return colour_.cameraToPCS(); }
    // Step 8 for one pixel of camera values (as many as the planes): linear ProPhoto, not
    // clipped.
    void colourStep(const float* camera, float rgb[3]) const;
    // Step 9 for one value.
    float exposureStep(float v) const { return ramp_.lookupClamped(v); }
    double exposure() const { return exposure_; }

    // Bytes the render of the file holds at its peak (stage images and the result), to be
    // checked against the memory budget before a render starts.
    static uint64_t bytesNeeded(const DngFileInfo& info);

private:
    DngColorConversion colour_;
    DngImage final_;
    uint32_t planes_ = 0;
    float cameraWhite_[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float toRgb_[3][4] = {};
    double exposure_ = 0.0;
    Dng1dTable ramp_;
    Dng1dTable tone_;
    Dng1dTable gamma_;
    DngHueSatMap hueSatMap_;
    DngHueSatMap lookTable_;
    std::unique_ptr<DngHueSatMapApplier> hueSat_;
    std::unique_ptr<DngHueSatMapApplier> look_;
};

} // namespace dng
} // namespace platform
