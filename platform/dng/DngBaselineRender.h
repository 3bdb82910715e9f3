#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/dng/Dng1dTable.h"
#include "platform/dng/DngHueSatMap.h"

namespace platform {
namespace dng {

// Encodings of the value axis of hue/saturation maps and look tables.
enum DngMapEncoding : uint32_t
{
    kMapEncodingLinear = 0,
    kMapEncodingSRGB = 1,
};

// The tables that take a map's value axis into its encoding and back. Linear encoding (and
// any unknown one) has none.
struct DngEncodingTables
{
    std::shared_ptr<const Dng1dTable> encode;
    std::shared_ptr<const Dng1dTable> decode;
    bool isValid() const { return encode && decode; }
};
DngEncodingTables makeEncodingTables(uint32_t encoding);

// Applies a hue/saturation map (or a look table) to linear RGB pixels: per pixel the map's
// hue shift, saturation scale and value scale, interpolated over hue (wrapping round), over
// saturation and, for a three-dimensional map, over the (encoded) value. The output value
// is clipped to [0, 1] and the saturation at 1; inputs are not clamped.
//
// The map and the tables must outlive the applier; the applier only reads them, so one
// applier serves any number of threads. Nothing is allocated per pixel. Pixels no real image
// holds still give finite, defined results: a NaN or infinite component or a largest
// component <= 0 never makes an index outside the map, and a hue that becomes non-finite
// through a non-finite map entry counts as 0.
class DngHueSatMapApplier
{
public:
    // A map that is not valid is a program error. Tables apply only when both are given.
    DngHueSatMapApplier(const DngHueSatMap& map, const DngEncodingTables& tables);

    void apply(float r, float g, float b, float& rOut, float& gOut, float& bOut) const;
    // Planar rows; the outputs may be the inputs.
    void applyRow(const float* r, const float* g, const float* b, float* rOut, float* gOut, float* bOut,
                  size_t count) const;

private:
    const DngHueSatMap::Entry* entries_;
    int hueDivisions_;
    int satDivisions_;
    int valDivisions_;
    float hueScale_;
    float satScale_;
    float valScale_;
    int valStep_;
    const Dng1dTable* encode_ = nullptr;
    const Dng1dTable* decode_ = nullptr;
    std::shared_ptr<const Dng1dTable> encodeHold_, decodeHold_;
};

// The hue-preserving tone step: inputs clamped to [0, 1] (NaN to 1); the largest and the
// smallest component go through the table and the middle one keeps its relative place
// between them.
void applyRgbTone(const Dng1dTable& table, float r, float g, float b, float& rOut, float& gOut, float& bOut);
void applyRgbToneRow(const Dng1dTable& table, const float* r, const float* g, const float* b, float* rOut, float* gOut,
                     float* bOut, size_t count);

// RGB to hue (0..6), saturation and value, and back, as the maps use them. A non-finite hue
// counts as 0.
void rgbToHsv(float r, float g, float b, float& h, float& s, float& v);
void hsvToRgb(float h, float s, float v, float& r, float& g, float& b);

} // namespace dng
} // namespace platform
