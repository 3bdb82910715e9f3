#include "platform/dng/DngRender.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/dng/DngCameraProfile.h"
#include "platform/dng/DngCurves.h"
#include "platform/dng/DngError.h"
#include "platform/dng/DngFileReader.h"
#include "platform/dng/DngOpcodes.h"
#include "platform/dng/DngProPhotoSpace.h"

namespace platform {
namespace dng {

namespace {

DngRect intersect(const DngRect& a, const DngRect& b)
{
    return DngRect{std::max(a.top, b.top), std::max(a.left, b.left), std::min(a.bottom, b.bottom),
                   std::min(a.right, b.right)};
}

float* rowOf(DngImage& image, int32_t row)
{
    const DngRect& b = image.bounds();
    return reinterpret_cast<float*>(image.data()) + size_t(row - b.top) * size_t(b.width()) * image.planes();
}

const float* rowOf(const DngImage& image, int32_t row)
{
    return rowOf(const_cast<DngImage&>(image), row);
}

// Step 1: samples on 0..1 of their range, finite.
DngImage toFloat(const DngImage& stage1)
{
    DngImage out(stage1.bounds(), stage1.planes(), kDngPixelTypeFloat);
    const size_t n = size_t(stage1.bounds().width()) * size_t(stage1.bounds().height()) * stage1.planes();
    float* d = reinterpret_cast<float*>(out.data());
    switch (stage1.pixelType()) {
    case kDngPixelTypeByte:
        for (size_t i = 0; i < n; ++i)
            d[i] = float(stage1.data()[i]) * (1.0f / 255.0f);
        break;
    case kDngPixelTypeShort: {
        const auto* s = reinterpret_cast<const uint16_t*>(stage1.data());
        for (size_t i = 0; i < n; ++i)
            d[i] = float(s[i]) * (1.0f / 65535.0f);
        break;
    }
    case kDngPixelTypeFloat: {
        const auto* s = reinterpret_cast<const float*>(stage1.data());
        for (size_t i = 0; i < n; ++i)
            d[i] = std::isnan(s[i]) ? 0.0f : std::min(std::max(s[i], -FLT_MAX), FLT_MAX);
        break;
    }
    default: throwDngError(kDngErrorBadFormat);
    }
    return out;
}

// Runs f(first, last) over the rows [begin, end) in bands on the machine's cores. Each band
// writes only its own rows and f throws nothing, so the result is the same for any split.
template <typename F> void forRowBands(int32_t begin, int32_t end, const F& f)
{
    const int32_t rows = end - begin;
    const int32_t bands
        = int32_t(std::min<int64_t>(std::max(1u, std::thread::hardware_concurrency()), std::max(1, rows / 16)));
    std::vector<std::thread> threads;
    int32_t b = 0;
    auto bandStart = [&](int32_t k) { return begin + int32_t(int64_t(rows) * k / bands); };
    try {
        for (; b + 1 < bands; ++b)
            threads.emplace_back(f, bandStart(b), bandStart(b + 1));
    } catch (const std::system_error&) {
        // No thread to be had: the bands not started run here.
    }
    f(bandStart(b), end);
    for (std::thread& t : threads)
        t.join();
}

// Step 3 over samples of type T; a raw value is the sample times mul (the range, for samples
// that OpcodeList1 left on 0..1). The result's bounds start at the active area's top-left:
// (0, 0) unless OpcodeList1 trimmed the image.
template <typename T>
DngImage linearise(const DngImage& s1, const DngLinearizationInfo& lin, double mul, bool floatData)
{
    const DngRect& aa = lin.activeArea;
    const DngRect area = intersect(aa, s1.bounds());
    if (area.isEmpty())
        throwDngError(kDngErrorBadFormat);
    const uint32_t planes = s1.planes();
    double scale[4] = {};
    for (uint32_t p = 0; p < planes; ++p) {
        const double span = lin.whiteLevel[p] - lin.maxBlackLevel(p);
        // A white at or below the black leaves no range to scale into.
        if (!(span > 0.0) || !std::isfinite(span))
            throwDngError(kDngErrorBadFormat);
        scale[p] = 1.0 / span;
    }
    // The format applies no table to float data.
    static const std::vector<uint16_t> none;
    const std::vector<uint16_t>& table = floatData ? none : lin.linearizationTable;
    const double hi = floatData ? double(DngRenderer::kMaxLinearValue) : 1.0;
    const uint32_t repeatCols = lin.blackLevelRepeatCols();
    DngImage out(DngRect{area.top - aa.top, area.left - aa.left, area.bottom - aa.top, area.right - aa.left}, planes,
                 kDngPixelTypeFloat);
    const T* base = reinterpret_cast<const T*>(s1.data());
    const size_t srcRow = size_t(s1.bounds().width()) * planes;
    forRowBands(area.top, area.bottom, [&](int32_t first, int32_t last) {
        std::vector<double> rowBlack(size_t(repeatCols) * planes);
        for (int32_t row = first; row < last; ++row) {
            const uint32_t r = uint32_t(row - aa.top);
            const double deltaV = r < lin.blackDeltaV.size() ? lin.blackDeltaV[r] : 0.0;
            for (uint32_t c = 0; c < repeatCols; ++c)
                for (uint32_t p = 0; p < planes; ++p)
                    rowBlack[size_t(c) * planes + p] = lin.blackLevel(r, c, p) + deltaV;
            const T* src
                = base + size_t(row - s1.bounds().top) * srcRow + size_t(area.left - s1.bounds().left) * planes;
            float* dst = rowOf(out, row - aa.top);
            uint32_t phase = uint32_t(area.left - aa.left) % repeatCols;
            for (int32_t col = area.left; col < area.right; ++col) {
                const uint32_t c = uint32_t(col - aa.left);
                const double deltaH = c < lin.blackDeltaH.size() ? lin.blackDeltaH[c] : 0.0;
                const double* black = rowBlack.data() + size_t(phase) * planes;
                for (uint32_t p = 0; p < planes; ++p) {
                    double raw = double(*src++) * mul;
                    if (!table.empty()) {
                        const double i = std::min(std::max(std::floor(raw + 0.5), 0.0), double(table.size() - 1));
                        raw = table[size_t(i)];
                    }
                    // NaN fails both tests and becomes 0; infinities end at the limits.
                    const double v = (raw - (black[p] + deltaH)) * scale[p];
                    *dst++ = float(v > 0.0 ? (v < hi ? v : hi) : 0.0);
                }
                if (++phase == repeatCols)
                    phase = 0;
            }
        }
    });
    return out;
}

DngImage lineariseAny(const DngImage& s1, const DngLinearizationInfo& lin, double mul, bool floatData)
{
    switch (s1.pixelType()) {
    case kDngPixelTypeByte: return linearise<uint8_t>(s1, lin, mul, floatData);
    case kDngPixelTypeShort: return linearise<uint16_t>(s1, lin, mul, floatData);
    case kDngPixelTypeFloat: return linearise<float>(s1, lin, mul, floatData);
    default: throwDngError(kDngErrorBadFormat);
    }
}

// Step 5 for mosaic data.
class PlaneFill
{
public:
    PlaneFill(const std::vector<std::vector<int32_t>>& pattern, uint32_t planes)
        : rows_(int32_t(pattern.size())), cols_(int32_t(pattern.front().size())), planes_(planes), pattern_(pattern)
    {
        offsets_.resize(size_t(rows_) * size_t(cols_) * planes);
        for (int32_t r = 0; r < rows_; ++r)
            for (int32_t c = 0; c < cols_; ++c)
                for (uint32_t p = 0; p < planes; ++p) {
                    auto& list = offsets_[index(r, c, p)];
                    for (int32_t k = 0; k <= 8 && list.empty(); ++k)
                        for (int32_t dy = -k; dy <= k; ++dy)
                            for (int32_t dx = -k; dx <= k; ++dx)
                                if (colourAt(r + dy, c + dx) == int32_t(p))
                                    list.emplace_back(dy, dx);
                }
    }

