#include "GenFilter/filters/MaskGenerationStage.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <random>

#include <QMap>

#include <gtest/gtest.h>

#include "FrameworkLib/mediaitems/BrushStroke.h"
#include "FrameworkLib/mediaitems/MediaParams.h"
#include "FrameworkLib/mediaitems/StrokeList.h"
#include "FrameworkLib/render/ActiveImageCacheEntry.h"
#include "FrameworkLib/render/ActiveItemRenderCacheInterface.h"
#include "FrameworkLib/render/RenderParameters.h"
#include "FrameworkLib/settings/ParameterKey.h"
#include "GenFilter/filters/LayerTileTasks.h"
#include "GenFilter/filters/MaskBlurSettings.h"
#include "GenFilter/filters/SeparableFilterRB.h"
#include "GenFilter/filters/StrovanRenderPipeline.h"
#include "kslib/KSImageBuffer.h"
#include "kslib/KSTypeDefinitions.h"

namespace {

// The render cache of one item, kept in memory by key.
class MemoryCache : public ActiveItemRenderCacheInterface
{
public:
    MemoryCache() : ActiveItemRenderCacheInterface(QUuid::createUuid(), 1) {}
    std::shared_ptr<ActiveImageCacheEntry> lookup(const IntRect&, const IntRect&, int stageNumber,
                                                  const QString& cacheKey, int) override
    {
        const auto it = entries.constFind(makeKey(stageNumber, cacheKey));
        if (it == entries.constEnd())
            return nullptr;
        return std::make_shared<ActiveImageCacheEntry>(**it);
    }
    void store(const std::shared_ptr<ActiveImageCacheEntry>& entry, const IntRect&, int stageNumber,
               const QString& cacheKey, int) override
    {
        entries.insert(makeKey(stageNumber, cacheKey), entry);
    }
    QMap<QString, std::shared_ptr<ActiveImageCacheEntry>> entries;
};

// Counts the abort tests, and aborts once a given number of them have passed.
class CountingAbort : public AbortTester
{
public:
    bool IsAborted() override { return calls.fetch_add(1) >= limit; }
    std::atomic<int> calls{0};
    int limit = 1 << 30;
};

const IntRect kImage(0, 0, 96, 64);

BrushStroke stroke(const QList<QPointF>& points, double radius, int feather = 40, int opacity = 70, bool erase = false)
{
    const double D = std::sqrt(double(kImage.Width()) * kImage.Width() + double(kImage.Height()) * kImage.Height());
    BrushStroke s(erase, 2.0 * radius / D, feather, opacity, points.first(), 0);
    for (int i = 1; i < points.size(); ++i)
        s.addPoint(points.at(i));
    return s;
}

StrokeList listOf(const QList<BrushStroke>& strokes)
{
    StrokeList list(false);
    for (const BrushStroke& s : strokes)
        list.append(QVariant::fromValue(s));
    return list;
}

std::shared_ptr<KSImageBuffer> colourfulBase(const IntRect& r, unsigned seed)
{
    auto base
        = std::make_shared<KSImageBuffer>(PixelOrganization(ColorModelRGB, 3, false, kColorSpaceProPhoto), r, 4, false);
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> unit(0.05f, 0.95f);
    for (int y = r.top; y < r.bottom; ++y)
        for (int i = 0; i < r.Width() * 3; ++i)
            reinterpret_cast<float*>(base->PixelAddress(r.left, y))[i] = unit(random);
    return base;
}

// One layer's mask stage run as the pipeline runner runs a cacheable stage.
struct MaskRender
{
    StrovanRenderPipeline pipeline;
    MemoryCache cache;
    CountingAbort abort;
    RenderParameters params;
    std::shared_ptr<MaskGenerationStage> stage;
    bool restored = false;

