#include "FrameworkLib/raw/DngLinearizePlane.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/dng/DngError.h"

using namespace platform::dng;

namespace {

constexpr double kFixedOne = 65535.0 * 256.0;

// Fixed-point values are kept well inside int32 so that the sums in Process cannot overflow.
int32_t toFixed(double v)
{
    const double limit = double(1 << 30);
    const double x = std::clamp(v * kFixedOne, -limit, limit);
    return int32_t(x < 0.0 ? -std::floor(-x + 0.5) : std::floor(x + 0.5));
}

} // namespace

DngLinearizePlane::DngLinearizePlane(const DngLinearizationInfo* info, uint32_t srcType, uint32_t dstType,
                                     uint32_t planeIndex, bool dataMaximum)
    : plane(planeIndex), area(info->activeArea), sourcePixelType(srcType), destinationPixelType(dstType),
      useDataMaximum(dataMaximum), info_(info)
{}

void DngLinearizePlane::Prepare(uint16_t m)
{
    const DngLinearizationInfo& info = *info_;
    const uint32_t p = plane % DngLinearizationInfo::kMaxPlanes;
    const double whiteLevel = std::clamp(info.whiteLevel[p], 0.0, double(std::numeric_limits<uint32_t>::max()));
    white = uint32_t(whiteLevel);
    if (useDataMaximum && m > 0 && m<white&& float(m)> 0.75f * float(white))
        white = m;

    const bool sourceOk = sourcePixelType == kDngPixelTypeByte || sourcePixelType == kDngPixelTypeShort
        || sourcePixelType == kDngPixelTypeLong || sourcePixelType == kDngPixelTypeFloat;
    const bool destinationOk = destinationPixelType == kDngPixelTypeShort || destinationPixelType == kDngPixelTypeFloat;
    if (!sourceOk || !destinationOk
        || (sourcePixelType == kDngPixelTypeFloat && destinationPixelType != kDngPixelTypeFloat))
        throwDngError(kDngErrorProgram);
    floatMath = sourcePixelType == kDngPixelTypeLong || destinationPixelType == kDngPixelTypeFloat;

    const double range = double(white) - info.maxBlackLevel(p);
    if (!(range > 0.0))
        throwDngError(kDngErrorBadFormat);
    const double s = 1.0 / range;
    scale = float(s);

    const uint32_t repeatRows = info.blackLevelRepeatRows();
    const uint32_t repeatCols = info.blackLevelRepeatCols();
    const bool hasDeltaH = !info.blackDeltaH.empty();
    const bool hasDeltaV = !info.blackDeltaV.empty();

    black2DRows = black2DCols = black1DRows = 0;
    black2DFloat.clear();
    black2DInt.clear();
    black1DFloat.clear();
    black1DInt.clear();
    std::vector<double> values2D, values1D;
    if (hasDeltaH) {
        black2DRows = repeatRows;
        black2DCols = uint32_t(std::max(0, area.width()));
    } else if (repeatCols >= 2) {
        black2DRows = repeatRows;
        black2DCols = repeatCols;
    }
    if (black2DRows && black2DCols) {
        for (uint32_t j = 0; j < black2DRows; ++j)
            for (uint32_t k = 0; k < black2DCols; ++k) {
                double x = info.blackLevel(j, k % repeatCols, p);
                if (hasDeltaH && k < info.blackDeltaH.size())
                    x += info.blackDeltaH[k];
                values2D.push_back(x * s);
            }
    } else {
        black2DRows = black2DCols = 0;
    }
    const bool has2D = black2DRows != 0;
    if (hasDeltaV)
        black1DRows = uint32_t(std::max(0, area.height()));
    else if (!has2D && (repeatRows > 1 || sourcePixelType != kDngPixelTypeShort))
        black1DRows = repeatRows;
    if (black1DRows) {
        bool allZero = true;
        for (uint32_t j = 0; j < black1DRows; ++j) {
            double x = has2D ? 0.0 : info.blackLevel(j % repeatRows, 0, p);
            if (hasDeltaV && j < info.blackDeltaV.size())
                x += info.blackDeltaV[j];
            allZero = allZero && x == 0.0;
            values1D.push_back(x * s);
        }
        if (allZero) {
            black1DRows = 0;
            values1D.clear();
        }
    }
    for (double v : values2D) {
        if (floatMath)
            black2DFloat.push_back(float(v));
        else
            black2DInt.push_back(toFixed(v));
    }
    for (double v : values1D) {
        if (floatMath)
            black1DFloat.push_back(float(v));
        else
            black1DInt.push_back(toFixed(v));
    }

    scaleTable16.clear();
    scaleTableFloat.clear();
    scaleTableInt.clear();
    if (sourcePixelType == kDngPixelTypeByte || sourcePixelType == kDngPixelTypeShort) {
        const std::vector<uint16_t>& lut = info.linearizationTable;
        const size_t n = lut.size();
        const bool plain = black1DRows == 0 && !has2D;
        const double black = info.blackLevel(0, 0, p);
        for (uint32_t j = 0; j <= 0xffff; ++j) {
            const double v = n ? double(lut[std::min<size_t>(j, n - 1)]) : double(j);
            if (plain) {
                const double y = std::clamp((v - black) * s, 0.0, 1.0);
                if (destinationPixelType == kDngPixelTypeShort)
                    scaleTable16.push_back(uint16_t(std::floor(y * 65535.0 + 0.5)));
                else
                    scaleTableFloat.push_back(float(y));
            } else if (floatMath) {
                scaleTableFloat.push_back(float(v * s));
            } else {
                scaleTableInt.push_back(toFixed(v * s));
            }
        }
    }
}

