#include "GenFilter/filters/LensDefringe.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include <QCoreApplication>
#include <QMetaType>
#include <QVariant>

#include "FrameworkLib/color/ColorSpaceConversion.h"
#include "FrameworkLib/render/RenderParameters.h"
#include "FrameworkLib/settings/ParameterKey.h"
#include "GenFilter/filters/DefringeSettings.h"
#include "GenFilter/filters/EdgeFilterRB.h"
#include "GenFilter/filters/MorphologyFilterRB.h"
#include "GenFilter/filters/SeparableFilterRB.h"
#include "kslib/KSImageBuffer.h"

namespace {

constexpr float kTwoPi = 6.2831855f;
constexpr float kRadiansPerDegree = 0.0174532924f;

// Swatch lightness and chroma, hue and hue range in degrees of the six standard colours.
constexpr float kSwatchLightness[6] = {0.5f, 0.8f, 0.6f, 0.8f, 0.6f, 0.97f};
constexpr float kSwatchChroma[6] = {0.8f, 0.8f, 0.8f, 0.5f, 0.7f, 0.97f};
constexpr float kStandardHue[6] = {315.0f, 132.0f, 26.0f, 214.0f, 55.0f, 98.0f};
constexpr float kStandardHueRange[6] = {60.0f, 60.0f, 60.0f, 60.0f, 60.0f, 60.0f};

float wrapRadians(float t)
{
    if (t < 0.0f)
        t += kTwoPi;
    if (t > kTwoPi)
        t -= kTwoPi;
    return t;
}

float clampUnit(double v)
{
    return float(std::clamp(v, 0.0, 1.0));
}

bool readBool(const QVariant& v)
{
    if (v.userType() == QMetaType::Bool)
        return v.toBool();
    return v.canConvert<bool>() && v.toBool();
}

bool isRowCapable(const KSImageBuffer& image)
{
    return (image.sampleBytes == 2 || image.sampleBytes == 4) && image.organization.colorChannels >= 3
        && image.maxValue > 0 && image.data != nullptr && !image.bounds.IsEmpty();
}

// Sample c of pixel x of row y, in samples of T, by the buffer's own strides.
template <typename T> T* sampleAt(const KSImageBuffer& image, int x, int y, int c)
{
    return reinterpret_cast<T*>(image.data) + ptrdiff_t(y - image.bounds.top) * image.rowStride
        + ptrdiff_t(x - image.bounds.left) * image.pixelStride + ptrdiff_t(c) * image.planeStride;
}

// The tile views the source's own pixels at the same place.
bool isSameMemory(const KSImageBuffer& source, const KSImageBuffer& tile)
{
    if (source.sampleBytes != tile.sampleBytes || source.rowStride != tile.rowStride
        || source.pixelStride != tile.pixelStride || source.planeStride != tile.planeStride)
        return false;
    if (!tile.bounds.EnclosedBy(source.bounds))
        return false;
    return source.PixelAddress(tile.bounds.left, tile.bounds.top) == tile.data;
}

} // namespace

void DefringeHueZone::build(const HuePoints& hue)
{
    table_.assign(size_t(kTableSize), 0.0f);
    const float step = kTwoPi / float(kTableSize - 1);
    for (int i = 0; i < kTableSize; ++i)
        table_[size_t(i)] = hue.hueWeight(float(i) * step);
}

void DefringeHueZone::release()
{
    std::vector<float>().swap(table_);
}

float DefringeHueZone::hueWeight(float h) const
{
    if (table_.empty())
        return 0.0f;
    const float p = h / (kTwoPi / float(kTableSize - 1));
    if (!(p > 0.0f))
        return table_[0];
    const int i = std::min(int(std::min(p, float(kTableSize))), kTableSize - 2);
    const float t = std::min(p - float(i), 1.0f);
    return table_[size_t(i)] + t * (table_[size_t(i) + 1] - table_[size_t(i)]);
}

LensDefringe::LensDefringe()
{
    colorNames_ << QCoreApplication::translate("QObject", "Purple") << QCoreApplication::translate("QObject", "Green")
                << QCoreApplication::translate("QObject", "Red") << QCoreApplication::translate("QObject", "Cyan")
                << QCoreApplication::translate("QObject", "Orange") << QCoreApplication::translate("QObject", "Yellow");
    saturation_ = std::clamp(0.0f, kSaturationMinimum, kSaturationMaximum);
    radius_ = std::clamp(1.0f, kSizeMinimum, kSizeMaximum);
    radialWeight_ = std::clamp(0.1f, kRadialWeightMinimum, kRadialWeightMaximum);
    setSensitivity(0.3f);
}