    explicit MaskRender(const IntRect& image = kImage, int tiles = 3)
    {
        params.outputBounds = image;
        params.outputRegion = image;
        params.tileCount = tiles;
        params.abortTester = &abort;
    }
    KSResult render(const StrokeList* list)
    {
        if (list)
            params.parameters.setValue(paramKey("BRst"), QVariant::fromValue(*list));
        stage = std::make_shared<MaskGenerationStage>(&pipeline, 0, params.parameters);
        stage->index = 4;
        std::shared_ptr<ActiveImageCacheEntry> entry;
        restored = stage->RestoreFromCache(cache, params, params.outputRegion, entry);
        EXPECT_FALSE(entry);
        if (restored && entry && !entry->imageMissing)
            return kKSResultSuccess;
        const KSResult result = stage->Process(params, nullptr, cache);
        if (result == kKSResultSuccess)
            stage->StoreToCache(cache, params, nullptr);
        return result;
    }
    KSResult render(const StrokeList& list) { return render(&list); }
    int abortTests() { return abort.calls.exchange(0); }
};

bool sameMask(const std::shared_ptr<KSImageBuffer>& a, const std::shared_ptr<KSImageBuffer>& b)
{
    if (!a || !b || !(a->bounds == b->bounds))
        return false;
    for (int y = a->bounds.top; y < a->bounds.bottom; ++y)
        for (int x = a->bounds.left; x < a->bounds.right; ++x)
            if (*reinterpret_cast<const uint16_t*>(a->PixelAddress(x, y))
                != *reinterpret_cast<const uint16_t*>(b->PixelAddress(x, y)))
                return false;
    return true;
}

uint16_t sampleAt(const KSImageBuffer& mask, int x, int y)
{
    return *reinterpret_cast<const uint16_t*>(mask.PixelAddress(x, y));
}

// The mask a fresh stage with an empty cache draws for list.
std::shared_ptr<KSImageBuffer> cleanMask(const StrokeList& list, const std::shared_ptr<KSImageBuffer>& base = nullptr,
                                         int tiles = 3)
{
    MaskRender fresh(kImage, tiles);
    fresh.pipeline.layerBase = base;
    EXPECT_EQ(fresh.render(list), kKSResultSuccess);
    return fresh.pipeline.layerMask;
}

// The abort tests of drawing list from scratch: a measure of the work done.
int fullCost(const StrokeList& list)
{
    MaskRender fresh;
    EXPECT_EQ(fresh.render(list), kKSResultSuccess);
    return fresh.abortTests();
}

// Keeps the allocation ceiling low for one scope.
struct AllocationCeiling
{
    explicit AllocationCeiling(size_t bytes) : previous(KSImageBuffer::AllocationLimit())
    {
        KSImageBuffer::SetAllocationLimit(bytes);
    }
    ~AllocationCeiling() { KSImageBuffer::SetAllocationLimit(previous); }
    size_t previous;
};

class CountingTask : public TileRenderStageTask
{
public:
    using TileRenderStageTask::TileRenderStageTask;
    void Run() override {}
};

} // namespace

TEST(MaskGeneration, TileTasksAreFullWidthStripsInOrder)
{
    struct Case
    {
        IntRect target;
        int tiles;
        std::vector<int> heights;
    } cases[] = {
        {IntRect(5, 10, 25, 20), 3, {3, 3, 4}}, {IntRect(5, 10, 25, 20), 1, {10}},
        {IntRect(5, 10, 25, 13), 8, {1, 1, 1}}, {IntRect(5, 10, 25, 20), 0, {}},
        {IntRect(5, 10, 5, 20), 4, {}},
    };
    for (const Case& c : cases) {
        KSImageBuffer target(PixelOrganization(ColorModelGray, 1, false), c.target, 2, false);
        RenderParameters params;
        const auto tasks = CreateTileTasks<CountingTask>(c.tiles, &params, target, static_cast<RenderStage*>(nullptr));
        ASSERT_EQ(tasks.size(), c.heights.size()) << c.tiles;
        int top = c.target.top;
        for (size_t i = 0; i < tasks.size(); ++i) {
            const auto& task = static_cast<const CountingTask&>(*tasks[i]);
            EXPECT_EQ(task.tile->bounds, IntRect(c.target.left, top, c.target.right, top + c.heights[i]));
            EXPECT_EQ(task.tile->data, target.PixelAddress(c.target.left, top)) << "a view, not a copy";
            EXPECT_EQ(task.tileIndex, int(i));
            EXPECT_EQ(task.tileCount, int(tasks.size()));
            top += c.heights[i];
        }
    }
}

