#include "FrameworkLib/render/SpotFixSearch.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <functional>

#include <QMap>

#include "FrameworkLib/core/ApplicationLog.h"
#include "FrameworkLib/render/ActiveItemRenderCacheInterface.h"
#include "FrameworkLib/render/ProgressAbortDelegate.h"
#include "FrameworkLib/render/RenderContext.h"
#include "FrameworkLib/render/RenderParameters.h"
#include "FrameworkLib/render/RenderPipelineRunner.h"
#include "FrameworkLib/render/RenderStage.h"
#include "FrameworkLib/render/RenderStageTask.h"

namespace {

struct SearchStep
{
    Vector2<int> centre;
    Vector2<int> step;
    int rings;
    float cost;
};

class StripTask : public RenderStageTask
{
public:
    StripTask(RenderStage* owner, RenderParameters* params, std::function<void()> body)
        : RenderStageTask(owner, params), work(std::move(body))
    {}
    void Run() override
    {
        parameters->abortTester->CheckAbort();
        work();
        if (progressSink)
            progressSink->SetProgress(1.0);
        parameters->abortTester->CheckAbort();
    }
    std::function<void()> work;
};

int saturate(double v)
{
    if (!(v == v))
        return 0;
    return int(std::min(std::max(v, double(INT_MIN)), double(INT_MAX)));
}

bool enclosed(const Vector2<int>& p, int w, int h, const IntRect& bounds)
{
    if (w <= 0 || h <= 0)
        return true;
    return int64_t(p.x) >= bounds.left && int64_t(p.y) >= bounds.top && int64_t(p.x) + w <= bounds.right
        && int64_t(p.y) + h <= bounds.bottom;
}

KSResult runStrips(RenderStage& stage, RenderParameters& params, ActiveItemRenderCacheInterface& cache,
                   const IntRect& rect, const std::function<void(const IntRect&)>& body)
{
    if (rect.IsEmpty())
        return kKSResultSuccess;
    RenderTaskList tasks;
    for (const IntRect& strip : rect.DivideIntoHorizontalStrips(uint32_t(std::max(1, params.tileCount))))
        tasks.push_back(std::make_shared<StripTask>(&stage, &params, [&body, strip] { body(strip); }));
    return stage.ProcessTasks(std::make_shared<DummyProgressUpdateSink>(), cache, tasks);
}

// Lets a plain abort tester stand in for a tool's delegate.
class AbortForwarder : public ProgressAbortDelegate
{
public:
    explicit AbortForwarder(AbortTester* tester) : tester_(tester) {}
    bool IsAborted() override { return tester_->IsAborted(); }

private:
    AbortTester* tester_;
};

} // namespace

void SpotStroke::boundingRect(const IntRect& image, double& x0, double& y0, double& x1, double& y1) const
{
    const double w = image.Width(), h = image.Height();
    x0 = y0 = FLT_MAX;
    x1 = y1 = -FLT_MAX;
    for (const QPointF& p : points) {
        x0 = std::min(x0, p.x() * w);
        x1 = std::max(x1, p.x() * w);
        y0 = std::min(y0, p.y() * h);
        y1 = std::max(y1, p.y() * h);
    }
    const float r = std::max(size * std::sqrt(float(w * w + h * h)) * 0.5f, 0.0f);
    const float u = r + std::max((float(feather) * 0.01f * 0.995f + 0.005f) * r, 0.0f);
    x0 -= u;
    y0 -= u;
    x1 += u;
    y1 += u;
}

IntRect SpotStroke::pixelRect(const IntRect& image) const
{
    if (points.isEmpty())
        return IntRect();
    double x0, y0, x1, y1;
    boundingRect(image, x0, y0, x1, y1);
    return IntRect(saturate(std::floor(x0)), saturate(std::floor(y0)), saturate(std::ceil(x1)),
                   saturate(std::ceil(y1)));
}

void SpotStroke::rasterize(SingleChannelImage<uint16_t>& mask, const IntRect& image, AbortTester* abort) const
{
    const IntRect& b = mask.bounds;
    const double w = image.Width(), h = image.Height();
    const float r = std::max(size * std::sqrt(float(w * w + h * h)) * 0.5f, 0.0f);
    const float outer = r * (1.005f + 0.995f * float(feather) / 100.0f);
    const float inner = std::max(0.0f, r * (1.005f - 0.995f * float(feather) / 100.0f));
    const float full = 32768.0f * float(std::min(std::max(opacity, 0), 100)) / 100.0f;
    for (int y = b.top; y < b.bottom; ++y) {
        if (abort)
            abort->CheckAbort();
        uint16_t* out = mask.SamplePtr(b.left, y);
        for (int x = b.left; x < b.right; ++x, ++out) {
            float value = 0.0f;
            for (const QPointF& p : points) {
                const float dx = float(x) + 0.5f - float(p.x() * w), dy = float(y) + 0.5f - float(p.y() * h);
                const float d = std::sqrt(dx * dx + dy * dy);
                float weight = d <= inner ? 1.0f : (d >= outer ? 0.0f : (outer - d) / (outer - inner));
                weight = weight * weight * (3.0f - 2.0f * weight);
                value = std::max(value, weight);
            }
            *out = uint16_t(std::floor(value * full + 0.5f));
        }
    }
}

