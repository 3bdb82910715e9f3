#include "FrameworkLib/mediaitems/LayerMaskGenerator.h"

#include "FrameworkLib/mediaitems/BrushStroke.h"
#include "FrameworkLib/mediaitems/FillMaskSolid.h"
#include "FrameworkLib/mediaitems/LCHzone.h"
#include "FrameworkLib/mediaitems/PlanarRegion.h"
#include "FrameworkLib/mediaitems/StrokeList.h"
#include "kslib/KSTypeDefinitions.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kFull = 32768;
// Brush sizes come from old texts without bounds; no image is a billion pixels across.
constexpr float kLargestRadius = 1e9f;

float falloff(float d, float inner, float outer)
{
    // A dab without a rim (radius 0) is a step: nothing from its outer radius on.
    if (outer <= inner)
        return d >= outer ? 1.0f : 0.0f;
    if (d < inner)
        return 0.0f;
    if (d > outer)
        return 1.0f;
    const float q = (d - inner) / (outer - inner);
    return (3.0f - 2.0f * q) * q * q;
}

float diagonal(const IntRect& image)
{
    const float w = float(image.left - image.right);
    const float h = float(image.top - image.bottom);
    return std::sqrt(w * w + h * h);
}

float weightAt(const KSImageBuffer* weights, int x, int y)
{
    const IntRect& b = weights->bounds;
    if (x < b.left || x >= b.right || y < b.top || y >= b.bottom)
        return 0.0f;
    return *reinterpret_cast<const float*>(weights->PixelAddress(x, y));
}

bool hasWeights(const std::shared_ptr<KSImageBuffer>& weights)
{
    return weights && !weights->bounds.IsEmpty();
}

struct Brush
{
    float radius = 0.0f;
    float featherWidth = 0.0f;
    float amplitude = 0.0f;
};

Brush brushOf(const BrushStroke& stroke, const IntRect& image)
{
    Brush b;
    const float D = diagonal(image);
    b.radius = std::min(std::max(0.0f, float(stroke.size()) * D * 0.5f), kLargestRadius);
    if (!(b.radius == b.radius))
        b.radius = 0.0f;
    b.featherWidth = std::max(0.0f, (float(stroke.feather()) * 0.01f * 0.995f + 0.005f) * b.radius);
    b.amplitude = float(stroke.opacity()) * 0.01f * float(kFull);
    return b;
}

// The dab centre of a point, in double: far-off points must not overflow an int.
bool dabCentre(const QPointF& p, const IntRect& image, double& px, double& py)
{
    px = std::floor(double(float(p.x()) * float(image.Width()) + 0.5f));
    py = std::floor(double(float(p.y()) * float(image.Height()) + 0.5f));
    return std::isfinite(px) && std::isfinite(py);
}

enum class StampMode
{
    Paint,
    Erase,
    PaintWeighted,
    EraseWeighted
};

int composite(StampMode mode, int m, int k, float g)
{
    switch (mode) {
    case StampMode::Paint: return m + ((kFull - m) * k) / kFull;
    case StampMode::Erase: return m + (-k * m) / kFull;
    case StampMode::PaintWeighted: return m + ((int(g * 32768.0) - m) * k) / kFull;
    case StampMode::EraseWeighted: return m + (-m * int(float(k) * g)) / kFull;
    }
    return m;
}

// Stamps the dab centred at (px, py), clipped to the tile.
void stamp(const BrushDab& dab, double px, double py, SingleChannelImage<uint16_t>& tile, StampMode mode,
           const KSImageBuffer* weights)
{
    const IntRect& b = tile.bounds;
    const double t = dab.halfWidth();
    const int x0 = int(std::max(double(b.left), px - t));
    const int x1 = int(std::min(double(b.right - 1), px + t));
    const int y0 = int(std::max(double(b.top), py - t));
    const int y1 = int(std::min(double(b.bottom - 1), py + t));
    const auto cx = int64_t(px);
    const auto cy = int64_t(py);
    for (int y = y0; y <= y1; ++y) {
        uint16_t* row = tile.SamplePtr(b.left, y);
        for (int x = x0; x <= x1; ++x) {
            const int k = dab.sample(int64_t(x) - cx, int64_t(y) - cy);
            uint16_t& m = row[x - b.left];
            const float g = weights ? weightAt(weights, x, y) : 0.0f;
            m = uint16_t(composite(mode, int(m), k, g));
        }
    }
}