LensDefringe::~LensDefringe()
{
    releaseZones();
}

bool LensDefringe::isActiveFor(const RenderParameters& params)
{
    LensDefringe engine;
    return engine.isActive(params);
}

float LensDefringe::radiusForScale(double size, double scale)
{
    if (!(scale > 0.0))
        return 0.0f;
    const double r = size / scale;
    if (!(r > 0.0))
        return 0.0f;
    return float(std::min(r, double(kSizeMaximum)));
}

bool LensDefringe::setRadiusAndSaturation(double size, double saturation, double scale)
{
    radius_ = radiusForScale(size, scale);
    saturation_ = clampUnit(saturation);
    return !(radius_ < kMinimumRadius) && saturation_ < 1.0f;
}

bool LensDefringe::isActive(const RenderParameters& params)
{
    if (!readBool(params.parameters.value(paramKey("DFel"))))
        return false;
    const QString text = params.parameters.value(paramKey("DFfr")).toString();
    if (text.isEmpty())
        return false;
    DefringeSettings settings;
    if (!settings.fromJsonString(text))
        return false;
    if (!setRadiusAndSaturation(settings.size(), settings.saturation(), params.inverseScale))
        return false;
    return settings.isEnabled();
}

bool LensDefringe::configure(const RenderParameters& params)
{
    const QString text = params.parameters.value(paramKey("DFfr")).toString();
    if (text.isEmpty() || !isActive(params))
        return false;
    DefringeSettings settings;
    if (!settings.fromJsonString(text))
        return false;
    if (!setRadiusAndSaturation(settings.size(), settings.saturation(), params.inverseScale))
        return false;
    return configureFromSettings(settings);
}

bool LensDefringe::configureFromSettings(const DefringeSettings& settings)
{
    radialWeight_ = clampUnit(settings.radialWeight());
    saturation_ = clampUnit(settings.saturation());
    setSensitivity(float(settings.sensitivity()));
    colorRanges_.clear();
    for (int i = 0; i < settings.entryCount(); ++i) {
        if (settings.isEntryActive(i))
            addColorRange(float(settings.entryHue(i)), float(settings.entryHueShift(i)),
                          float(settings.entryHueRange(i)));
    }
    return true;
}

void LensDefringe::setSensitivity(float s)
{
    const float u = (s - kSensitivityMinimum) / (kSensitivityMaximum - kSensitivityMinimum);
    edgeThreshold_
        = (kThresholdAtZeroSensitivity - kThresholdAtFullSensitivity) * (1.0f - u) + kThresholdAtFullSensitivity;
}

int LensDefringe::kernelSizeFor(float radius)
{
    if (!(radius > 0.0f))
        return 1;
    int n = int(std::trunc(6.0f * std::min(radius, 1.0e6f)));
    if (n % 2 == 0)
        ++n;
    return std::max(1, n);
}

float LensDefringe::maximumMargin()
{
    return float(kernelSizeFor(kSizeMaximum) / 2 + 3);
}

float LensDefringe::swatchHue(int index, float hueShift)
{
    const int i = std::clamp(index, 0, kStandardColorCount - 1);
    float h = kStandardHue[i] + hueShift;
    if (h < 0.0f)
        h += 360.0f;
    if (h > 360.0f)
        h -= 360.0f;
    return h;
}

void LensDefringe::colorSwatch(int index, uint8_t& r, uint8_t& g, uint8_t& b, float hueShift) const
{
    const int i = std::clamp(index, 0, kStandardColorCount - 1);
    const float h = swatchHue(i, hueShift) * kRadiansPerDegree;
    float rf = 0.0f, gf = 0.0f, bf = 0.0f;
    ColorSpaceConversion::instance().lchToSRGB(kSwatchLightness[i], kSwatchChroma[i], h, rf, gf, bf);
    auto toByte = [](float v) { return uint8_t(std::clamp(v, 0.0f, 1.0f) * 255.0f); };
    r = toByte(rf);
    g = toByte(gf);
    b = toByte(bf);
}

void LensDefringe::addColorRange(float hue, float hueShift, float hueRange)
{
    LumPoints lum;
    SatPoints sat;
    lum.setToDefault();
    sat.setToDefault();
    HuePoints points;
    const float h = hue * kRadiansPerDegree;
    const float shift = hueShift * kRadiansPerDegree;
    const float range = hueRange * kRadiansPerDegree;
    const float c = wrapRadians(h + shift);
    points.setPoints(wrapRadians(c - range / 2.0f), wrapRadians(c - range / 3.0f), wrapRadians(c + range / 3.0f),
                     wrapRadians(c + range / 2.0f));
    addColorRangePoints(lum, sat, points);
}