    DngImage fill(const DngImage& cfa) const
    {
        const DngRect& b = cfa.bounds();
        DngImage out(b, planes_, kDngPixelTypeFloat);
        const float* src = reinterpret_cast<const float*>(cfa.data());
        float* dst = reinterpret_cast<float*>(out.data());
        auto inside = [](int32_t v, int32_t size, int32_t period) {
            while (v < 0)
                v += period;
            while (v >= size)
                v -= period;
            return std::min(std::max(v, 0), size - 1);
        };
        forRowBands(0, b.height(), [&](int32_t first, int32_t last) { fillRows(src, dst, b, first, last, inside); });
        return out;
    }

private:
    template <typename Inside>
    void fillRows(const float* src, float* dst, const DngRect& b, int32_t first, int32_t last,
                  const Inside& inside) const
    {
        const int32_t w = b.width(), h = b.height();
        for (int32_t y = first; y < last; ++y) {
            // Pattern phases are counted from the active area's top-left, which is (0, 0)
            // unless the image was trimmed.
            const int32_t pr = mod(y + b.top, rows_);
            for (int32_t x = 0; x < w; ++x) {
                const int32_t pc = mod(x + b.left, cols_);
                for (uint32_t p = 0; p < planes_; ++p) {
                    const auto& list = offsets_[index(pr, pc, p)];
                    float sum = 0.0f;
                    for (const auto& o : list)
                        sum += src[size_t(inside(y + o.first, h, rows_)) * size_t(w)
                                   + size_t(inside(x + o.second, w, cols_))];
                    dst[(size_t(y) * size_t(w) + size_t(x)) * planes_ + p]
                        = list.empty() ? 0.0f : sum / float(list.size());
                }
            }
        }
    }