TEST(MaskGeneration, BlurSigmaFollowsTheFeathering)
{
    struct Case
    {
        double feathering;
        bool blurs;
        float sigma;
        int filterTaps;
    } cases[] = {
        {0.0, false, 0.0f, 0},          {0.9, false, 0.3f, 0},  {1.0, true, 1.0f / 3.0f, 3},    {3.0, true, 1.0f, 7},
        {10.0, true, 10.0f / 3.0f, 21}, {12.0, true, 3.5f, 21}, {std::nan(""), false, 0.0f, 0},
    };
    for (const Case& c : cases) {
        MaskBlurSettings blur;
        blur.configure(c.feathering);
        EXPECT_EQ(blur.blurs(), c.blurs) << c.feathering;
        EXPECT_NEAR(blur.sigma, c.sigma, 1e-6) << c.feathering;
        if (c.blurs) {
            GaussianFilterRB filter(MaskBlurSettings::kMaxTaps, blur.sigma, blur.sigma);
            EXPECT_EQ(filter.horizontalKernel().size(), size_t(c.filterTaps)) << c.feathering;
        }
    }
}

TEST(MaskGeneration, EmptyListsAndRegionsOutsideTheRender)
{
    MaskRender r;
    // No value: an untouched list, full everywhere without a mask image.
    EXPECT_EQ(r.render(nullptr), kKSResultSuccess);
    EXPECT_TRUE(r.restored);
    EXPECT_FALSE(r.pipeline.layerMask);
    EXPECT_TRUE(r.pipeline.layerMaskUntouched);
    EXPECT_EQ(r.pipeline.layerMaskRect, IntRect());
    EXPECT_TRUE(r.cache.entries.isEmpty()) << "nothing to draw, nothing stored";

    const StrokeList outside = listOf({stroke({{1.5, 0.5}, {2.0, 0.6}}, 5), stroke({{1e30, -1e30}}, 5)});
    EXPECT_EQ(r.render(outside), kKSResultSuccess);
    EXPECT_FALSE(r.pipeline.layerMask);
    EXPECT_FALSE(r.pipeline.layerMaskUntouched);
    EXPECT_EQ(r.pipeline.layerMaskRect, IntRect());

    // Far-off points widen the bounds only up to the render region.
    const StrokeList across = listOf({stroke({{0.5, 0.5}, {1e30, 1e30}}, 5)});
    EXPECT_EQ(r.render(across), kKSResultSuccess);
    ASSERT_TRUE(r.pipeline.layerMask);
    EXPECT_EQ(r.pipeline.layerMask->bounds, kImage);
    EXPECT_EQ(r.pipeline.layerMaskRect, IntRect(40, 24, 96, 64));
    EXPECT_EQ(sampleAt(*r.pipeline.layerMask, 48, 32), 22938);

    // Cleared: the kept mask is replaced by none once, then nothing is left to do.
    const StrokeList cleared(false);
    EXPECT_EQ(r.render(cleared), kKSResultSuccess);
    EXPECT_FALSE(r.restored);
    EXPECT_FALSE(r.pipeline.layerMask);
    EXPECT_EQ(r.pipeline.layerMaskRect, IntRect());
    EXPECT_EQ(r.render(cleared), kKSResultSuccess);
    EXPECT_TRUE(r.restored);
    EXPECT_FALSE(r.pipeline.layerMaskUntouched);
}