void LensDefringe::addColorRangePoints(const LumPoints& lum, const SatPoints& sat, const HuePoints& hue)
{
    if (!lum.isRestricted() && !sat.isRestricted() && !hue.isRestricted())
        return;
    LCHpod pod;
    pod.setCurves(lum, sat, hue);
    colorRanges_.push_back(pod);
}

void LensDefringe::addStandardRange(int index)
{
    addColorRange(kStandardHue[index], 0.0f, kStandardHueRange[index]);
}

void LensDefringe::setStandardColors()
{
    colorRanges_.clear();
    for (int i = 0; i < kStandardColorCount; ++i)
        addStandardRange(i);
}

void LensDefringe::buildZones()
{
    const int n = int(colorRanges_.size());
    if (n == 0)
        return;
    allocateZones(n);
    for (int i = 0; i < n; ++i)
        zones_[size_t(i)].build(colorRanges_[size_t(i)].hue);
}

void LensDefringe::allocateZones(int n)
{
    releaseZones();
    zones_.resize(size_t(std::max(n, 0)));
}

void LensDefringe::releaseZones()
{
    for (DefringeHueZone& zone : zones_)
        zone.release();
    std::vector<DefringeHueZone>().swap(zones_);
}

float LensDefringe::hueWeight(float h) const
{
    if (zones_.empty())
        return 1.0f;
    float w = 0.0f;
    for (const DefringeHueZone& zone : zones_)
        w = std::max(w, zone.hueWeight(h));
    return w;
}

void LensDefringe::readSourceRow(const KSImageBuffer& source, const IntRect& tileRect, int k, float* rgb)
{
    const int y = tileRect.top + k;
    const int n = tileRect.Width();
    const int first = source.organization.FirstColorIndex();
    if (source.sampleBytes == 4) {
        for (int j = 0; j < n; ++j)
            for (int c = 0; c < 3; ++c)
                rgb[3 * j + c] = *sampleAt<const float>(source, tileRect.left + j, y, first + c);
    } else if (source.sampleBytes == 2) {
        const float maximum = float(source.maxValue);
        for (int j = 0; j < n; ++j)
            for (int c = 0; c < 3; ++c)
                rgb[3 * j + c] = std::max(
                    float(*sampleAt<const uint16_t>(source, tileRect.left + j, y, first + c)) / maximum, 0.0f);
    }
}

void LensDefringe::correctRow(const float* mask, const float* radial, float* lch, float* weights, int count) const
{
    const bool byHue = !zones_.empty();
    for (int j = 0; j < count; ++j) {
        float t = radial != nullptr ? mask[j] * radial[j] : mask[j];
        if (byHue && t != 0.0f)
            t *= hueWeight(lch[3 * j + 2]);
        weights[j] = t;
        const float c = lch[3 * j + 1];
        lch[3 * j + 1] = (1.0f - t) * c + saturation_ * c * t;
    }
}

void LensDefringe::writeTileRow(const float* rgb, KSImageBuffer& tile, int k)
{
    const IntRect& b = tile.bounds;
    const int y = b.top + k;
    const int n = b.Width();
    const int first = tile.organization.FirstColorIndex();
    if (tile.sampleBytes == 4) {
        for (int j = 0; j < n; ++j)
            for (int c = 0; c < 3; ++c)
                *sampleAt<float>(tile, b.left + j, y, first + c) = rgb[3 * j + c];
    } else if (tile.sampleBytes == 2) {
        const float maximum = float(std::min(tile.maxValue, 65535));
        for (int j = 0; j < n; ++j)
            for (int c = 0; c < 3; ++c) {
                const float v = rgb[3 * j + c] * maximum;
                // NaN and negatives as 0; truncated, not rounded.
                *sampleAt<uint16_t>(tile, b.left + j, y, first + c) = v > 0.0f ? uint16_t(std::min(v, maximum)) : 0;
            }
    }
}

