#pragma once

#include <cstdint>
#include <vector>

#include "platform/dng/DngLinearization.h"

// Maps the raw values of one plane of a CFA image to linear values (0..1, as 16-bit or
// float), following the DNG linearisation: table, black level with its repeat and deltas,
// white level. When asked, the measured data maximum of the image may lower the white level.
class DngLinearizePlane
{
public:
    // info must outlive the plane. Binding builds no table: Prepare does.
    DngLinearizePlane(const platform::dng::DngLinearizationInfo* info, uint32_t sourcePixelType,
                      uint32_t destinationPixelType, uint32_t plane, bool useDataMaximum);

    // Builds the tables for one render. Throws DngException: kDngErrorProgram for pixel types
    // it cannot convert, kDngErrorBadFormat when the white level is not above the largest
    // black level.
    void Prepare(uint16_t dataMaximum);

    // Linearises the destination's whole bounds; destination (row, col) reads the source at
    // (row + area.top, col + area.left), which the source view must hold. Safe to call from
    // several threads at once, each with its own destination.
    void Process(const platform::dng::DngImageView& source, const platform::dng::DngImageView& destination) const;

    uint32_t plane = 0;
    platform::dng::DngRect area;
    uint32_t sourcePixelType = 0;
    uint32_t destinationPixelType = 0;
    bool floatMath = false;
    bool useDataMaximum = false;
    float scale = 0.0f;
    uint32_t white = 0; // the white level Prepare settled on

    uint32_t black2DRows = 0;
    uint32_t black2DCols = 0;
    uint32_t black1DRows = 0;
    // Integer entries are in 24-bit fixed point (1.0 = 65535 * 256).
    std::vector<float> black2DFloat, black1DFloat;
    std::vector<int32_t> black2DInt, black1DInt;
    std::vector<uint16_t> scaleTable16; // no black tables, 16-bit destination
    std::vector<float> scaleTableFloat;
    std::vector<int32_t> scaleTableInt;

private:
    template <typename S>
    void processRows(const platform::dng::DngImageView& source, const platform::dng::DngImageView& destination) const;

    const platform::dng::DngLinearizationInfo* info_;
};