TEST(MaskGeneration, KeptMaskServesTheSameListAndIsContinuedByPainting)
{
    MaskRender r;
    const BrushStroke a = stroke({{0.2, 0.3}, {0.3, 0.35}}, 6);
    const StrokeList first = listOf({a});
    ASSERT_EQ(r.render(first), kKSResultSuccess);
    const std::shared_ptr<KSImageBuffer> kept = r.pipeline.layerMask;
    ASSERT_TRUE(kept);
    const std::shared_ptr<KSImageBuffer> keptCopy = kept->clone();
    const IntRect firstRect = r.pipeline.layerMaskRect;
    EXPECT_FALSE(r.stage->stageInfo.value("CacheHit").toBool());
    r.abortTests();

    // The same list again: the kept mask, nothing drawn.
    ASSERT_EQ(r.render(first), kKSResultSuccess);
    EXPECT_TRUE(r.stage->stageInfo.value("CacheHit").toBool());
    EXPECT_EQ(r.pipeline.layerMask, kept);
    EXPECT_EQ(r.pipeline.layerMaskRect, firstRect);
    EXPECT_EQ(r.abortTests(), 0);

    // One more stroke: drawn alone over a copy of the kept mask, the rectangle grows.
    const BrushStroke b = stroke({{0.7, 0.7}, {0.75, 0.72}, {0.8, 0.8}}, 5, 0, 100);
    const StrokeList second = listOf({a, b});
    ASSERT_EQ(r.render(second), kKSResultSuccess);
    EXPECT_TRUE(sameMask(r.pipeline.layerMask, cleanMask(second)));
    EXPECT_LT(r.abortTests(), fullCost(second));
    EXPECT_NE(r.pipeline.layerMask, kept);
    EXPECT_TRUE(sameMask(kept, keptCopy)) << "the kept mask is not drawn on";
    EXPECT_EQ(r.pipeline.layerMaskRect, firstRect.Union(IntRect(62, 41, 82, 57)));

    // The last stroke gains points: only the new points are drawn.
    BrushStroke longer = b;
    longer.addPoint(QPointF(0.85, 0.6));
    longer.addPoint(QPointF(0.9, 0.5));
    const StrokeList third = listOf({a, longer});
    r.abortTests();
    ASSERT_EQ(r.render(third), kKSResultSuccess);
    EXPECT_TRUE(sameMask(r.pipeline.layerMask, cleanMask(third)));
    EXPECT_LT(r.abortTests(), fullCost(third));
}

TEST(MaskGeneration, AbortedPaintingLeavesTheKeptMaskForTheNextPass)
{
    MaskRender r(kImage, 1);
    const StrokeList first = listOf({stroke({{0.2, 0.3}, {0.3, 0.35}}, 6)});
    ASSERT_EQ(r.render(first), kKSResultSuccess);
    StrokeList second = first;
    second.append(QVariant::fromValue(stroke({{0.25, 0.3}, {0.3, 0.3}, {0.35, 0.3}, {0.4, 0.32}}, 8, 60, 50)));
    r.abortTests();
    r.abort.limit = 4; // the task, the stroke and two dabs pass; the third dab aborts
    EXPECT_EQ(r.render(second), kKSResultAborted);
    EXPECT_TRUE(r.stage->pendingStrokes.isEmpty());
    r.abort.limit = 1 << 30;
    ASSERT_EQ(r.render(second), kKSResultSuccess);
    EXPECT_TRUE(sameMask(r.pipeline.layerMask, cleanMask(second, nullptr, 1)));
}

TEST(MaskGeneration, ColourRangeMasksAreWeighedAgainstTheCurrentBase)
{
    LCHpod pod;
    pod.hue.setPoints(0.5f, 1.0f, 2.0f, 2.6f);
    StrokeList first = listOf({stroke({{0.3, 0.4}, {0.5, 0.5}}, 14, 50, 100)});
    first.colorConstraints().setNextKey(3); // the range counts under any key
    first.colorConstraints().addPod(pod);
    const auto base = colourfulBase(kImage, 3);

    MaskRender r;
    r.pipeline.layerBase = base;
    ASSERT_EQ(r.render(first), kKSResultSuccess);
    EXPECT_EQ(r.stage->name, "ColorConstrain_MaskGen");
    EXPECT_EQ(r.stage->cacheKey(), "ColorConstrain_MaskGen0");
    EXPECT_FALSE(sameMask(r.pipeline.layerMask, cleanMask(listOf({stroke({{0.3, 0.4}, {0.5, 0.5}}, 14, 50, 100)}))))
        << "the range weighs the strokes";

    // Painting more under the range: weighted as a full redraw is.
    StrokeList second = first;
    second.append(QVariant::fromValue(stroke({{0.6, 0.6}, {0.7, 0.5}}, 10, 20, 90)));
    ASSERT_EQ(r.render(second), kKSResultSuccess);
    EXPECT_TRUE(sameMask(r.pipeline.layerMask, cleanMask(second, base)));

    // The image below changed (an earlier stage rendered again): the kept mask is stale.
    const auto otherBase = colourfulBase(kImage, 4);
    r.pipeline.layerBase = otherBase;
    r.pipeline.restoreBlocked = true;
    ASSERT_EQ(r.render(second), kKSResultSuccess);
    EXPECT_FALSE(r.stage->stageInfo.value("CacheHit").toBool());
    EXPECT_TRUE(sameMask(r.pipeline.layerMask, cleanMask(second, otherBase)));
}

