#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/dng/DngRect.h"
#include "platform/dng/DngWarp.h"

namespace platform {
namespace dng {

class DngImage;

// The opcode ids of the DNG format beyond the three lens opcodes of DngWarp.h.
enum DngOpcodeIdMore : uint32_t
{
    kDngOpcodeFixBadPixelsConstant = 4,
    kDngOpcodeFixBadPixelsList = 5,
    kDngOpcodeTrimBounds = 6,
    kDngOpcodeMapTable = 7,
    kDngOpcodeMapPolynomial = 8,
    kDngOpcodeGainMap = 9,
    kDngOpcodeDeltaPerRow = 10,
    kDngOpcodeDeltaPerColumn = 11,
    kDngOpcodeScalePerRow = 12,
    kDngOpcodeScalePerColumn = 13,
};

// Header flag bits of an opcode.
enum : uint32_t
{
    kDngOpcodeFlagOptional = 1,
    kDngOpcodeFlagSkipForPreview = 2,
};

// The area and planes an opcode works on: rows top..bottom and columns left..right, every
// rowPitch-th row and colPitch-th column starting at top and left, planes plane..plane+planes-1.
struct DngAreaSpec
{
    DngRect area;
    uint32_t plane = 0;
    uint32_t planes = 1;
    uint32_t rowPitch = 1;
    uint32_t colPitch = 1;
};

// One opcode the renderer applies; which fields count depends on the id.
class DngOpcodeWithParams : public DngOpcode
{
public:
    DngOpcodeWithParams(uint32_t id, uint32_t flags) : DngOpcode(id, flags) {}

    DngAreaSpec spec;
    // MapTable: 16-bit entries; Delta/Scale per row or column: one value per pitch step;
    // MapPolynomial: coefficients c0..cN; FixVignetteRadial: k0..k4, centre x, centre y.
    std::vector<double> values;
    std::vector<uint16_t> table;
    // GainMap: points down and across, spacing and origin (relative to the image's bounds,
    // vertical first), planes, gains row by row, column by column, plane by plane.
    uint32_t mapPointsV = 0, mapPointsH = 0, mapPlanes = 0;
    double mapSpacingV = 0.0, mapSpacingH = 0.0, mapOriginV = 0.0, mapOriginH = 0.0;
    std::vector<float> gains;
    // FixBadPixels: the value that marks a bad pixel, the CFA phase, bad points (row, col)
    // and bad rectangles.
    uint32_t badConstant = 0;
    uint32_t bayerPhase = 0;
    std::vector<std::pair<int32_t, int32_t>> badPoints;
    std::vector<DngRect> badRects;
    // TrimBounds: the rectangle kept.
    DngRect trim;
    // WarpFisheye: planes and per plane kr0..kr3; the centre is in values[0], values[1].
    uint32_t warpPlanes = 0;
    double fisheye[4][4] = {};
};

// Parses the big-endian parameters of an opcode of id 2..13. Null when the parameters do
// not fit their bytes or describe nothing sensible (then the opcode counts as unknown).
std::shared_ptr<const DngOpcode> parseDngOpcodeParams(uint32_t id, uint32_t flags, const uint8_t* data, size_t size);

// What opcodes need to know of the image they run on.
struct DngOpcodeContext
{
    // The raw range of a stage-1 sample (MapTable and the bad-pixel constant work on stored
    // values): 65535 for 16-bit data, 255 for 8-bit, 1 for float data.
    double sampleRange = 65535.0;
};

class DngOpcodeList;

// Applies an opcode list, in order, to a float image whose samples are on the 0..1 scale
// (stage-1 values divided by the range). Opcodes flagged for previews only are applied too.
// An opcode this layer does not know (or whose parameters are unusable) is skipped when it
// is flagged optional; otherwise the list fails with DngException(kDngErrorBadFormat).
// TrimBounds replaces the image by the trimmed one.
void applyDngOpcodeList(const DngOpcodeList& list, DngImage& image, const DngOpcodeContext& context);

} // namespace dng
} // namespace platform