    static int32_t mod(int32_t v, int32_t m) { return ((v % m) + m) % m; }
    int32_t colourAt(int32_t r, int32_t c) const { return pattern_[size_t(mod(r, rows_))][size_t(mod(c, cols_))]; }
    size_t index(int32_t r, int32_t c, uint32_t p) const
    {
        return (size_t(r) * size_t(cols_) + size_t(c)) * planes_ + p;
    }

    int32_t rows_, cols_;
    uint32_t planes_;
    std::vector<std::vector<int32_t>> pattern_;
    std::vector<std::vector<std::pair<int32_t, int32_t>>> offsets_;
};

// Step 7.
DngImage cropAndScale(DngImage&& stage3, const DngFileInfo& info)
{
    const DngRect crop = intersect(info.defaultCropArea(), stage3.bounds());
    if (crop.isEmpty())
        throwDngError(kDngErrorBadFormat);
    const uint32_t planes = stage3.planes();
    const int32_t w = int32_t(std::max(1.0, std::floor(crop.width() * info.defaultScale[0] + 0.5)));
    const int32_t h = int32_t(std::max(1.0, std::floor(crop.height() * info.defaultScale[1] + 0.5)));
    if (w == crop.width() && h == crop.height() && crop == stage3.bounds() && crop.top == 0 && crop.left == 0)
        return std::move(stage3);
    DngImage out(DngRect{0, 0, h, w}, planes, kDngPixelTypeFloat);
    if (w == crop.width() && h == crop.height()) {
        for (int32_t y = 0; y < h; ++y)
            std::memcpy(rowOf(out, y), rowOf(stage3, crop.top + y) + size_t(crop.left - stage3.bounds().left) * planes,
                        size_t(w) * planes * sizeof(float));
        return out;
    }
    const double sx = double(crop.width()) / w, sy = double(crop.height()) / h;
    for (int32_t y = 0; y < h; ++y) {
        const double fy = std::min(std::max((y + 0.5) * sy - 0.5, 0.0), double(crop.height() - 1));
        const int32_t y0 = int32_t(fy), y1 = std::min(y0 + 1, crop.height() - 1);
        const float ay = float(fy - y0);
        const float* r0 = rowOf(stage3, crop.top + y0) + size_t(crop.left - stage3.bounds().left) * planes;
        const float* r1 = rowOf(stage3, crop.top + y1) + size_t(crop.left - stage3.bounds().left) * planes;
        float* d = rowOf(out, y);
        for (int32_t x = 0; x < w; ++x) {
            const double fx = std::min(std::max((x + 0.5) * sx - 0.5, 0.0), double(crop.width() - 1));
            const int32_t x0 = int32_t(fx), x1 = std::min(x0 + 1, crop.width() - 1);
            const float ax = float(fx - x0);
            for (uint32_t p = 0; p < planes; ++p) {
                const float top = r0[size_t(x0) * planes + p] * (1 - ax) + r0[size_t(x1) * planes + p] * ax;
                const float bottom = r1[size_t(x0) * planes + p] * (1 - ax) + r1[size_t(x1) * planes + p] * ax;
                *d++ = top * (1 - ay) + bottom * ay;
            }
        }
    }
    return out;
}

const DngCameraProfile* defaultProfile(const DngNegative& negative)
{
    return negative.profileByName(std::string());
}

// The as-shot white: the neutral's white, else the recorded xy, else D50.
DngXY asShotWhite(const DngNegative& negative, const DngColorConversion& colour)
{
    if (negative.colorChannels() > 1) {
        if (negative.hasAsShotNeutral())
            return colour.neutralToXY(negative.asShotNeutral());
        if (negative.asShotWhiteXY().x > 0.0 && negative.asShotWhiteXY().y > 0.0)
            return negative.asShotWhiteXY();
    }
    return kD50xy;
}

bool finite(const DngMatrix& m)
{
    for (int r = 0; r < m.rows(); ++r)
        for (int c = 0; c < m.cols(); ++c)
            if (!std::isfinite(m(r, c)))
                return false;
    return true;
}

uint16_t to16(float v)
{
    return v > 0.0f ? (v < 1.0f ? uint16_t(std::floor(v * 65535.0f + 0.5f)) : 65535) : 0;
}

} // namespace

DngRenderer::DngRenderer(const DngFileInfo& info, const DngImage& stage1)
    : colour_(info.negative, defaultProfile(info.negative))
{
    const DngNegative& negative = info.negative;
    const uint32_t channels = negative.colorChannels();
    if (stage1.isEmpty() || channels < 1 || channels > 4)
        throwDngError(kDngErrorBadFormat);
    const bool floatData = stage1.pixelType() == kDngPixelTypeFloat;
    const double range = stage1.pixelRange();

    DngOpcodeContext context;
    context.sampleRange = range;
    DngImage image;
    if (info.opcodeLists[0].isEmpty()) {
        // Stored samples are raw values already.
        image = lineariseAny(stage1, info.linearization, 1.0, floatData);
    } else {
        image = toFloat(stage1);
        applyDngOpcodeList(info.opcodeLists[0], image, context);
        image = lineariseAny(image, info.linearization, range, floatData);
    }
    context.sampleRange = 1.0;
    applyDngOpcodeList(info.opcodeLists[1], image, context);
    if (info.mosaic.present) {
        const auto pattern = info.mosaic.planePattern();
        if (pattern.empty() || image.planes() != 1)
            throwDngError(kDngErrorBadFormat);
        image = PlaneFill(pattern, uint32_t(info.mosaic.planeColors.size())).fill(image);
    }
    applyDngOpcodeList(info.opcodeLists[2], image, context);
    if (image.planes() != channels)
        throwDngError(kDngErrorBadFormat);
    final_ = cropAndScale(std::move(image), info);
    image = DngImage();
    planes_ = channels;

    // Colour: camera to PCS at the as-shot white, then to linear ProPhoto.
    const DngCameraProfile* profile = defaultProfile(negative);
    const DngXY white = asShotWhite(negative, colour_);
    colour_.setWhiteXY(white);
    const DngMatrix toRgb = DngProPhotoSpace::fromPCS() * colour_.cameraToPCS();
    if (!finite(toRgb) || toRgb.cols() != int(channels))
        throwDngError(kDngErrorBadFormat);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < int(channels); ++c)
            toRgb_[r][c] = float(toRgb(r, c));
    const DngVector& cw = colour_.cameraWhite();
    for (int c = 0; c < int(channels) && c < cw.count(); ++c)
        cameraWhite_[c] = float(cw[c]);

