#include "GenFilter/filters/SpotFixStage.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <thread>

#include <QMap>

#include <gtest/gtest.h>

#include "FrameworkLib/mediaitems/BrushStroke.h"
#include "FrameworkLib/render/ActiveImageCacheEntry.h"
#include "FrameworkLib/render/ActiveItemRenderCacheInterface.h"
#include "FrameworkLib/render/ProgressAbortDelegate.h"
#include "FrameworkLib/render/RenderContext.h"
#include "FrameworkLib/render/RenderParameters.h"
#include "FrameworkLib/render/RenderPipeline.h"
#include "FrameworkLib/render/RenderPipelineRunner.h"
#include "FrameworkLib/settings/ParameterKeys.h"
#include "GenFilter/filters/SpotFixBlend.h"
#include "GenFilter/filters/SpotFixGeometry.h"
#include "kslib/KSImageBuffer.h"
#include "kslib/KSTypeDefinitions.h"

namespace {

using Mask = SingleChannelImage<uint16_t>;

const IntRect kImage(0, 0, 600, 400);

SpotFixInfo makeSpot(double x, double y, double size, int blend, QList<QPointF> source, int feather = 50,
                     int opacity = 100)
{
    SpotFixInfo spot;
    spot.stroke = BrushStroke(false, size, feather, opacity, QPointF(x, y), 0).toString();
    spot.source = std::move(source);
    spot.blend = blend;
    return spot;
}

SpotFixInfo heal(double x, double y, double size, double sx, double sy, int feather = 50)
{
    return makeSpot(x, y, size, SpotBlendHeal, {QPointF(sx, sy)}, feather);
}

SpotFixInfo clone(double x, double y, double size, double sx, double sy, int feather = 50)
{
    return makeSpot(x, y, size, SpotBlendClone, {QPointF(sx, sy)}, feather);
}

std::shared_ptr<KSImageBuffer> makeImage(const IntRect& r, int sampleBytes, unsigned seed = 7, int channels = 3)
{
    const PixelOrganization org(channels == 1 ? ColorModelGray : ColorModelRGB, channels, false, kColorSpaceProPhoto);
    auto image = std::make_shared<KSImageBuffer>(org, r, sampleBytes, false);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> noise(0.0f, 0.2f);
    for (int y = r.top; y < r.bottom; ++y) {
        unsigned char* row = image->PixelAddress(r.left, y);
        for (int x = r.left; x < r.right; ++x) {
            for (int c = 0; c < channels; ++c) {
                const float v = 0.3f
                    + 0.4f * std::sin(0.031f * float(x) + 0.7f * float(c)) * std::cos(0.023f * float(y)) + noise(rng);
                const size_t i = size_t(x - r.left) * size_t(channels) + size_t(c);
                if (sampleBytes == 4)
                    reinterpret_cast<float*>(row)[i] = v;
                else if (sampleBytes == 2)
                    reinterpret_cast<uint16_t*>(row)[i] = uint16_t(std::lround(v * 32768.0f));
                else
                    row[i] = uint8_t(std::lround(v * 255.0f));
            }
        }
    }
    return image;
}

bool inside(const IntRect& r, int x, int y)
{
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

bool samePixels(const KSImageBuffer& a, const KSImageBuffer& b, const IntRect& r)
{
    for (int y = r.top; y < r.bottom; ++y)
        if (std::memcmp(a.PixelAddress(r.left, y), b.PixelAddress(r.left, y), size_t(r.Width()) * size_t(a.pixelBytes))
            != 0)
            return false;
    return true;
}

// Keeps stage outputs in memory for the length of a test.
class MemoryCache : public ActiveItemRenderCacheInterface
{
public:
    std::shared_ptr<ActiveImageCacheEntry> lookup(const IntRect&, const IntRect&, int stageNumber,
                                                  const QString& cacheKey, int) override
    {
        return kept.value(QString::number(stageNumber) + cacheKey);
    }
    void store(const std::shared_ptr<ActiveImageCacheEntry>& entry, const IntRect&, int stageNumber,
               const QString& cacheKey, int) override
    {
        kept.insert(QString::number(stageNumber) + cacheKey, entry);
    }
    QMap<QString, std::shared_ptr<ActiveImageCacheEntry>> kept;
};

// Hands its input on into the destination, as the stages after the spots do.
class CopyOutStage : public RenderStage
{
public:
    explicit CopyOutStage(RenderPipeline* owner) : RenderStage(owner, QStringLiteral("CopyOut"), 0, false) {}
    RenderTaskList DivideIntoTasks(int, RenderParameters*) override { return {}; }
    KSResult Process(RenderParameters& params, std::shared_ptr<ProgressUpdateSink>,
                     ActiveItemRenderCacheInterface&) override
    {
        return params.output && params.output->CopyFrom(params.output->bounds, *params.input) ? kKSResultSuccess
                                                                                              : kKSResultFailure;
    }
};

class SpotPipeline : public RenderPipeline
{
public:
    void BuildStages(const MediaParams&, int) override
    {
        stages = {std::make_shared<SpotFixStage>(this), std::make_shared<CopyOutStage>(this)};
        NumberStages();
    }
    SpotFixStage& spots() { return static_cast<SpotFixStage&>(*stages.front()); }
};

struct Rendered
{
    KSResult result = kKSResultFailure;
    std::shared_ptr<KSImageBuffer> image;
    std::shared_ptr<SpotPipeline> pipeline;
};

Rendered render(const std::shared_ptr<KSImageBuffer>& source, const SpotFixInfoList& spots,
                ActiveItemRenderCacheInterface* cache = nullptr, IntRect region = IntRect(), int tiles = 4,
                std::shared_ptr<ProgressAbortDelegate> delegate = nullptr)
{
    MediaParams params;
    params.setValue(ParamKeys::SptF, QVariant::fromValue(spots));
    const IntRect full = source->bounds;
    if (region.IsEmpty())
        region = full;
    Rendered out;
    out.image = std::make_shared<KSImageBuffer>(source->organization, region, source->sampleBytes, false);
    out.pipeline = std::make_shared<SpotPipeline>();
    RenderContext context(std::move(delegate), 0, tiles, params, false, false, false, full, region, full, full, 0, 0,
                          source, nullptr, out.image, cache);
    std::shared_ptr<RenderPipeline> pipeline = out.pipeline;
    out.result = RunSinglePipeline(context, pipeline);
    return out;
}

struct Job
{
    DummyAbortTester never;
    RenderParameters params;
    explicit Job(int tiles)
    {
        params.abortTester = &never;
        params.tileCount = tiles;
        params.outputBounds = IntRect(0, 0, 2000, 2000);
    }
};

// A spot list spread over the 600 x 400 image: a heal pair that overlaps in pixels (but not
// in a 10000 x 10000 frame), a clone reading from the pair's first spot, a spot without
// source and independent spots far apart.
SpotFixInfoList baseList()
{
    return {
        heal(0.30, 0.30, 0.02, 0.10, 0.10, 0), // A
        heal(0.30, 0.332, 0.02, 0.12, 0.50, 0), // B, 12.8 px below A
        clone(0.70, 0.70, 0.03, 0.2733, 0.26), // C, reads where A lies
        heal(0.80, 0.40, 0.03, 0.60, 0.10), // D
        makeSpot(0.10, 0.85, 0.03, SpotBlendClone, {}), // E, no source yet
        heal(0.50, 0.85, 0.04, 0.40, 0.55), // F
        clone(0.90, 0.85, 0.02, 0.75, 0.60), // G
        heal(0.55, 0.15, 0.025, 0.45, 0.30), // H
        heal(0.995, 0.99, 0.03, 0.70, 0.70), // I, over the last column and row
    };
}

} // namespace

TEST(SpotFixGeometry, EraseStrokeCoversTheFeatheredFootprintAtFullStrength)
{
    // D = 1000: r = 25, R = 25 + 0.5025 x 25 = 37.5625, N = 38.
    const BrushStroke stroke(false, 0.05, 50, 40, QPointF(0.5, 0.5), 0);
    const BrushStroke erase = SpotFixGeometry::eraseStroke(stroke, IntRect(0, 0, 600, 800));
    EXPECT_EQ(float(erase.size()), 0.076f);
    EXPECT_EQ(erase.feather(), 0);
    EXPECT_EQ(erase.opacity(), 100);
    EXPECT_TRUE(SpotFixGeometry::maskRect(stroke, IntRect(0, 0, 600, 800))
                    .EnclosedBy(SpotFixGeometry::maskRect(erase, IntRect(0, 0, 600, 800))));
}

TEST(SpotFixStage, HealInStripsEqualsSinglePassForEveryTileCount)
{
    const IntRect whole(0, 0, 2000, 2000);
    auto image = std::make_shared<KSImageBuffer>(PixelOrganization(ColorModelRGB, 3, false, kColorSpaceProPhoto), whole,
                                                 4, false);
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    for (int y = 0; y < 2000; ++y)
        for (int i = 0; i < 6000; ++i)
            reinterpret_cast<float*>(image->PixelAddress(0, y))[i] = u(rng);
    const IntRect box(100, 100, 200, 250);
    Mask mask(box);
    mask.Fill(0, box);
    mask.Fill(32768, box.Expanded(-5));
    const Vector2<float> position(1000.0f, 1000.0f);

    auto single = std::make_shared<KSImageBuffer>(image->organization, box, 4, false);
    single->CopyFrom(box, *image);
    {
        const Image<float> src(*image);
        Image<float> target(*single);
        HealWithShepardsMethod(src, position, mask, target, nullptr);
    }
    const int most = std::max(2, int(std::thread::hardware_concurrency()));
    for (int tiles = 1; tiles <= most; ++tiles) {
        Job job(tiles);
        SpotFixStage stage(nullptr);
        auto target = std::make_shared<KSImageBuffer>(image->organization, box, 4, false);
        target->CopyFrom(box, *image);
        ASSERT_EQ(stage.MultiThreadedBlendWithShepardsMethod(job.params, *image, position, mask, *target,
                                                             ActiveItemRenderCacheInterface()),
                  kKSResultSuccess);
        EXPECT_TRUE(samePixels(*target, *single, box)) << tiles << " tiles";
    }
}

TEST(SpotFixStage, CloneWeighsByTheMaskWithoutClampingAndLeavesGreyAlone)
{
    const IntRect r(0, 0, 8, 4);
    auto source = std::make_shared<KSImageBuffer>(PixelOrganization(ColorModelRGB, 3, false), r, 4, false);
    for (int y = 0; y < 4; ++y)
        for (int i = 0; i < 24; ++i)
            reinterpret_cast<float*>(source->PixelAddress(0, y))[i] = 1.5f + float(i) * 0.01f;
    const IntRect box(4, 1, 7, 2);
    Mask mask(box);
    *mask.SamplePtr(4, 1) = 0;
    *mask.SamplePtr(5, 1) = 32768;
    *mask.SamplePtr(6, 1) = 16384;
    auto target = std::make_shared<KSImageBuffer>(source->organization, box, 4, false);
    for (int i = 0; i < 9; ++i)
        reinterpret_cast<float*>(target->PixelAddress(4, 1))[i] = 0.25f;
    {
        const Image<float> s(*source);
        Image<float> t(*target);
        cloneStrip(s, Vector2<float>(0.5f, 0.0f), mask, t);
    }
    const float* t = reinterpret_cast<const float*>(target->PixelAddress(4, 1));
    const float* s = reinterpret_cast<const float*>(source->PixelAddress(0, 0));
    EXPECT_EQ(t[0], 0.25f); // weight 0: untouched
    for (int c = 0; c < 3; ++c) {
        const float sample = s[3 + c] * 0.5f + s[6 + c] * 0.5f; // x = 1.5 between columns 1 and 2
        EXPECT_FLOAT_EQ(t[3 + c], sample) << "full weight gives the source, above 1";
        EXPECT_FLOAT_EQ(t[6 + c], (s[6 + c] * 0.5f + s[9 + c] * 0.5f - 0.25f) * 0.5f + 0.25f);
    }

    auto grey = makeImage(r, 4, 3, 1);
    auto greyTarget = makeImage(box, 4, 5, 1);
    auto before = greyTarget->clone();
    const Image<float> gs(*grey);
    Image<float> gt(*greyTarget);
    cloneStrip(gs, Vector2<float>(0.5f, 0.0f), mask, gt);
    EXPECT_TRUE(samePixels(*greyTarget, *before, box));
}

TEST(SpotFixStage, HealWithoutRingClonesAndMasksShorterThanTheTileCountDrawOneStripPerRow)
{
    auto image = makeImage(IntRect(0, 0, 64, 64), 4);
    const IntRect box(30, 30, 40, 33);
    Mask full(box);
    full.Fill(20000, box);
    Job job(8);
    SpotFixStage stage(nullptr);
    auto healed = std::make_shared<KSImageBuffer>(image->organization, box, 4, false);
    auto cloned = std::make_shared<KSImageBuffer>(image->organization, box, 4, false);
    healed->CopyFrom(box, *image);
    cloned->CopyFrom(box, *image);
    const Vector2<float> at(5.25f, 7.5f);
    ASSERT_EQ(stage.MultiThreadedBlendWithShepardsMethod(job.params, *image, at, full, *healed,
                                                         ActiveItemRenderCacheInterface()),
              kKSResultSuccess);
    ASSERT_EQ(stage.MultiThreadedClone(job.params, *image, at, full, *cloned, ActiveItemRenderCacheInterface()),
              kKSResultSuccess);
    EXPECT_TRUE(samePixels(*healed, *cloned, box));
    EXPECT_FALSE(samePixels(*healed, *image, box));

    // Three rows, eight tiles: the stroke is drawn whole, as with one tile.
    job.params.outputBounds = IntRect(0, 0, 64, 64);
    const BrushStroke stroke(false, 0.1, 50, 100, QPointF(35.0 / 64, 31.5 / 64), 0);
    Mask one(box), many(box);
    Job single(1);
    single.params.outputBounds = job.params.outputBounds;
    ASSERT_EQ(stage.MultiThreadedGenerateMask(single.params, stroke, one, ActiveItemRenderCacheInterface()), 0);
    ASSERT_EQ(stage.MultiThreadedGenerateMask(job.params, stroke, many, ActiveItemRenderCacheInterface()), 0);
    EXPECT_TRUE(samePixels(one, many, box));
    EXPECT_GT(*one.SamplePtr(35, 31), 0);
}

TEST(SpotFixStage, EmptyListLeavesTheOutputUnsetAndCostsNothing)
{
    Job job(4);
    job.params.outputBounds = kImage;
    job.params.input = makeImage(kImage, 4);
    job.params.parameters.setValue(ParamKeys::SptF, QVariant::fromValue(SpotFixInfoList()));
    SpotFixStage stage(nullptr);
    ActiveItemRenderCacheInterface none;
    std::shared_ptr<ActiveImageCacheEntry> entry;
    EXPECT_TRUE(stage.RestoreFromCache(none, job.params, kImage, entry));
    EXPECT_EQ(stage.Process(job.params, nullptr, none), kKSResultSuccess);
    EXPECT_EQ(job.params.output, nullptr);
    EXPECT_EQ(stage.RelativeCost(job.params), 0.0);
}

TEST(SpotFixStage, SpotsThatApplyNothingLeaveTheImageAsItWas)
{
    const double huge = 1e300;
    const struct Case
    {
        const char* name;
        SpotFixInfo spot;
    } cases[] = {
        {"opacity 0", makeSpot(0.5, 0.5, 0.05, SpotBlendHeal, {QPointF(0.1, 0.1)}, 50, 0)},
        {"no points",
         [] {
             SpotFixInfo s = heal(0.5, 0.5, 0.05, 0.1, 0.1);
             s.stroke = BrushStroke(QList<QPointF>()).toString();
             return s;
         }()},
        {"outside the image", heal(3.0, -2.0, 0.05, 0.1, 0.1)},
        {"no source", makeSpot(0.5, 0.5, 0.05, SpotBlendHeal, {})},
        {"source 1e300 away", makeSpot(0.5, 0.5, 0.05, SpotBlendHeal, {QPointF(huge, 0.1)})},
        {"source NaN", makeSpot(0.5, 0.5, 0.05, SpotBlendClone, {QPointF(0.1, std::nan(""))})},
        {"heal from its own place",
         [] {
             const QRectF box = BrushStroke(false, 0.05, 50, 100, QPointF(0.5, 0.5), 0).boundingRect(kImage);
             return heal(0.5, 0.5, 0.05, (box.x() + 0.3) / 600.0, (box.y() + 0.2) / 400.0);
         }()},
    };
    auto source = makeImage(kImage, 4);
    for (const Case& c : cases) {
        const Rendered out = render(source, {c.spot});
        ASSERT_EQ(out.result, kKSResultSuccess) << c.name;
        EXPECT_TRUE(samePixels(*out.image, *source, kImage)) << c.name;
        // A spot that writes nothing widens nothing.
        Job job(1);
        job.params.outputBounds = kImage;
        job.params.parameters.setValue(ParamKeys::SptF, QVariant::fromValue(SpotFixInfoList{c.spot}));
        IntRect space = kImage;
        SpotFixStage stage(nullptr);
        const IntRect asked(10, 10, 20, 20);
        EXPECT_EQ(stage.InputRectForOutputRect(asked, asked, job.params, space), asked.Expanded(1)) << c.name;
    }
}

TEST(SpotFixStage, SpotsReadTheImageAsTheSpotsBeforeThemLeftIt)
{
    auto source = makeImage(kImage, 4);
    // The second reads the first's result; the third overlaps its own source.
    const SpotFixInfo first = heal(0.40, 0.40, 0.05, 0.10, 0.20);
    const SpotFixInfo second = clone(0.60, 0.60, 0.05, 0.37, 0.35);
    const SpotFixInfo third = heal(0.62, 0.62, 0.05, 0.595, 0.60);
    const SpotFixInfo fourth = clone(0.2, 0.7, 0.05, 0.19, 0.69);
    const Rendered all = render(source, {first, second, third, fourth}, nullptr, IntRect(), 7);
    ASSERT_EQ(all.result, kKSResultSuccess);
    const Rendered firstOnly = render(source, {first});
    const Rendered rest = render(firstOnly.image, {second, third, fourth}, nullptr, IntRect(), 1);
    EXPECT_TRUE(samePixels(*all.image, *rest.image, kImage)) << "one strip and seven strips agree";
    EXPECT_FALSE(samePixels(*all.image, *firstOnly.image, kImage));
}

TEST(SpotFixStage, SourcePartlyOutsideTheImageIsCutToWhatLiesInside)
{
    auto source = makeImage(kImage, 4);
    const SpotFixInfo spot = clone(0.06, 0.5, 0.03, -0.01, 0.45);
    const Rendered out = render(source, {spot});
    ASSERT_EQ(out.result, kKSResultSuccess);
    const BrushStroke stroke = SpotFixGeometry::strokeOf(spot);
    const IntRect mask = SpotFixGeometry::maskRect(stroke, kImage);
    const int shift
        = int(std::floor(SpotFixGeometry::sourceCorner(spot, stroke, kImage, mask, mask.left, mask.top).x)) - mask.left;
    const int firstReadable = -shift; // columns left of it would read x < 0
    ASSERT_GT(firstReadable, mask.left);
    const int cy = 200;
    EXPECT_EQ(std::memcmp(out.image->PixelAddress(mask.left, cy), source->PixelAddress(mask.left, cy),
                          size_t(firstReadable - mask.left) * size_t(source->pixelBytes)),
              0);
    EXPECT_NE(std::memcmp(out.image->PixelAddress(36, cy), source->PixelAddress(36, cy), size_t(source->pixelBytes)),
              0);
}

TEST(SpotFixStage, DiagnosticViewsPaintGreyOverTheSpotOnly)
{
    auto source = makeImage(kImage, 4);
    for (int blend : {SpotBlendShowMembraneWeights, SpotBlendShowBoundary, SpotBlendShowMask}) {
        const SpotFixInfo spot = makeSpot(0.5, 0.5, 0.04, blend, {QPointF(0.1, 0.1)});
        const Rendered out = render(source, {spot});
        ASSERT_EQ(out.result, kKSResultSuccess) << blend;
        const IntRect mask = SpotFixGeometry::maskRect(SpotFixGeometry::strokeOf(spot), kImage);
        Mask drawn(mask);
        Job job(1);
        job.params.outputBounds = kImage;
        SpotFixStage stage(nullptr);
        ASSERT_EQ(stage.MultiThreadedGenerateMask(job.params, SpotFixGeometry::strokeOf(spot), drawn,
                                                  ActiveItemRenderCacheInterface()),
                  0);
        for (int y = 0; y < kImage.bottom; ++y) {
            for (int x = 0; x < kImage.right; ++x) {
                const float* o = reinterpret_cast<const float*>(out.image->PixelAddress(x, y));
                const float* s = reinterpret_cast<const float*>(source->PixelAddress(x, y));
                if (!inside(mask, x, y)) {
                    ASSERT_TRUE(o[0] == s[0] && o[1] == s[1] && o[2] == s[2]) << blend << " " << x << "," << y;
                    continue;
                }
                ASSERT_TRUE(o[0] == o[1] && o[1] == o[2]) << blend << " " << x << "," << y;
                if (blend == SpotBlendShowMask) {
                    ASSERT_EQ(o[0], float(*drawn.SamplePtr(x, y)) / 32768.0f);
                }
            }
        }
    }
}

TEST(SpotFixStage, AbortEndsTheRender)
{
    auto source = makeImage(kImage, 4);
    auto delegate = std::make_shared<ProgressAbortDelegate>();
    delegate->setAborted(true);
    const Rendered out = render(source, {heal(0.5, 0.5, 0.05, 0.1, 0.1)}, nullptr, IntRect(), 4, delegate);
    EXPECT_EQ(out.result, kKSResultAborted);
}

TEST(SpotFixStage, EightAndSixteenBitImagesChangeOnlyTheSpotsPixels)
{
    for (int bytes : {1, 2}) {
        auto source = makeImage(kImage, bytes);
        if (bytes == 2) // values above the 16-bit maximum of 32768, as some readers leave them
            for (int y = 0; y < 40; ++y)
                std::fill_n(reinterpret_cast<uint16_t*>(source->PixelAddress(0, y)), 600 * 3, uint16_t(40000));
        const SpotFixInfoList spots{heal(0.5, 0.5, 0.05, 0.1, 0.3), clone(0.25, 0.6, 0.04, 0.6, 0.7)};
        const Rendered out = render(source, spots);
        ASSERT_EQ(out.result, kKSResultSuccess) << bytes;
        ASSERT_EQ(out.image->sampleBytes, bytes);
        IntRect touched;
        for (const SpotFixInfo& s : spots)
            touched = touched.Union(SpotFixGeometry::maskRect(SpotFixGeometry::strokeOf(s), kImage));
        int changed = 0;
        for (int y = 0; y < kImage.bottom; ++y)
            for (int x = 0; x < kImage.right; ++x) {
                const bool same
                    = std::memcmp(out.image->PixelAddress(x, y), source->PixelAddress(x, y), size_t(source->pixelBytes))
                    == 0;
                if (!inside(touched, x, y)) {
                    ASSERT_TRUE(same) << bytes << "-byte pixel " << x << "," << y;
                }
                changed += same ? 0 : 1;
            }
        EXPECT_GT(changed, 100) << bytes;
    }
}

TEST(SpotFixCache, UnchangedListIsTheCachedResultAndAnAddedSpotIsAppliedAlone)
{
    auto source = makeImage(kImage, 4);
    MemoryCache cache;
    const SpotFixInfoList first = baseList();
    ASSERT_EQ(render(source, first, &cache).result, kKSResultSuccess);
    ASSERT_EQ(cache.kept.size(), 1);

    auto restore = [&](const SpotFixInfoList& spots, SpotFixStage& stage, std::shared_ptr<ActiveImageCacheEntry>& e) {
        Job job(4);
        job.params.outputBounds = kImage;
        job.params.input = source;
        job.params.parameters.setValue(ParamKeys::SptF, QVariant::fromValue(spots));
        return stage.RestoreFromCache(cache, job.params, kImage, e);
    };
    SpotFixStage same(nullptr);
    std::shared_ptr<ActiveImageCacheEntry> entry;
    EXPECT_TRUE(restore(first, same, entry));
    EXPECT_NE(entry, nullptr);

    SpotFixInfoList more = first;
    const SpotFixInfo added = heal(0.4, 0.6, 0.03, 0.2, 0.2);
    more.append(added);
    SpotFixStage grown(nullptr);
    entry.reset();
    EXPECT_FALSE(restore(more, grown, entry));
    EXPECT_NE(entry, nullptr);
    ASSERT_EQ(grown.applyList.size(), 1);
    EXPECT_TRUE(grown.applyList.first() == added);
    EXPECT_TRUE(grown.eraseList.isEmpty());
}

TEST(SpotFixCache, PartialRenderEqualsFullRender)
{
    using Edit = std::function<void(SpotFixInfoList&)>;
    const struct Case
    {
        const char* name;
        Edit edit;
        bool partial;
        bool marked;
    } cases[] = {
        {"move", [](SpotFixInfoList& l) { l[0] = heal(0.32, 0.30, 0.02, 0.10, 0.10, 0); }, true, false},
        {"delete", [](SpotFixInfoList& l) { l.removeAt(5); }, true, false},
        {"blend", [](SpotFixInfoList& l) { l[3].blend = SpotBlendClone; }, true, false},
        {"size", [](SpotFixInfoList& l) { l[7] = heal(0.55, 0.15, 0.035, 0.45, 0.30); }, true, false},
        {"source added", [](SpotFixInfoList& l) { l[4].source = {QPointF(0.2, 0.6)}; }, true, false},
        {"source removed", [](SpotFixInfoList& l) { l[3].source.clear(); }, true, false},
        // Erasing A bites into B, which overlaps it in pixels only.
        {"overlapping pair",
         [](SpotFixInfoList& l) { l[0] = makeSpot(0.30, 0.30, 0.02, SpotBlendHeal, {QPointF(0.1, 0.1)}, 0, 60); }, true,
         false},
        // C reads from where A lies.
        {"source in a changed area", [](SpotFixInfoList& l) { l[0].source = {QPointF(0.05, 0.6)}; }, true, false},
        // A lands under D, which comes later.
        {"later spot over the new place", [](SpotFixInfoList& l) { l[0] = heal(0.78, 0.42, 0.02, 0.10, 0.10, 0); },
         true, false},
        {"move from the image corner", [](SpotFixInfoList& l) { l[8] = heal(0.95, 0.95, 0.03, 0.70, 0.70); }, true,
         false},
        {"added", [](SpotFixInfoList& l) { l.append(heal(0.4, 0.6, 0.03, 0.2, 0.2)); }, true, false},
        {"all deleted", [](SpotFixInfoList& l) { l.clear(); }, false, false},
        {"marked entry", [](SpotFixInfoList& l) { l[3].blend = SpotBlendClone; }, false, true},
    };
    auto source = makeImage(kImage, 4);
    for (const Case& c : cases) {
        MemoryCache cache;
        ASSERT_EQ(render(source, baseList(), &cache).result, kKSResultSuccess) << c.name;
        if (c.marked)
            cache.kept.first()->imageMissing = true;
        SpotFixInfoList edited = baseList();
        c.edit(edited);
        const Rendered partial = render(source, edited, &cache);
        const Rendered full = render(source, edited);
        ASSERT_EQ(partial.result, kKSResultSuccess) << c.name;
        ASSERT_EQ(full.result, kKSResultSuccess) << c.name;
        EXPECT_TRUE(samePixels(*partial.image, *full.image, kImage)) << c.name;
        const SpotFixStage& stage = partial.pipeline->spots();
        EXPECT_EQ(stage.applyList.size() < edited.size(), c.partial) << c.name;
    }
}

TEST(SpotFixStage, RegionRendersEqualCropsOfTheFullRender)
{
    auto source = makeImage(kImage, 4);
    const SpotFixInfoList spots = baseList() + SpotFixInfoList{heal(0.20, 0.20, 0.03, 0.28, 0.24)};
    const Rendered full = render(source, spots);
    ASSERT_EQ(full.result, kKSResultSuccess);
    // Region edges through A and B, D, F and the last spot's source.
    for (const IntRect& region : {IntRect(175, 95, 400, 260), IntRect(300, 150, 485, 390), IntRect(170, 70, 260, 130),
                                  IntRect(0, 0, 125, 125)}) {
        const Rendered part = render(source, spots, nullptr, region);
        ASSERT_EQ(part.result, kKSResultSuccess);
        EXPECT_TRUE(samePixels(*part.image, *full.image, region))
            << region.left << "," << region.top << "-" << region.right << "," << region.bottom;
    }
}

TEST(SpotFixStage, RunsWithoutRenderCacheAsTheBaseLayerStageCallsIt)
{
    auto source = makeImage(kImage, 4);
    const SpotFixInfoList spots = baseList();
    Job job(4);
    job.params.outputBounds = kImage;
    job.params.input = source;
    job.params.parameters.setValue(ParamKeys::SptF, QVariant::fromValue(spots));
    SpotFixStage stage(nullptr);
    ActiveItemRenderCacheInterface none;
    std::shared_ptr<ActiveImageCacheEntry> entry;
    EXPECT_FALSE(stage.RestoreFromCache(none, job.params, kImage, entry));
    ASSERT_EQ(stage.Process(job.params, nullptr, none), kKSResultSuccess);
    ASSERT_NE(job.params.output, nullptr);
    EXPECT_NE(job.params.output, source);
    EXPECT_TRUE(samePixels(*job.params.output, *render(source, spots).image, kImage));
}
