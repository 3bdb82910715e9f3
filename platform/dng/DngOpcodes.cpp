#include "platform/dng/DngOpcodes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/dng/DngError.h"
#include "platform/dng/DngImage.h"
#include "platform/dng/DngLinearization.h"

namespace platform {
namespace dng {

namespace {

// Reads big-endian values from an opcode's parameters, never past its bytes.
class ParamReader
{
public:
    ParamReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool has(size_t bytes) const { return bytes <= size_ - at_; }
    bool atEnd() const { return at_ == size_; }
    size_t left() const { return size_ - at_; }
    uint32_t u32()
    {
        if (!has(4)) {
            ok_ = false;
            return 0;
        }
        const uint8_t* p = data_ + at_;
        at_ += 4;
        return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
    }
    uint16_t u16()
    {
        if (!has(2)) {
            ok_ = false;
            return 0;
        }
        const uint8_t* p = data_ + at_;
        at_ += 2;
        return uint16_t((p[0] << 8) | p[1]);
    }
    double f64()
    {
        const uint64_t hi = u32(), lo = u32();
        const uint64_t bits = (hi << 32) | lo;
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }
    float f32()
    {
        const uint32_t bits = u32();
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }
    bool ok() const { return ok_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
    bool ok_ = true;
};

constexpr uint32_t kMaxPitch = 65536;

bool readAreaSpec(ParamReader& r, DngAreaSpec& s)
{
    s.area.top = int32_t(r.u32());
    s.area.left = int32_t(r.u32());
    s.area.bottom = int32_t(r.u32());
    s.area.right = int32_t(r.u32());
    s.plane = r.u32();
    s.planes = r.u32();
    s.rowPitch = r.u32();
    s.colPitch = r.u32();
    // Negative corners or pitches past any image size would make the row and column steps
    // overflow; no file needs them.
    return r.ok() && !s.area.isEmpty() && s.area.top >= 0 && s.area.left >= 0 && s.plane < 4 && s.planes >= 1
        && s.rowPitch >= 1 && s.colPitch >= 1 && s.rowPitch <= kMaxPitch && s.colPitch <= kMaxPitch;
}

bool allFinite(const std::vector<double>& v)
{
    return std::all_of(v.begin(), v.end(), [](double d) { return std::isfinite(d); });
}

// Steps of pitch from first up to (not including) end.
uint32_t pitchSteps(int32_t first, int32_t end, uint32_t pitch)
{
    return end > first ? uint32_t((uint64_t(end - first) + pitch - 1) / pitch) : 0;
}

std::shared_ptr<const DngOpcode> parse(uint32_t id, uint32_t flags, ParamReader& r)
{
    auto op = std::make_shared<DngOpcodeWithParams>(id, flags);
    switch (id) {
    case kDngOpcodeWarpFisheye: {
        op->warpPlanes = r.u32();
        if (op->warpPlanes < 1 || op->warpPlanes > 4 || !r.has(size_t(op->warpPlanes) * 32 + 16))
            return nullptr;
        for (uint32_t p = 0; p < op->warpPlanes; ++p)
            for (double& k : op->fisheye[p])
                if (!std::isfinite(k = r.f64()))
                    return nullptr;
        op->values = {r.f64(), r.f64()};
        if (!allFinite(op->values))
            return nullptr;
        break;
    }
    case kDngOpcodeFixVignetteRadial:
        for (int i = 0; i < 7; ++i)
            op->values.push_back(r.f64());
        if (!allFinite(op->values))
            return nullptr;
        break;
    case kDngOpcodeFixBadPixelsConstant:
        op->badConstant = r.u32();
        op->bayerPhase = r.u32();
        break;
    case kDngOpcodeFixBadPixelsList: {
        op->bayerPhase = r.u32();
        const uint32_t points = r.u32(), rects = r.u32();
        if (!r.has(uint64_t(points) * 8 + uint64_t(rects) * 16))
            return nullptr;
        for (uint32_t i = 0; i < points; ++i) {
            const int32_t row = int32_t(r.u32());
            op->badPoints.emplace_back(row, int32_t(r.u32()));
        }
        for (uint32_t i = 0; i < rects; ++i) {
            DngRect rect;
            rect.top = int32_t(r.u32());
            rect.left = int32_t(r.u32());
            rect.bottom = int32_t(r.u32());
            rect.right = int32_t(r.u32());
            op->badRects.push_back(rect);
        }
        break;
    }
    case kDngOpcodeTrimBounds:
        op->trim.top = int32_t(r.u32());
        op->trim.left = int32_t(r.u32());
        op->trim.bottom = int32_t(r.u32());
        op->trim.right = int32_t(r.u32());
        if (op->trim.isEmpty())
            return nullptr;
        break;
    case kDngOpcodeMapTable: {
        if (!readAreaSpec(r, op->spec))
            return nullptr;
        const uint32_t n = r.u32();
        if (n < 1 || n > 65536 || !r.has(size_t(n) * 2))
            return nullptr;
        for (uint32_t i = 0; i < n; ++i)
            op->table.push_back(r.u16());
        break;
    }
    case kDngOpcodeMapPolynomial: {
        if (!readAreaSpec(r, op->spec))
            return nullptr;
        const uint32_t degree = r.u32();
        if (degree > 8 || !r.has(size_t(degree + 1) * 8))
            return nullptr;
        for (uint32_t i = 0; i <= degree; ++i)
            op->values.push_back(r.f64());
        if (!allFinite(op->values))
            return nullptr;
        break;
    }
    case kDngOpcodeGainMap: {
        if (!readAreaSpec(r, op->spec))
            return nullptr;
        op->mapPointsV = r.u32();
        op->mapPointsH = r.u32();
        op->mapSpacingV = r.f64();
        op->mapSpacingH = r.f64();
        op->mapOriginV = r.f64();
        op->mapOriginH = r.f64();
        op->mapPlanes = r.u32();
        // Each count is bounded first so that their product cannot wrap.
        if (op->mapPointsV > kMaxPitch || op->mapPointsH > kMaxPitch)
            return nullptr;
        const uint64_t count = uint64_t(op->mapPointsV) * op->mapPointsH * op->mapPlanes;
        if (!r.ok() || count == 0 || op->mapPlanes > 4 || !r.has(count * 4))
            return nullptr;
        if (!std::isfinite(op->mapSpacingV) || !std::isfinite(op->mapSpacingH) || !std::isfinite(op->mapOriginV)
            || !std::isfinite(op->mapOriginH) || (op->mapPointsV > 1 && !(op->mapSpacingV > 0.0))
            || (op->mapPointsH > 1 && !(op->mapSpacingH > 0.0)))
            return nullptr;
        op->gains.resize(size_t(count));
        for (float& g : op->gains)
            if (!std::isfinite(g = r.f32()))
                return nullptr;
        break;
    }
    case kDngOpcodeDeltaPerRow:
    case kDngOpcodeDeltaPerColumn:
    case kDngOpcodeScalePerRow:
    case kDngOpcodeScalePerColumn: {
        if (!readAreaSpec(r, op->spec))
            return nullptr;
        const bool rows = id == kDngOpcodeDeltaPerRow || id == kDngOpcodeScalePerRow;
        const uint32_t n = r.u32();
        const uint32_t expected = rows ? pitchSteps(op->spec.area.top, op->spec.area.bottom, op->spec.rowPitch)
                                       : pitchSteps(op->spec.area.left, op->spec.area.right, op->spec.colPitch);
        if (n != expected || !r.has(size_t(n) * 4))
            return nullptr;
        for (uint32_t i = 0; i < n; ++i)
            op->values.push_back(r.f32());
        if (!allFinite(op->values))
            return nullptr;
        break;
    }
    default: return nullptr;
    }
    return r.ok() ? op : nullptr;
}

inline float pin01(float v)
{
    // NaN pins to 0: nothing non-finite travels on.
    return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
}

float* samplePtr(DngImage& image, int32_t row, int32_t col, uint32_t plane)
{
    const DngRect& b = image.bounds();
    return reinterpret_cast<float*>(image.data())
        + (size_t(row - b.top) * size_t(b.width()) + size_t(col - b.left)) * image.planes() + plane;
}

DngRect intersect(const DngRect& a, const DngRect& b)
{
    DngRect r{std::max(a.top, b.top), std::max(a.left, b.left), std::min(a.bottom, b.bottom),
              std::min(a.right, b.right)};
    return r;
}

// Calls f(row, col, plane, rowIndex, colIndex, sample) over the opcode's area inside the
// image; rowIndex and colIndex count pitch steps from the area's top and left.
template <typename F> void forArea(DngImage& image, const DngAreaSpec& s, F f)
{
    const DngRect a = intersect(s.area, image.bounds());
    if (a.isEmpty())
        return;
    const uint32_t lastPlane = std::min<uint32_t>(s.plane + s.planes, image.planes());
    // First pitch-aligned row and column inside the image.
    const int32_t firstRow = s.area.top + int32_t(pitchSteps(s.area.top, a.top, s.rowPitch) * s.rowPitch);
    const int32_t firstCol = s.area.left + int32_t(pitchSteps(s.area.left, a.left, s.colPitch) * s.colPitch);
    for (int32_t row = firstRow; row < a.bottom; row += int32_t(s.rowPitch))
        for (int32_t col = firstCol; col < a.right; col += int32_t(s.colPitch))
            for (uint32_t p = s.plane; p < lastPlane; ++p)
                f(row, col, p, uint32_t(row - s.area.top) / s.rowPitch, uint32_t(col - s.area.left) / s.colPitch,
                  *samplePtr(image, row, col, p));
}

void applyGainMap(const DngOpcodeWithParams& op, DngImage& image)
{
    const DngRect& b = image.bounds();
    const double h = b.height(), w = b.width();
    const uint32_t pv = op.mapPointsV, ph = op.mapPointsH, planes = op.mapPlanes;
    auto gainAt
        = [&](uint32_t i, uint32_t j, uint32_t p) { return double(op.gains[(size_t(i) * ph + j) * planes + p]); };
    forArea(image, op.spec, [&](int32_t row, int32_t col, uint32_t plane, uint32_t, uint32_t, float& v) {
        const uint32_t mp = std::min(plane - op.spec.plane, planes - 1);
        // Map coordinates of the pixel's centre, clamped to the map's edges.
        const double y = pv > 1 ? ((row - b.top + 0.5) / h - op.mapOriginV) / op.mapSpacingV : 0.0;
        const double x = ph > 1 ? ((col - b.left + 0.5) / w - op.mapOriginH) / op.mapSpacingH : 0.0;
        const double yc = std::min(std::max(y, 0.0), double(pv - 1));
        const double xc = std::min(std::max(x, 0.0), double(ph - 1));
        const uint32_t i0 = std::min(uint32_t(yc), pv - 1), j0 = std::min(uint32_t(xc), ph - 1);
        const uint32_t i1 = std::min(i0 + 1, pv - 1), j1 = std::min(j0 + 1, ph - 1);
        const double fy = yc - i0, fx = xc - j0;
        const double top = gainAt(i0, j0, mp) * (1.0 - fx) + gainAt(i0, j1, mp) * fx;
        const double bottom = gainAt(i1, j0, mp) * (1.0 - fx) + gainAt(i1, j1, mp) * fx;
        v = pin01(float(double(v) * (top * (1.0 - fy) + bottom * fy)));
    });
}

void applyVignette(const DngOpcodeWithParams& op, DngImage& image)
{
    const DngRect& b = image.bounds();
    const double cx = b.left + op.values[5] * b.width(), cy = b.top + op.values[6] * b.height();
    const double dx = std::max(std::abs(b.left - cx), std::abs(b.right - cx));
    const double dy = std::max(std::abs(b.top - cy), std::abs(b.bottom - cy));
    const double m2 = dx * dx + dy * dy;
    if (!(m2 > 0.0))
        return;
    for (int32_t row = b.top; row < b.bottom; ++row)
        for (int32_t col = b.left; col < b.right; ++col) {
            const double ry = row + 0.5 - cy, rx = col + 0.5 - cx;
            const double r2 = (rx * rx + ry * ry) / m2;
            const double gain = 1.0
                + r2
                    * (op.values[0]
                       + r2 * (op.values[1] + r2 * (op.values[2] + r2 * (op.values[3] + r2 * op.values[4]))));
            for (uint32_t p = 0; p < image.planes(); ++p) {
                float& v = *samplePtr(image, row, col, p);
                v = pin01(float(double(v) * gain));
            }
        }
}

// Replaces each marked sample of a one-plane image by the mean of its unmarked neighbours
// two rows or columns away, which have the same colour in every 2 x 2 pattern.
void fixMarked(DngImage& image, const std::vector<uint8_t>& marked)
{
    const DngRect& b = image.bounds();
    const int32_t w = b.width(), h = b.height();
    const DngImage before = image;
    const float* src = reinterpret_cast<const float*>(before.data());
    float* dst = reinterpret_cast<float*>(image.data());
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const size_t i = size_t(y) * size_t(w) + size_t(x);
            if (!marked[i])
                continue;
            double sum = 0.0;
            int n = 0;
            for (const auto& d :
                 {std::make_pair(-2, 0), std::make_pair(2, 0), std::make_pair(0, -2), std::make_pair(0, 2)}) {
                const int32_t yy = y + d.first, xx = x + d.second;
                if (yy < 0 || yy >= h || xx < 0 || xx >= w)
                    continue;
                const size_t j = size_t(yy) * size_t(w) + size_t(xx);
                if (!marked[j]) {
                    sum += src[j];
                    ++n;
                }
            }
            if (n)
                dst[i] = float(sum / n);
        }
}

void applyBadPixels(const DngOpcodeWithParams& op, DngImage& image, const DngOpcodeContext& context)
{
    // Bad-pixel lists describe the sensor's one-plane mosaic.
    if (image.planes() != 1)
        throwDngError(kDngErrorBadFormat);
    const DngRect& b = image.bounds();
    const int32_t w = b.width();
    std::vector<uint8_t> marked(size_t(w) * size_t(b.height()), 0);
    const float* s = reinterpret_cast<const float*>(image.data());
    if (op.id() == kDngOpcodeFixBadPixelsConstant) {
        for (size_t i = 0; i < marked.size(); ++i)
            marked[i] = std::floor(double(s[i]) * context.sampleRange + 0.5) == double(op.badConstant);
    } else {
        for (const auto& p : op.badPoints)
            if (p.first >= b.top && p.first < b.bottom && p.second >= b.left && p.second < b.right)
                marked[size_t(p.first - b.top) * size_t(w) + size_t(p.second - b.left)] = 1;
        for (const DngRect& r : op.badRects) {
            const DngRect a = intersect(r, b);
            for (int32_t y = a.top; y < a.bottom; ++y)
                for (int32_t x = a.left; x < a.right; ++x)
                    marked[size_t(y - b.top) * size_t(w) + size_t(x - b.left)] = 1;
        }
    }
    fixMarked(image, marked);
}

void applyTrim(const DngOpcodeWithParams& op, DngImage& image)
{
    const DngRect keep = intersect(op.trim, image.bounds());
    if (keep.isEmpty())
        throwDngError(kDngErrorBadFormat);
    if (keep == image.bounds())
        return;
    DngImage trimmed(keep, image.planes(), kDngPixelTypeFloat);
    for (int32_t row = keep.top; row < keep.bottom; ++row)
        std::memcpy(samplePtr(trimmed, row, keep.left, 0), samplePtr(image, row, keep.left, 0),
                    size_t(keep.width()) * image.planes() * sizeof(float));
    image = std::move(trimmed);
}

// Bilinear sample of plane p at a position in pixel coordinates (centres at +0.5), clamped
// to the edge pixels.
float sampleBilinear(const DngImage& image, uint32_t p, double x, double y)
{
    const DngRect& b = image.bounds();
    const double fx = std::min(std::max(x - 0.5 - b.left, 0.0), double(b.width() - 1));
    const double fy = std::min(std::max(y - 0.5 - b.top, 0.0), double(b.height() - 1));
    const int32_t x0 = int32_t(fx), y0 = int32_t(fy);
    const int32_t x1 = std::min(x0 + 1, b.width() - 1), y1 = std::min(y0 + 1, b.height() - 1);
    const double ax = fx - x0, ay = fy - y0;
    const float* d = reinterpret_cast<const float*>(image.data());
    auto at = [&](int32_t xx, int32_t yy) {
        return double(d[(size_t(yy) * size_t(b.width()) + size_t(xx)) * image.planes() + p]);
    };
    return float((at(x0, y0) * (1 - ax) + at(x1, y0) * ax) * (1 - ay) + (at(x0, y1) * (1 - ax) + at(x1, y1) * ax) * ay);
}

void applyFisheye(const DngOpcodeWithParams& op, DngImage& image)
{
    const DngRect& b = image.bounds();
    const double cx = b.left + op.values[0] * b.width(), cy = b.top + op.values[1] * b.height();
    const double dx = std::max(std::abs(b.left - cx), std::abs(b.right - cx));
    const double dy = std::max(std::abs(b.top - cy), std::abs(b.bottom - cy));
    const double m = std::sqrt(dx * dx + dy * dy);
    if (!(m > 0.0))
        return;
    const DngImage source = image;
    for (int32_t row = b.top; row < b.bottom; ++row)
        for (int32_t col = b.left; col < b.right; ++col)
            for (uint32_t p = 0; p < image.planes(); ++p) {
                const double* k = op.fisheye[std::min(p, op.warpPlanes - 1)];
                const double x = (col + 0.5 - cx) / m, y = (row + 0.5 - cy) / m;
                const double r = std::sqrt(x * x + y * y);
                double sx = col + 0.5, sy = row + 0.5;
                if (r > 0.0) {
                    const double t = std::atan(r), t2 = t * t;
                    const double rs = t * (k[0] + t2 * (k[1] + t2 * (k[2] + t2 * k[3])));
                    sx = cx + m * x * rs / r;
                    sy = cy + m * y * rs / r;
                }
                *samplePtr(image, row, col, p) = sampleBilinear(source, p, sx, sy);
            }
}

void applyRectilinear(const DngOpcodeWarpRectilinear& op, DngImage& image)
{
    DngImage destination(image.bounds(), image.planes(), kDngPixelTypeFloat);
    DngWarpFilter filter(image.view(), destination.view(), op.params());
    filter.processArea(image.bounds());
    image = std::move(destination);
}

void applyOne(const DngOpcodeWithParams& op, DngImage& image, const DngOpcodeContext& context)
{
    switch (op.id()) {
    case kDngOpcodeWarpFisheye: applyFisheye(op, image); break;
    case kDngOpcodeFixVignetteRadial: applyVignette(op, image); break;
    case kDngOpcodeFixBadPixelsConstant:
    case kDngOpcodeFixBadPixelsList: applyBadPixels(op, image, context); break;
    case kDngOpcodeTrimBounds: applyTrim(op, image); break;
    case kDngOpcodeMapTable: {
        const size_t last = op.table.size() - 1;
        forArea(image, op.spec, [&](int32_t, int32_t, uint32_t, uint32_t, uint32_t, float& v) {
            const float x = pin01(v) * 65535.0f + 0.5f;
            v = float(op.table[std::min(size_t(x), last)]) * (1.0f / 65535.0f);
        });
        break;
    }
    case kDngOpcodeMapPolynomial:
        forArea(image, op.spec, [&](int32_t, int32_t, uint32_t, uint32_t, uint32_t, float& v) {
            double y = 0.0;
            for (size_t i = op.values.size(); i-- > 0;)
                y = y * v + op.values[i];
            v = pin01(float(y));
        });
        break;
    case kDngOpcodeGainMap: applyGainMap(op, image); break;
    case kDngOpcodeDeltaPerRow:
        forArea(image, op.spec, [&](int32_t, int32_t, uint32_t, uint32_t i, uint32_t, float& v) {
            v = pin01(v + float(op.values[i]));
        });
        break;
    case kDngOpcodeDeltaPerColumn:
        forArea(image, op.spec, [&](int32_t, int32_t, uint32_t, uint32_t, uint32_t j, float& v) {
            v = pin01(v + float(op.values[j]));
        });
        break;
    case kDngOpcodeScalePerRow:
        forArea(image, op.spec, [&](int32_t, int32_t, uint32_t, uint32_t i, uint32_t, float& v) {
            v = pin01(v * float(op.values[i]));
        });
        break;
    case kDngOpcodeScalePerColumn:
        forArea(image, op.spec, [&](int32_t, int32_t, uint32_t, uint32_t, uint32_t j, float& v) {
            v = pin01(v * float(op.values[j]));
        });
        break;
    default: throwDngError(kDngErrorProgram);
    }
}

} // namespace

std::shared_ptr<const DngOpcode> parseDngOpcodeParams(uint32_t id, uint32_t flags, const uint8_t* data, size_t size)
{
    if (id < kDngOpcodeWarpFisheye || id > kDngOpcodeScalePerColumn)
        return nullptr;
    ParamReader r(data, size);
    return parse(id, flags, r);
}

void applyDngOpcodeList(const DngOpcodeList& list, DngImage& image, const DngOpcodeContext& context)
{
    if (image.pixelType() != kDngPixelTypeFloat)
        throwDngError(kDngErrorProgram);
    for (size_t i = 0; i < list.count(); ++i) {
        const DngOpcode* op = list.opcode(i);
        if (const auto* warp = dynamic_cast<const DngOpcodeWarpRectilinear*>(op)) {
            applyRectilinear(*warp, image);
            continue;
        }
        if (const auto* known = dynamic_cast<const DngOpcodeWithParams*>(op)) {
            applyOne(*known, image, context);
            continue;
        }
        // Unknown here: the format lets a reader skip an optional opcode only.
        if (!(op->flags() & kDngOpcodeFlagOptional))
            throwDngError(kDngErrorBadFormat);
    }
}

} // namespace dng
} // namespace platform