TEST(MaskGeneration, FeatheredMasksMatchAcrossTileCounts)
{
    StrokeList list = listOf(
        {stroke({{0.2, 0.2}, {0.5, 0.5}, {0.8, 0.3}}, 5, 0, 100), stroke({{0.5, 0.9}, {0.52, 0.1}}, 3, 10, 100, true)});
    list.setUntouched(true);
    const std::shared_ptr<KSImageBuffer> sharp = cleanMask(list);
    for (double feathering : {0.9, 3.0, 10.0}) {
        list.colorConstraints().setFeathering(feathering);
        const std::shared_ptr<KSImageBuffer> whole = cleanMask(list, nullptr, 1);
        EXPECT_EQ(sameMask(whole, sharp), feathering < 1.0) << feathering;
        for (int tiles : {3, 8})
            EXPECT_TRUE(sameMask(cleanMask(list, nullptr, tiles), whole)) << feathering << " " << tiles;
    }
}

// Brush sizes from old texts: a dab that covers a 6000 x 4000 image many times over, and
// one whose kernel alone would be hundreds of megabytes, drawn in 8 strips.
TEST(MaskGeneration, HugeBrushesStayWithinTheAllocationCeiling)
{
    const IntRect image(0, 0, 6000, 4000);
    AllocationCeiling ceiling(64u * 1024 * 1024);
    {
        MaskRender r(image, 8);
        BrushStroke legacy(false, 300.0, 50, 10, QPointF(0.3, 0.6), 0);
        StrokeList list(false);
        list.append(QVariant::fromValue(legacy));
        ASSERT_EQ(r.render(list), kKSResultSuccess);
        ASSERT_TRUE(r.pipeline.layerMask);
        EXPECT_EQ(r.pipeline.layerMaskRect, image);
        for (int y : {0, 1999, 3999})
            for (int x : {0, 3000, 5999})
                EXPECT_EQ(sampleAt(*r.pipeline.layerMask, x, y), 3277) << x << "," << y;
    }
    {
        MaskRender r(image, 8);
        const BrushStroke wide(false, 1.0, 100, 100, QPointF(0.2, 0.5), 0);
        StrokeList list(false);
        list.append(QVariant::fromValue(wide));
        ASSERT_EQ(r.render(list), kKSResultSuccess);
        ASSERT_TRUE(r.pipeline.layerMask);
        // The dab's own rule, pixel by pixel: flat to r - fw, a smoothstep to 0 at r + fw.
        const float radius = std::sqrt(6000.0f * 6000.0f + 4000.0f * 4000.0f) * 0.5f;
        const float fw = (100.0f * 0.01f * 0.995f + 0.005f) * radius;
        const float inner = std::max(radius - fw, 0.0f);
        const float outer = radius + fw;
        for (int y = 0; y < 4000; y += 397)
            for (int x = 0; x < 6000; x += 613) {
                const int64_t dx = x - 1200;
                const int64_t dy = y - 2000;
                const float d = std::sqrt(float(dx * dx + dy * dy));
                const float q = std::clamp((d - inner) / (outer - inner), 0.0f, 1.0f);
                const float expected = std::floor((1.0f - (3.0f - 2.0f * q) * q * q) * 32768.0f + 0.5f);
                EXPECT_NEAR(sampleAt(*r.pipeline.layerMask, x, y), expected, 1.0) << x << "," << y;
            }
    }
}