void LensDefringe::copyAlphaRow(const KSImageBuffer& source, KSImageBuffer& tile, int k)
{
    if (!tile.organization.hasOpacity || isSameMemory(source, tile))
        return;
    const IntRect& b = tile.bounds;
    const int y = b.top + k;
    const int alpha = tile.organization.OpacityIndex();
    const float tileMax = float(tile.sampleBytes == 4 ? tile.maxValue : std::min(tile.maxValue, 65535));
    const bool fromSource = source.organization.hasOpacity && (source.sampleBytes == 2 || source.sampleBytes == 4)
        && y >= source.bounds.top && y < source.bounds.bottom;
    const int sourceAlpha = source.organization.OpacityIndex();
    const float sourceMax = float(source.maxValue);
    for (int j = 0; j < b.Width(); ++j) {
        const int x = b.left + j;
        float v = tileMax;
        if (fromSource && x >= source.bounds.left && x < source.bounds.right) {
            const float a = source.sampleBytes == 4 ? *sampleAt<const float>(source, x, y, sourceAlpha)
                                                    : float(*sampleAt<const uint16_t>(source, x, y, sourceAlpha));
            v = (source.sampleBytes == tile.sampleBytes && source.maxValue == tile.maxValue) ? a
                                                                                             : a / sourceMax * tileMax;
        }
        switch (tile.sampleBytes) {
        case 4: *sampleAt<float>(tile, x, y, alpha) = v; break;
        case 2: *sampleAt<uint16_t>(tile, x, y, alpha) = v > 0.0f ? uint16_t(std::min(v, tileMax)) : 0; break;
        case 1: *sampleAt<uint8_t>(tile, x, y, alpha) = v > 0.0f ? uint8_t(std::min(v, 255.0f)) : 0; break;
        default: break;
        }
    }
}

void LensDefringe::radialWeightRow(float* row, int count, float centreX, float centreY, int columnOffset, int rowOffset,
                                   float halfDiagonal) const
{
    const float reach = kRadialFalloff * halfDiagonal;
    const float falloff = reach * reach;
    const float dy = float(rowOffset) - centreY;
    for (int j = 0; j < count; ++j) {
        const float dx = float(columnOffset + j) - centreX;
        row[j] = (1.0f - radialWeight_) + radialWeight_ * std::min(1.0f, (dx * dx + dy * dy) / falloff);
    }
}

void LensDefringe::thresholdRow(float* row, int count) const
{
    for (int j = 0; j < count; ++j)
        row[j] = row[j] > edgeThreshold_ ? 1.0f : 0.0f;
}

void LensDefringe::scaleMaskRow(float* row, int count) const
{
    const float gain = std::sqrt(radius_);
    for (int j = 0; j < count; ++j)
        row[j] = std::clamp(row[j] * gain, 0.0f, 1.0f);
}

bool LensDefringe::hasSourceCoverage(const KSImageBuffer& source, const IntRect& frame, const IntRect& tile)
{
    IntRect needed = tile.Expanded(maximumBorder());
    needed.Intersect(frame);
    return !needed.IsEmpty() && needed.EnclosedBy(source.bounds);
}

bool LensDefringe::process(const KSImageBuffer& source, const IntRect& frame, KSImageBuffer& tile)
{
    return run(source, frame, tile, Pass::Dilated);
}

bool LensDefringe::processSmooth(const KSImageBuffer& source, const IntRect& frame, KSImageBuffer& tile)
{
    if (saturation_ >= 1.0f)
        return true;
    if (!hasSourceCoverage(source, frame, tile.bounds))
        return false;
    return run(source, frame, tile, Pass::Smooth);
}

bool LensDefringe::processMaskImage(const KSImageBuffer& source, const IntRect& frame, KSImageBuffer& tile)
{
    if (saturation_ >= 1.0f)
        return true;
    if (!hasSourceCoverage(source, frame, tile.bounds))
        return false;
    return run(source, frame, tile, Pass::MaskImage);
}