Vector2<int> halvedSearchStep(Vector2<int> step)
{
    return Vector2<int>(std::max(step.x / 2, 1), std::max(step.y / 2, 1));
}

int spotSearchMargin(int width, int height)
{
    // A default-size stroke's box overflows a 32-bit area.
    const int64_t area = int64_t(width) * int64_t(height);
    const int64_t perimeter = (int64_t(width) + int64_t(height)) * 2;
    if (perimeter <= 0)
        return 0;
    return int(std::floor(float(area) * 0.3f / float(perimeter) + 0.5f));
}

QList<Vector2<int>> GenerateSearchCandidates(Vector2<int> c, Vector2<int> s, int rings, const IntRect& bounds,
                                             const IntRect& target)
{
    const int w = target.Width(), h = target.Height();
    QList<Vector2<int>> out;
    auto offer = [&](int64_t x, int64_t y) {
        if (x < INT_MIN || x > INT_MAX || y < INT_MIN || y > INT_MAX)
            return;
        const Vector2<int> p{static_cast<int>(x), static_cast<int>(y)};
        if (enclosed(p, w, h, bounds))
            out.append(p);
    };
    for (int r = 1; r <= rings; ++r) {
        const int64_t top = int64_t(c.y) - int64_t(r) * s.y, bottom = int64_t(c.y) + int64_t(r) * s.y;
        for (int i = -r; i <= r; ++i)
            offer(int64_t(c.x) + int64_t(i) * s.x, top);
        for (int j = -r + 1; j <= r - 1; ++j) {
            const int64_t y = int64_t(c.y) + int64_t(j) * s.y;
            offer(int64_t(c.x) - int64_t(r) * s.x, y);
            offer(int64_t(c.x) + int64_t(r) * s.x, y);
        }
        for (int i = -r; i <= r; ++i)
            offer(int64_t(c.x) + int64_t(i) * s.x, bottom);
    }
    if (c.x == target.left && c.y == target.top) {
        const int hx = s.x / 2, hy = s.y / 2;
        offer(int64_t(target.left) - hx, int64_t(target.top) - hy);
        offer(int64_t(target.right) - 1 - hx, int64_t(target.top) - hy);
        offer(int64_t(target.left) - hx, int64_t(target.bottom) - 1 - hy);
        offer(int64_t(target.right) - 1 - hx, int64_t(target.bottom) - 1 - hy);
    }
    return out;
}

KSResult searchSpotSource(RenderStage& stage, RenderParameters& params, const SingleChannelImage<uint8_t>& channel,
                          const SingleChannelImage<uint16_t>& mask, const IntRect& box, const IntRect& fullImage,
                          QList<QPointF>& out)
{
    const IntRect& target = mask.bounds;
    const Vector2<int> own(target.left, target.top);
    QMap<float, Vector2<int>> best;
    best.insert(FLT_MAX, own);
    // An empty target has no placements to tell apart: the spot's own place alone.
    QList<SearchStep> queue;
    if (!target.IsEmpty())
        queue.append(SearchStep{own, Vector2<int>(target.Width(), target.Height()), 3, FLT_MAX});
    while (!queue.isEmpty()) {
        const SearchStep entry = queue.takeFirst();
        const bool finer = entry.step.x > 1 || entry.step.y > 1;
        const QList<Vector2<int>> candidates
            = GenerateSearchCandidates(entry.centre, entry.step, entry.rings, channel.bounds, target);
        if (!candidates.isEmpty()) {
            PlacementCosts level;
            const KSResult result = multiThreadedBlockMatch(stage, params, channel, mask, candidates, level);
            if (result != kKSResultSuccess)
                return result;
            const float b = level.firstKey();
            const Vector2<int> p = level.first();
            if (!(best.firstKey() < b)) {
                best.insert(b, p);
                if (finer)
                    queue.append(SearchStep{p, halvedSearchStep(entry.step), 1, b});
                continue;
            }
        }
        if (finer)
            queue.append(SearchStep{entry.centre, halvedSearchStep(entry.step), 1, entry.cost});
    }
    out.clear();
    for (auto it = best.cbegin(); it != best.cend(); ++it) {
        const Vector2<int>& p = it.value();
        const float x = float(p.x + box.left - target.left) / float(fullImage.right - fullImage.left);
        const float y = float(p.y + box.top - target.top) / float(fullImage.bottom - fullImage.top);
        out.append(QPointF(double(x), double(y)));
    }
    return kKSResultSuccess;
}