template <typename S>
void DngLinearizePlane::processRows(const DngImageView& source, const DngImageView& destination) const
{
    const DngRect& d = destination.bounds;
    const bool isFloatSource = sourcePixelType == kDngPixelTypeFloat;
    const bool isLongSource = sourcePixelType == kDngPixelTypeLong;
    const bool plain = !scaleTable16.empty() || (!isFloatSource && !isLongSource && black1DRows == 0 && !black2DRows);
    const bool shortOut = destinationPixelType == kDngPixelTypeShort;
    for (int32_t y = d.top; y < d.bottom; ++y) {
        const S* in = source.sample<S>(y + area.top, d.left + area.left, plane);
        const ptrdiff_t step = source.colStep;
        const size_t rowPhase1
            = black1DRows ? size_t(((y % int32_t(black1DRows)) + int32_t(black1DRows)) % int32_t(black1DRows)) : 0;
        const size_t rowPhase2
            = black2DRows ? size_t(((y % int32_t(black2DRows)) + int32_t(black2DRows)) % int32_t(black2DRows)) : 0;
        for (int32_t x = d.left; x < d.right; ++x, in += step) {
            const S s = *in;
            size_t colPhase = 0;
            if (black2DCols)
                colPhase = size_t(((x % int32_t(black2DCols)) + int32_t(black2DCols)) % int32_t(black2DCols));
            if (isFloatSource) {
                float out = float(s) * scale;
                if (black1DRows)
                    out -= black1DFloat[rowPhase1];
                if (black2DRows)
                    out -= black2DFloat[rowPhase2 * black2DCols + colPhase];
                *destination.sample<float>(y, x, 0) = out;
                continue;
            }
            if (plain) {
                const size_t idx = size_t(s) & 0xffff;
                if (shortOut)
                    *destination.sample<uint16_t>(y, x, 0) = scaleTable16[idx];
                else
                    *destination.sample<float>(y, x, 0) = scaleTableFloat[idx];
                continue;
            }
            if (!floatMath) {
                int64_t v = int64_t(scaleTableInt[size_t(s) & 0xffff]) + 128;
                if (black1DRows)
                    v -= black1DInt[rowPhase1];
                if (black2DRows)
                    v -= black2DInt[rowPhase2 * black2DCols + colPhase];
                *destination.sample<uint16_t>(y, x, 0) = uint16_t(std::clamp<int64_t>(v >> 8, 0, 65535));
                continue;
            }
            float v = isLongSource ? float(s) * scale : scaleTableFloat[size_t(s) & 0xffff];
            if (black1DRows)
                v -= black1DFloat[rowPhase1];
            if (black2DRows)
                v -= black2DFloat[rowPhase2 * black2DCols + colPhase];
            v = std::min(v, 1.0f);
            if (shortOut)
                *destination.sample<uint16_t>(y, x, 0) = uint16_t(std::floor(std::max(v, 0.0f) * 65535.0f + 0.5f));
            else
                *destination.sample<float>(y, x, 0) = std::max(v, 0.0f);
        }
    }
}

void DngLinearizePlane::Process(const DngImageView& source, const DngImageView& destination) const
{
    if (source.pixelType != sourcePixelType || destination.pixelType != destinationPixelType)
        throwDngError(kDngErrorProgram);
    switch (sourcePixelType) {
    case kDngPixelTypeByte: processRows<uint8_t>(source, destination); break;
    case kDngPixelTypeShort: processRows<uint16_t>(source, destination); break;
    case kDngPixelTypeLong: processRows<uint32_t>(source, destination); break;
    case kDngPixelTypeFloat: processRows<float>(source, destination); break;
    default: throwDngError(kDngErrorProgram);
    }
}