bool LensDefringe::run(const KSImageBuffer& source, const IntRect& frame, KSImageBuffer& tile, Pass pass)
{
    if (!isRowCapable(source) || !isRowCapable(tile) || !tile.bounds.EnclosedBy(source.bounds))
        return false;
    const IntRect rect = tile.bounds;
    const int rows = rect.Height();
    const int columns = rect.Width();

    // The dilation spreads the edges by a Gaussian of their distance; the smoothed variants
    // blur them instead, with at most the dilation's window so that they read no farther.
    std::unique_ptr<SpatialFilterRB> maskFilter;
    if (pass == Pass::Dilated)
        maskFilter = std::make_unique<DilationFilterRB>(radius_);
    else
        maskFilter = std::make_unique<GaussianFilterRB>(kernelSize(), radius_, radius_);
    SpatialFilterRB& mask = *maskFilter;
    const int k = mask.rows();
    // The mask filter needs a window narrower than its rows; a narrower tile takes its mask
    // from a wider rectangle. A mask value depends only on its position and the source
    // (borders fold at the source's edges), so the extra columns change nothing in the tile's.
    IntRect maskRect = rect;
    if (maskRect.Width() <= mask.columns())
        maskRect.right = maskRect.left + mask.columns() + 1;
    if (!mask.setOutputRect(maskRect))
        return false;
    // The filter squares its threshold: √T compares Gx² + Gy² with T, T with T².
    BinarySobelFilterRB sobel(pass == Pass::Smooth ? edgeThreshold_ : std::sqrt(edgeThreshold_));
    // The filters only read their input.
    if (!sobel.feedInto(const_cast<KSImageBuffer*>(&source), &mask))
        return false;
    const int channel = source.organization.FirstColorIndex() + kEdgeChannel;

    if (pass != Pass::MaskImage)
        buildZones();
    RowScratch scratch;
    scratch.rgb.resize(size_t(columns) * 3);
    scratch.lch.resize(size_t(columns) * 3);
    scratch.weights.resize(static_cast<size_t>(columns));
    scratch.mask.resize(static_cast<size_t>(columns));
    scratch.picked.resize(static_cast<size_t>(columns));
    if (radialWeight_ > 0.0f && pass != Pass::MaskImage) {
        scratch.radial.resize(static_cast<size_t>(columns));
        scratch.packedRadial.resize(static_cast<size_t>(columns));
        const float halfW = float(frame.Width()) / 2.0f;
        const float halfH = float(frame.Height()) / 2.0f;
        scratch.halfDiagonal = std::sqrt(halfW * halfW + halfH * halfH);
        scratch.centreX = float(frame.left) + halfW;
        scratch.centreY = float(frame.top) + halfH;
    }
    std::vector<float> maskRow(static_cast<size_t>(columns));

    int received = 0;
    int produced = 0;
    bool first = true;
    for (int s = 0; produced < rows; ++s) {
        if (!sobel.loadNextRow(channel))
            return false;
        if (s >= sobel.rows() - 1) {
            if (!sobel.setOutputRow(mask.row(mask.current())) || !sobel.filterRow())
                return false;
            ++received;
        }
        if (received >= k) {
            // Rows that came in from the Sobel still need the Gaussian's horizontal pass.
            if (first && pass != Pass::Dilated && !static_cast<GaussianFilterRB&>(mask).filterPrimedRows())
                return false;
            first = false;
            if (!mask.filterRow())
                return false;
            std::copy(mask.outputRow(), mask.outputRow() + columns, maskRow.begin());
            if (pass != Pass::Dilated)
                scaleMaskRow(maskRow.data(), columns);
            if (pass == Pass::MaskImage) {
                for (int j = 0; j < columns; ++j)
                    for (int c = 0; c < 3; ++c)
                        scratch.lch[3 * size_t(j) + size_t(c)] = maskRow[size_t(j)];
                writeTileRow(scratch.lch.data(), tile, produced);
            } else {
                correctTileRow(source, rect, produced, maskRow.data(), scratch, tile);
            }
            copyAlphaRow(source, tile, produced);
            ++produced;
            mask.advanceSourceRow();
        }
        sobel.rotate();
        sobel.advanceSourceRow();
        mask.rotate();
    }
    releaseZones();
    return true;
}

