#include "FrameworkLib/mediaitems/LCHzone.h"

#include "FrameworkLib/color/ColorSpaceConversion.h"
#include "kslib/KSImageBuffer.h"
#include "kslib/SigmaFilter.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr float kTwoPi = 6.2831855f;

// Linear reading of a table at value / step. Only the index is bounded: a value past the
// last entry extrapolates; negative and NaN values read from the first segment.
float tableRead(const float* table, int size, float step, float value)
{
    const float f = value / step;
    int i = 0;
    if (f >= float(size - 2))
        i = size - 2;
    else if (f > 0.0f)
        i = int(f);
    const float t = f - float(i);
    return (1.0f - t) * table[i] + t * table[i + 1];
}

float unitClamped(float w)
{
    if (std::isnan(w))
        return 0.0f;
    return std::clamp(w, 0.0f, 1.0f);
}

} // namespace

LCHzone::LCHzone(const LCHpod& pod)
{
    setCurves(pod.lum, pod.sat, pod.hue);
}

void LCHzone::buildTables()
{
    const int hueSize = std::max(hueTableSize, 2);
    hueTable.values.reset();
    hueTable.values.reset(new float[size_t(hueSize)]);
    hueTable.size = hueSize;
    hueTable.lower = 0.0f;
    hueTable.upper = kTwoPi;
    hueTable.step = kTwoPi / float(hueSize - 1);
    hueStep = hueTable.step;
    for (int i = 0; i < hueSize; ++i)
        hueTable.values[size_t(i)] = std::clamp(hue.hueWeight(float(i) * hueStep), 0.0f, 1.0f);

    satTable.init(satTableSize, 0.7f);
    satStep = 0.7f / float(satTable.count - 1);
    for (int i = 0; i < satTable.count; ++i)
        satTable.values[size_t(i)] = sat.weight(smooth, float(i) * satStep);

    lumTable.init(lumTableSize, 1.0f);
    lumStep = 1.0f / float(lumTable.count - 1);
    for (int i = 0; i < lumTable.count; ++i)
        lumTable.values[size_t(i)] = lum.weight(smooth, float(i) * lumStep);

    tablesReady = true;
}

void LCHzone::releaseTables()
{
    hueTable.values.reset();
    satTable.release();
    lumTable.release();
    tablesReady = false;
}

float LCHzone::hueWeight(float h) const
{
    if (tablesReady)
        return tableRead(hueTable.values.get(), hueTable.size, hueStep, h);
    return hue.hueWeight(h);
}

float LCHzone::weight(float l, float c, float h) const
{
    if (tablesReady) {
        const float wL = tableRead(lumTable.values.get(), lumTable.count, lumStep, l);
        const float wC = tableRead(satTable.values.get(), satTable.count, satStep, c);
        const float wH = tableRead(hueTable.values.get(), hueTable.size, hueStep, h);
        // Tables extrapolate past their ends (chroma above 0.7): a membership stays in [0, 1].
        return unitClamped(wL * (wH * wC));
    }
    const float wL = lum.weight(smooth, l);
    const float wC = sat.weight(smooth, c);
    const float wH = hue.hueWeight(h);
    return unitClamped(wH * (wL * wC));
}

void LCHzone::setSensitivity(float sensitivity)
{
    const float b = sensitivity / sensitivityRange;
    prefilterEnabled = b >= 0.01f;
    windowSize = int(10.0f * b + 3.0f);
    filterSigma = sigmaAtZero + (sigmaAtFull - sigmaAtZero) * b;
}

bool LCHzone::isRestricted() const
{
    return hue.isRestricted() || sat.isRestricted() || lum.isRestricted();
}

std::shared_ptr<KSImageBuffer> LCHzone::computeMask(const KSImageBuffer& source, const IntRect& rect)
{
    if (!isRestricted() || rect.IsEmpty())
        return nullptr;
    const PixelOrganization& org = source.organization;
    // The row conversion reads packed RGB or RGBA floats.
    if (source.sampleBytes != 4 || org.IsPlanar() || org.colorChannels != 3 || org.FirstColorIndex() != 0
        || (source.pixelStride != 3 && source.pixelStride != 4) || source.pixelStride != org.channelCount)
        return nullptr;
    const IntRect area = rect.Intersection(source.bounds);
    if (area.IsEmpty())
        return nullptr;

    std::shared_ptr<KSImageBuffer> filtered;
    std::shared_ptr<KSImageBuffer> working;
    if (prefilterEnabled) {
        windowSize = std::clamp(windowSize, 3, 13);
        if (windowSize % 2 == 0)
            ++windowSize;
        filtered = std::make_shared<KSImageBuffer>(org, area, source.sampleBytes, false);
        if (!applySigmaFilter(source, *filtered, windowSize, filterIterations, filterSigma, filterSigma, filterSigma))
            return nullptr;
        working = filtered;
    } else {
        working = KSImageBuffer::borrowedView(source, area);
    }

    auto mask
        = std::make_shared<KSImageBuffer>(PixelOrganization(org.colorModel, 1, false), area, source.sampleBytes, false);
    const int width = area.Width();
    const int stride = working->pixelStride;
    std::vector<float> row(size_t(width) * size_t(stride));
    const ColorSpaceConversion& conversion = ColorSpaceConversion::instance();
    for (int y = area.top; y < area.bottom; ++y) {
        const auto* pixels = reinterpret_cast<const float*>(working->PixelAddress(area.left, y));
        conversion.proPhotoToLchRow(pixels, row.data(), width, stride == 4);
        auto* out = reinterpret_cast<float*>(mask->PixelAddress(area.left, y));
        for (int x = 0; x < width; ++x) {
            const float* lch = row.data() + size_t(x) * size_t(stride);
            out[x] = weight(lch[0], lch[1], lch[2]);
        }
    }
    return mask;
}