void drawStroke(const BrushStroke& stroke, BrushKernelCache& cache, SingleChannelImage<uint16_t>& tile,
                const IntRect& image, AbortTester& abort, const KSImageBuffer* weights)
{
    if (stroke.points().isEmpty())
        return;
    const Brush brush = brushOf(stroke, image);
    abort.CheckAbort();
    if (!cache.dab || !cache.dab->matches(brush.radius, brush.featherWidth, brush.amplitude)) {
        cache.dab.reset();
        if (cache.shared)
            for (const std::shared_ptr<const BrushDab>& d : *cache.shared)
                if (d->matches(brush.radius, brush.featherWidth, brush.amplitude)) {
                    cache.dab = d;
                    break;
                }
        if (!cache.dab)
            cache.dab = std::make_shared<BrushDab>(brush.radius, brush.featherWidth, brush.amplitude);
    }
    const BrushDab& dab = *cache.dab;
    const double t = dab.halfWidth();
    const StampMode mode = stroke.inverted ? (weights ? StampMode::EraseWeighted : StampMode::Erase)
                                           : (weights ? StampMode::PaintWeighted : StampMode::Paint);
    const IntRect& b = tile.bounds;
    for (const QPointF& p : stroke.points()) {
        double px, py;
        if (!dabCentre(p, image, px, py))
            continue;
        if (!(b.left < px + t && px - t < b.right && b.top < py + t && py - t < b.bottom))
            continue;
        abort.CheckAbort();
        stamp(dab, px, py, tile, mode, weights);
    }
}

} // namespace

BrushDab::BrushDab(float radius, float featherWidth, float amplitude)
    : radius_(radius), featherWidth_(featherWidth), amplitude_(amplitude)
{
    halfWidth_ = double(std::ceil(radius + featherWidth));
    inner_ = std::max(radius - featherWidth, 0.0f);
    outer_ = float(std::min(double(radius + featherWidth), 2.0 * halfWidth_));
    const double side = 2.0 * halfWidth_ + 1.0;
    if (side * side * 2.0 <= kTableLimit) {
        const int t = int(halfWidth_);
        const int n = 2 * t + 1;
        table_ = std::make_unique<SingleChannelImage<uint16_t>>(IntRect(0, 0, n, n));
        for (int j = 0; j < n; ++j) {
            uint16_t* row = table_->SamplePtr(0, j);
            for (int i = 0; i < n; ++i)
                row[i] = compute(i - t, j - t);
        }
    }
}

bool BrushDab::matches(float radius, float featherWidth, float amplitude) const
{
    return std::fabs(radius - radius_) < 1e-6f && std::fabs(featherWidth - featherWidth_) < 1e-6f
        && std::fabs(amplitude - amplitude_) < 1e-6f;
}

uint16_t BrushDab::compute(int64_t dx, int64_t dy) const
{
    const float d = std::sqrt(float(dx * dx + dy * dy));
    const float s = falloff(d, inner_, outer_);
    const float v = std::floor((1.0f - s) * amplitude_ + 0.5f);
    return uint16_t(std::clamp(v, 0.0f, 65535.0f));
}

uint16_t BrushDab::sample(int64_t dx, int64_t dy) const
{
    const auto t = int64_t(halfWidth_);
    if (dx < -t || dx > t || dy < -t || dy > t)
        return 0;
    if (table_)
        return table_->SamplePtr(int(dx + t), int(dy + t))[0];
    return compute(dx, dy);
}