void LensDefringe::correctTileRow(const KSImageBuffer& source, const IntRect& rect, int k, const float* mask,
                                  RowScratch& scratch, KSImageBuffer& tile) const
{
    const int columns = rect.Width();
    float* rgb = scratch.rgb.data();
    readSourceRow(source, rect, k, rgb);
    const float* radial = nullptr;
    if (!scratch.radial.empty()) {
        radialWeightRow(scratch.radial.data(), columns, scratch.centreX, scratch.centreY, rect.left, rect.top + k,
                        scratch.halfDiagonal);
        radial = scratch.radial.data();
    }
    // Only pixels under the mask go through LCh: the others keep their values exactly, and
    // rows far from edges cost no conversion.
    int n = 0;
    for (int j = 0; j < columns; ++j) {
        const float t = radial != nullptr ? mask[j] * radial[j] : mask[j];
        if (t != 0.0f) {
            scratch.picked[size_t(n)] = j;
            scratch.mask[size_t(n)] = mask[j];
            if (radial != nullptr)
                scratch.packedRadial[size_t(n)] = radial[j];
            std::memcpy(&scratch.lch[3 * size_t(n)], &rgb[3 * size_t(j)], sizeof(float) * 3);
            ++n;
        }
    }
    if (n > 0) {
        float* lch = scratch.lch.data();
        ColorSpaceConversion::instance().linearProPhotoToLchRow(lch, lch, n, false);
        correctRow(scratch.mask.data(), radial != nullptr ? scratch.packedRadial.data() : nullptr, lch,
                   scratch.weights.data(), n);
        ColorSpaceConversion::instance().lchToLinearProPhotoRow(lch, lch, n, false);
        // The LCh round trip clips to the tables' range: a pixel whose hue takes no weight
        // keeps its own values, so highlights above 1 and colours out of gamut survive.
        for (int p = 0; p < n; ++p)
            if (scratch.weights[size_t(p)] != 0.0f)
                std::memcpy(&rgb[3 * size_t(scratch.picked[size_t(p)])], &lch[3 * size_t(p)], sizeof(float) * 3);
    }
    writeTileRow(rgb, tile, k);
}

bool LensDefringe::edgeImage(const KSImageBuffer& source, KSImageBuffer& tile)
{
    EdgeFilterRB edges;
    // The Prewitt coefficients as a 3 × 3 window: the bare filter has a 1 × 1 one.
    const float* a = edges.coefficients();
    const float first[3] = {a[0], a[1], a[2]};
    const float second[3] = {a[3], a[4], a[5]};
    if (!edges.setCoefficients(first, second))
        return false;
    return diagnosticImage(edges, source, tile);
}

bool LensDefringe::blurImage(const KSImageBuffer& source, KSImageBuffer& tile)
{
    GaussianFilterRB blur(kernelSize(), 3.0f, 3.0f);
    return diagnosticImage(blur, source, tile);
}

bool LensDefringe::diagnosticImage(SpatialFilterRB& filter, const KSImageBuffer& source, KSImageBuffer& tile) const
{
    if (!isRowCapable(source) || !isRowCapable(tile) || !tile.bounds.EnclosedBy(source.bounds))
        return false;
    // The filter only reads its input.
    if (!filter.bindImages(const_cast<KSImageBuffer*>(&source), &tile))
        return false;
    const int channel = source.organization.FirstColorIndex() + kEdgeChannel;
    const int first = tile.organization.FirstColorIndex();
    if (!filter.prime(channel))
        return false;
    for (int r = 0; r < tile.bounds.Height(); ++r) {
        if (!filter.loadNextRow(channel) || !filter.filterRow())
            return false;
        for (int c = 0; c < 3; ++c)
            if (!filter.storeRow(r, first + c))
                return false;
        copyAlphaRow(source, tile, r);
        filter.rotate();
        filter.advanceSourceRow();
    }
    return true;
}

int LensDefringe::maximumBorder()
{
    return kernelSizeFor(kSizeMaximum) / 2 + 1;
}

float LensDefringe::radiusForSize(const DefringeSettings& settings, double scale)
{
    return radiusForScale(settings.size(), scale);
}

bool LensDefringe::isActiveAt(const DefringeSettings& settings, double scale)
{
    return setRadiusAndSaturation(settings.size(), settings.saturation(), scale) && settings.isEnabled();
}

bool LensDefringe::configureFromSettingsAt(const DefringeSettings& settings, double scale)
{
    const bool active = isActiveAt(settings, scale);
    if (active)
        configureFromSettings(settings);
    return active;
}

IntRect LensDefringe::inputRegionFor(const IntRect& outputRect, const DefringeSettings& settings, int& width,
                                     int& height)
{
    configureFromSettingsAt(settings, 1.0);
    const IntRect rect = outputRect.Expanded(border(), border());
    width = rect.Width();
    height = rect.Height();
    return rect;
}

float LensDefringe::sensitivity() const
{
    const float u = 1.0f
        - (edgeThreshold_ - kThresholdAtFullSensitivity) / (kThresholdAtZeroSensitivity - kThresholdAtFullSensitivity);
    return u * (kSensitivityMaximum - kSensitivityMinimum) + kSensitivityMinimum;
}

void LensDefringe::addColorRangeRecord(const LCHpod& range)
{
    addColorRangePoints(range.lum, range.sat, range.hue);
}

void LensDefringe::addColorRanges(const std::vector<LCHpod>& ranges)
{
    for (const LCHpod& range : ranges)
        addColorRangeRecord(range);
}