    // Exposure and tone.
    const DngRenderDefaults defaults = dngRenderDefaults(negative);
    const double gain = negative.stage3Gain() > 0.0 ? negative.stage3Gain() : 1.0;
    exposure_ = defaults.exposure + negative.totalBaselineExposure(profile) - std::log2(gain);
    if (!std::isfinite(exposure_))
        throwDngError(kDngErrorBadFormat);
    const double rampWhite = 1.0 / std::pow(2.0, std::max(0.0, exposure_));
    const double rampBlack = defaults.shadows * negative.shadowScale() * gain * 0.001;
    ramp_.initialize(DngExposureRamp(rampWhite, rampBlack, rampBlack));

    std::unique_ptr<DngSplineSolver> spline;
    const Dng1dFunction& curve = chooseToneCurve(profile, false, spline);
    const DngExposureTone darken(std::min(0.0, exposure_));
    tone_.initialize(Dng1dConcatenation(darken, curve));
    gamma_.initialize(DngGammaEncode18::instance());

    if (profile) {
        hueSatMap_ = profile->hueSatMapForWhite(white);
        if (hueSatMap_.isValid())
            hueSat_
                = std::make_unique<DngHueSatMapApplier>(hueSatMap_, makeEncodingTables(profile->hueSatMapEncoding()));
        lookTable_ = profile->lookTable();
        if (lookTable_.isValid())
            look_ = std::make_unique<DngHueSatMapApplier>(lookTable_, makeEncodingTables(profile->lookTableEncoding()));
    }
}

void DngRenderer::colourStep(const float* camera, float rgb[3]) const
{
    float c[4] = {};
    for (uint32_t j = 0; j < planes_; ++j) {
        const float v = camera[j];
        c[j] = v > 0.0f ? (v < cameraWhite_[j] ? v : cameraWhite_[j]) : 0.0f;
    }
    for (int i = 0; i < 3; ++i) {
        float s = 0.0f;
        for (uint32_t j = 0; j < planes_; ++j)
            s += toRgb_[i][j] * c[j];
        rgb[i] = s;
    }
}

void DngRenderer::renderArea(const DngRect& area, uint16_t* out, ptrdiff_t rowStep) const
{
    const DngRect a = intersect(area, final_.bounds());
    if (a.isEmpty())
        return;
    for (int32_t row = a.top; row < a.bottom; ++row) {
        const float* src = rowOf(final_, row) + size_t(a.left) * planes_;
        uint16_t* dst = out + ptrdiff_t(row - area.top) * rowStep + ptrdiff_t(a.left - area.left) * 3;
        for (int32_t col = a.left; col < a.right; ++col, src += planes_, dst += 3) {
            float rgb[3];
            colourStep(src, rgb);
            float r = ramp_.lookupClamped(rgb[0]), g = ramp_.lookupClamped(rgb[1]), b = ramp_.lookupClamped(rgb[2]);
            if (hueSat_)
                hueSat_->apply(r, g, b, r, g, b);
            if (look_)
                look_->apply(r, g, b, r, g, b);
            applyRgbTone(tone_, r, g, b, r, g, b);
            dst[0] = to16(gamma_.lookupClamped(r));
            dst[1] = to16(gamma_.lookupClamped(g));
            dst[2] = to16(gamma_.lookupClamped(b));
        }
    }
}

uint64_t DngRenderer::bytesNeeded(const DngFileInfo& info)
{
    // In double precision: a default scale of up to 1000 on a large crop would wrap 64 bits.
    const double raw = double(info.raw.width) * info.raw.height * info.raw.samplesPerPixel;
    const double active = double(info.linearization.activeArea.width()) * info.linearization.activeArea.height();
    const double planes = info.mosaic.present ? double(info.mosaic.planeColors.size()) : info.raw.samplesPerPixel;
    const DngRect crop = info.defaultCropArea();
    const double final = std::max(1.0, std::floor(crop.width() * info.defaultScale[0] + 0.5))
        * std::max(1.0, std::floor(crop.height() * info.defaultScale[1] + 0.5));
    // The stored stage 1 and its float copy, stage 2 beside stage 3 during the fill, the
    // scaled planes and the 16-bit result.
    const double bytes = raw * 4 + raw * 4 + active * info.raw.samplesPerPixel * 4 + active * planes * 4
        + final * planes * 4 + final * 6;
    return bytes < 1.8e19 ? uint64_t(bytes) : UINT64_MAX;
}

DngImage readUncompressedStage1(const uint8_t* data, size_t size, bool bigEndian, const DngRawIfd& ifd)
{
    const bool isFloat = ifd.sampleFormat == 3;
    const uint32_t bits = ifd.bitsPerSample;
    if (ifd.compression != kDngCompressionNone || ifd.planarConfiguration != 1 || ifd.offsets.empty()
        || ifd.offsets.size() != ifd.byteCounts.size()
        || uint64_t(ifd.tilesAcross()) * ifd.tilesDown() != ifd.offsets.size()
        || (isFloat ? bits != 32 : (bits != 8 && bits != 16)))
        throwDngError(kDngErrorBadFormat);
    const uint32_t spp = ifd.samplesPerPixel;
    const uint32_t bytes = bits / 8;
    DngImage image(DngRect{0, 0, int32_t(ifd.height), int32_t(ifd.width)}, spp,
                   isFloat         ? kDngPixelTypeFloat
                       : bits == 8 ? kDngPixelTypeByte
                                   : kDngPixelTypeShort);
    const size_t rowBytes = size_t(ifd.tileWidth) * spp * bytes;
    const uint32_t across = ifd.tilesAcross();
    for (size_t t = 0; t < ifd.offsets.size(); ++t) {
        const uint32_t tx = uint32_t(t % across), ty = uint32_t(t / across);
        const uint64_t x0 = uint64_t(tx) * ifd.tileWidth, y0 = uint64_t(ty) * ifd.tileLength;
        const uint32_t rows = uint32_t(std::min<uint64_t>(ifd.tileLength, ifd.height - y0));
        const size_t columns = size_t(std::min<uint64_t>(ifd.tileWidth, ifd.width - x0));
        // A strip may end at the image's last row; a tile always holds its full size, of
        // which only the rows inside the image are read.
        if (ifd.offsets[t] > size || ifd.byteCounts[t] > size - ifd.offsets[t]
            || uint64_t(rows) * rowBytes > ifd.byteCounts[t])
            throwDngError(kDngErrorBadFormat);
        const uint8_t* piece = data + ifd.offsets[t];
        for (uint32_t y = 0; y < rows; ++y) {
            const uint8_t* src = piece + size_t(y) * rowBytes;
            uint8_t* dst = image.data() + ((size_t(y0 + y) * ifd.width + size_t(x0)) * spp) * bytes;
            if (!bigEndian) {
                std::memcpy(dst, src, columns * spp * bytes);
                continue;
            }
            for (size_t s = 0; s < columns * spp; ++s, src += bytes, dst += bytes)
                for (uint32_t k = 0; k < bytes; ++k)
                    dst[k] = src[bytes - 1 - k];
        }
    }
    return image;
}

} // namespace dng
} // namespace platform