void SpotFixSearchPipeline::BuildStages(const MediaParams&, int)
{
    stages.clear();
    stages.push_back(std::make_shared<SpotFixSearchStage>(this));
}

IntRect SpotFixSearchPipeline::InputRectForOutputRect(const IntRect&, const IntRect&, const MediaParams&, double)
{
    IntRect none;
    none.MakeEmpty();
    return none;
}

SpotFixSearchStage::SpotFixSearchStage(SpotFixSearchPipeline* owner)
    : RenderStage(owner, QStringLiteral("SpotFixSearch"), 0, false)
{}

RenderTaskList SpotFixSearchStage::DivideIntoTasks(int, RenderParameters*)
{
    return {};
}

IntRect SpotFixSearchStage::InputRectForOutputRect(const IntRect&, const IntRect&, const RenderParameters& params,
                                                   IntRect&)
{
    return params.sourceBounds;
}

KSResult SpotFixSearchStage::Process(RenderParameters& params, std::shared_ptr<ProgressUpdateSink>,
                                     ActiveItemRenderCacheInterface& cache)
{
    auto* owner = static_cast<SpotFixSearchPipeline*>(pipeline);
    const std::shared_ptr<KSImageBuffer> image = params.input;
    if (!owner || !image || params.tileCount < 1)
        return kKSResultFailure;
    stroke = owner->stroke;
    const IntRect& fullImage = params.sourceBounds;
    const IntRect box = stroke.pixelRect(fullImage);
    const int m = spotSearchMargin(box.Width(), box.Height());
    const IntRect target = box.Expanded(m).Intersection(image->bounds);
    mask = std::make_unique<SingleChannelImage<uint16_t>>(target);
    SingleChannelImage<uint16_t>& spotMask = *mask;
    KSResult result = runStrips(*this, params, cache, target, [&](const IntRect& strip) {
        SingleChannelImage<uint16_t> view(spotMask, strip);
        stroke.rasterize(view, fullImage, params.abortTester);
    });
    SingleChannelImage<uint8_t> channel(image->bounds);
    if (result == kKSResultSuccess)
        result = runStrips(*this, params, cache, image->bounds,
                           [&](const IntRect& strip) { computeBlockMatchChannel(*image, channel, strip); });
    QList<QPointF> sources;
    if (result == kKSResultSuccess)
        result = searchSpotSource(*this, params, channel, spotMask, box, fullImage, sources);
    if (result == kKSResultSuccess)
        setSpotFixList(owner->spot, sources);
    return result;
}

KSResult RunSpotFixSearch(const std::shared_ptr<KSImageBuffer>& image, const IntRect& imageRect, int tileCount,
                          SpotFixInfo& spot, const SpotStroke& stroke, ActiveItemRenderCacheInterface* cache,
                          std::shared_ptr<ProgressAbortDelegate> delegate)
{
    if (!image)
        return kKSResultFailure;
    auto search = std::make_shared<SpotFixSearchPipeline>();
    search->spot = spot;
    search->stroke = stroke;
    RenderContext context(std::move(delegate), image->organization.orientation, std::max(1, tileCount), MediaParams(),
                          false, false, true, imageRect, imageRect, imageRect, imageRect, 1, 0, image, nullptr, nullptr,
                          cache);
    std::shared_ptr<RenderPipeline> pipeline = search;
    const KSResult result = RunSinglePipeline(context, pipeline);
    if (result == kKSResultSuccess)
        spot = search->spot;
    else if (result == kKSResultOutOfMemory)
        logMessage(QStringLiteral("SpotFixSearch: out of memory"));
    return result;
}

KSResult RunSpotFixSearch(const std::shared_ptr<KSImageBuffer>& image, const IntRect& imageRect, int tileCount,
                          SpotFixInfo& spot, const SpotStroke& stroke, AbortTester* abort)
{
    return RunSpotFixSearch(image, imageRect, tileCount, spot, stroke, nullptr,
                            abort ? std::make_shared<AbortForwarder>(abort) : nullptr);
}