namespace LayerMaskGenerator {

bool isGrey(const KSImageBuffer& colour)
{
    const int channels = colour.organization.colorChannels;
    if (channels <= 1 || colour.bounds.IsEmpty() || colour.sampleBytes != 4)
        return true;
    const IntRect& b = colour.bounds;
    for (int y = b.top; y < b.bottom; ++y)
        for (int x = b.left; x < b.right; ++x) {
            const float first = *reinterpret_cast<const float*>(colour.SampleAddress(x, y, 0));
            for (int k = 1; k < channels; ++k)
                if (*reinterpret_cast<const float*>(colour.SampleAddress(x, y, k)) != first)
                    return false;
        }
    return true;
}

std::shared_ptr<KSImageBuffer> colourWeights(const StrokeList& list, const KSImageBuffer& colour, const IntRect& rect,
                                             std::optional<bool> grey)
{
    // The colour range is the set's one pod, under whatever key the tool gave it.
    const std::shared_ptr<const LCHpod> pod = list.colorConstraints().solePod();
    if (!pod)
        return nullptr;
    LCHzone zone(*pod);
    zone.setSensitivity(float(list.colorConstraints().sensitivity()));
    if (!zone.isRestricted())
        return nullptr;
    if (grey ? *grey : isGrey(colour)) {
        zone.hue.setToDefault();
        zone.sat.setToDefault();
        if (!zone.isRestricted())
            return nullptr;
    }
    return zone.computeMask(colour, rect);
}

std::shared_ptr<const BrushDabSet> prepareDabs(const StrokeList& list, const IntRect& image)
{
    auto set = std::make_shared<BrushDabSet>();
    for (const QVariant& item : list.items()) {
        if (StrokeList::itemKind(item) != StrokeList::BrushItem)
            continue;
        const BrushStroke stroke = item.value<BrushStroke>();
        if (stroke.points().isEmpty())
            continue;
        const Brush b = brushOf(stroke, image);
        const bool known = std::any_of(set->begin(), set->end(), [&](const std::shared_ptr<const BrushDab>& d) {
            return d->matches(b.radius, b.featherWidth, b.amplitude);
        });
        if (!known)
            set->push_back(std::make_shared<const BrushDab>(b.radius, b.featherWidth, b.amplitude));
    }
    return set;
}

void generateMask(const StrokeList& list, SingleChannelImage<uint16_t>& tile, const IntRect& image, AbortTester& abort,
                  bool fullRedraw, const KSImageBuffer& colour, const MaskPass* pass)
{
    if (fullRedraw) {
        tile.Fill(uint16_t(list.isUntouched() ? kFull : 0), tile.bounds);
        abort.CheckAbort();
    }
    const std::shared_ptr<KSImageBuffer> weights
        = colourWeights(list, colour, tile.bounds, pass ? pass->grey : std::nullopt);
    BrushKernelCache cache;
    if (pass)
        cache.shared = pass->dabs;
    for (const QVariant& item : list.items())
        drawItem(item, cache, tile, image, abort, weights);
}

void drawItem(const QVariant& item, BrushKernelCache& cache, SingleChannelImage<uint16_t>& tile, const IntRect& image,
              AbortTester& abort, const std::shared_ptr<KSImageBuffer>& weights)
{
    const KSImageBuffer* g = hasWeights(weights) ? weights.get() : nullptr;
    switch (StrokeList::itemKind(item)) {
    case StrokeList::BrushItem: drawStroke(item.value<BrushStroke>(), cache, tile, image, abort, g); break;
    case StrokeList::RadialItem: drawEllipse(item.value<RadialRegion>(), tile, image, g); break;
    case StrokeList::PlanarItem:
    case StrokeList::HalfPlanarItem: drawPlanar(item.value<PlanarRegion>(), tile, image, g); break;
    case StrokeList::FillItem: {
        const FillMaskSolid fill = item.value<FillMaskSolid>();
        if (g)
            fill.renderWithGuide(tile, g);
        else
            fill.render(tile);
        break;
    }
    default: break;
    }
}

void drawSingleItem(const QVariant& item, SingleChannelImage<uint16_t>& tile, const IntRect& image, AbortTester& abort,
                    const std::shared_ptr<KSImageBuffer>& weights)
{
    BrushKernelCache cache;
    drawItem(item, cache, tile, image, abort, weights);
}

void drawStrokeDistanceTransform(const QVariant& item, SingleChannelImage<uint16_t>& tile, const IntRect& image,
                                 AbortTester& abort)
{
    if (StrokeList::itemKind(item) != StrokeList::BrushItem)
        return;
    const BrushStroke stroke = item.value<BrushStroke>();
    if (!stroke.points().isEmpty()) {
        const Brush brush = brushOf(stroke, image);
        const BrushDab dab(brush.radius, brush.featherWidth, brush.amplitude);
        const double t = dab.halfWidth();
        // The stroke's extent, cut to the tile in double before any int conversion.
        const QRectF extent = stroke.boundingRect(image);
        const IntRect& tb = tile.bounds;
        const double l = std::max(double(tb.left), std::floor(extent.left()));
        const double tp = std::max(double(tb.top), std::floor(extent.top()));
        const double r = std::min(double(tb.right), std::ceil(extent.right()));
        const double bt = std::min(double(tb.bottom), std::ceil(extent.bottom()));
        if (l < r && tp < bt) {
            const IntRect bounds{static_cast<int>(l), static_cast<int>(tp), static_cast<int>(r), static_cast<int>(bt)};
            struct Centre
            {
                int64_t x, y;
            };
            std::vector<Centre> used;
            for (const QPointF& p : stroke.points()) {
                double px, py;
                if (dabCentre(p, image, px, py) && bounds.left < px + t && px - t < bounds.right && bounds.top < py + t
                    && py - t < bounds.bottom)
                    used.push_back({int64_t(px), int64_t(py)});
            }
            const auto ti = int64_t(t);
            for (int y = bounds.top; !used.empty() && y < bounds.bottom; ++y) {
                abort.CheckAbort();
                uint16_t* row = tile.SamplePtr(bounds.left, y);
                for (int x = bounds.left; x < bounds.right; ++x) {
                    const Centre* best = nullptr;
                    int64_t bestDistance = 0;
                    for (const Centre& c : used) {
                        const int64_t dx = int64_t(x) - c.x;
                        const int64_t dy = int64_t(y) - c.y;
                        if (dx < -ti || dx > ti || dy < -ti || dy > ti)
                            continue;
                        const int64_t d2 = dx * dx + dy * dy;
                        if (!best || d2 < bestDistance) {
                            best = &c;
                            bestDistance = d2;
                        }
                    }
                    row[x - bounds.left] = best ? dab.sample(int64_t(x) - best->x, int64_t(y) - best->y) : 0;
                }
            }
        }
    }
    abort.CheckAbort();
}

void drawEllipse(const RadialRegion& region, SingleChannelImage<uint16_t>& tile, const IntRect& image,
                 const KSImageBuffer* weights)
{
    const IntRect& b = tile.bounds;
    if (b.IsEmpty())
        return;
    // Opacities come from files: above 1 acts as 1, below 0 (or not a number) as nothing.
    const float a = region.opacity >= 0.0f ? std::min(region.opacity, 1.0f) : 0.0f;
    if (!(a > 0.0f))
        return;
    const float W = float(image.Width());
    const float H = float(image.Height());
    const float D = diagonal(image);
    const float cx = float(double(W) * 0.5 + region.centre().x() * double(D));
    const float cy = float(double(H) * 0.5 + region.centre().y() * double(D));
    const float semiA = region.radiusX * D + 0.001f;
    const float semiB = region.radiusY * D + 0.001f;
    const float ia = 1.0f / semiA;
    const float ib = 1.0f / semiB;
    const float sn = std::sin(region.angle);
    const float cs = std::cos(region.angle);
    const float f = std::max(region.feather, 1e-7f);
    const float inner = 1.0f - f;
    const float outer = 1.0f + f;
    const float band = outer - inner;
    const int target = region.inverted ? 0 : kFull;

    // Beyond the outer ellipse nothing changes: visit only its bounding box (plus a pixel).
    const double oa = double(outer) * double(semiA);
    const double ob = double(outer) * double(semiB);
    const double ex = std::sqrt(oa * oa * double(cs) * double(cs) + ob * ob * double(sn) * double(sn)) + 1.0;
    const double ey = std::sqrt(oa * oa * double(sn) * double(sn) + ob * ob * double(cs) * double(cs)) + 1.0;
    const double x0 = std::max(double(b.left), std::floor(double(cx) - ex));
    const double x1 = std::min(double(b.right), std::ceil(double(cx) + ex) + 1.0);
    const double y0 = std::max(double(b.top), std::floor(double(cy) - ey));
    const double y1 = std::min(double(b.bottom), std::ceil(double(cy) + ey) + 1.0);
    if (!(x0 < x1 && y0 < y1))
        return;
    for (int y = int(y0); y < int(y1); ++y) {
        const float dy = float(y) - cy;
        const float dySin = dy * sn;
        const float dyCos = dy * cs;
        uint16_t* row = tile.SamplePtr(b.left, y);
        for (int x = int(x0); x < int(x1); ++x) {
            const float dx = float(x) - cx;
            const float u = (dx * cs + dySin) * ia;
            const float v = (dyCos - dx * sn) * ib;
            const float d = std::sqrt(u * u + v * v);
            float s = 0.0f;
            if (d > outer) {
                s = 1.0f;
            } else if (d >= inner) {
                const float q = (d - inner) / band;
                s = std::clamp((3.0f - 2.0f * q) * q * q, 0.0f, 1.0f);
            }
            float w = (1.0f - s) * a;
            if (weights)
                w = w * weightAt(weights, x, y);
            uint16_t& m = row[x - b.left];
            m = uint16_t(int(m) + int(float(target - int(m)) * w));
        }
    }
}

void drawPlanar(const PlanarRegion& region, SingleChannelImage<uint16_t>& tile, const IntRect& image,
                const KSImageBuffer* weights)
{
    RadialRegion copy;
    copy.inverted = region.inverted;
    copy.opacity = region.opacity;
    copy.setCentre(region.centre());
    copy.radiusX = region.radiusX;
    copy.radiusY = region.radiusY;
    copy.angle = region.angle;
    copy.feather = region.feather;
    if (region.type() == 3) {
        // One wide ellipse whose near edge is the graduated side: the far side is covered.
        const double theta = double(region.angle);
        copy.setCentre(region.centre() + QPointF(-std::sin(theta), std::cos(theta)));
        copy.radiusY = 1.0f + region.radiusY;
        copy.feather = region.radiusY / (1.0f + region.radiusY);
    } else if (region.type() != 2) {
        return;
    }
    drawEllipse(copy, tile, image, weights);
}

} // namespace LayerMaskGenerator
