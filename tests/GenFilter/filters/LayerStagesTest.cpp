#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include "FrameworkLib/mediaitems/FillMaskSolid.h"
#include "FrameworkLib/mediaitems/MediaParams.h"
#include "FrameworkLib/mediaitems/StrokeList.h"
#include "FrameworkLib/render/ActiveImageCacheEntry.h"
#include "FrameworkLib/render/ActiveItemRenderCacheInterface.h"
#include "FrameworkLib/settings/ParameterKey.h"
#include "FrameworkLib/settings/ParameterRegistry.h"
#include "GenFilter/filters/GenerateBaseLayerStage.h"
#include "GenFilter/filters/LayerBlenderStage.h"
#include "GenFilter/filters/SetLayerImageMaskStage.h"
#include "GenFilter/filters/ShowLayerMaskStage.h"
#include "GenFilter/filters/StrovanFilter.h"
#include "GenFilter/filters/StrovanRenderPipeline.h"
#include "StageTestSupport.h"

using namespace stagetest;

namespace {

int k(const char (&code)[5])
{
    return paramKey(code);
}

const IntRect kImage(0, 0, 8, 6);
constexpr float kLayerValue = 0.8f;
constexpr float kBaseValue = 0.2f;

std::shared_ptr<KSImageBuffer> constant(float v, const IntRect& r = kImage, int space = kColorSpaceProPhoto)
{
    auto image = floatImage(r, 3, false, space);
    fillFloat(*image, [v](int x, int, int c) { return v + 0.01f * float(c) + 0.001f * float(x); });
    return image;
}

std::shared_ptr<KSImageBuffer> mask16(const IntRect& r, uint16_t value)
{
    auto mask
        = std::make_shared<KSImageBuffer>(PixelOrganization(ColorModelGray, 1, false, kColorSpaceNone), r, 2, false);
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            *shortPixel(*mask, x, y) = value;
    return mask;
}

QVariant strokes(bool untouched, int fills = 0)
{
    StrokeList list(untouched);
    for (int i = 0; i < fills; ++i)
        list.append(QVariant::fromValue(FillMaskSolid(100)));
    return QVariant::fromValue(list);
}

// A pipeline with one layer's state and the render values its stages read; the product's
// parameters declared for as long as it lives.
struct LayerFixture
{
    ParameterRegistry::ScopedOverride registry;
    StrovanFilter filter;
    StrovanRenderPipeline pipeline;
    Render render;

    explicit LayerFixture(int tiles = 4) : render(tiles)
    {
        filter.declareParameters();
        render.params.outputBounds = kImage;
        render.params.outputRegion = kImage;
        render.params.stageOutputRect = kImage;
    }
    MediaParams& params() { return render.params.parameters; }
    void set(int key, const QVariant& value) { params().setValueInLayer(0, key, value); }
};

float at(const KSImageBuffer& image, int x, int y, int c = 0)
{
    return floatPixel(image, x, y)[c];
}

KSResult blend(LayerFixture& f)
{
    LayerBlenderStage stage(&f.pipeline, 0);
    ActiveItemRenderCacheInterface none;
    return stage.Process(f.render.params, nullptr, none);
}

} // namespace

// The blend's shared cases: full strength over an empty mask shares an image, anything else
// blends per sample; the layer mask is released afterwards.
TEST(LayerBlenderStage, SharesOrBlendsByMaskAndStrength)
{
    struct Case
    {
        const char* name;
        bool base;
        bool untouched;
        int intensity;
        bool visible;
        enum Expect
        {
            Layer,
            Base,
            Midpoint,
            PassThrough
        } expect;
    };
    const Case cases[] = {
        {"new layer at 100 %", true, true, 100, true, Case::Layer},
        {"cleared mask at 100 %", true, false, 100, true, Case::Base},
        {"new layer at 50 %", true, true, 50, true, Case::Midpoint},
        {"hidden layer", true, true, 100, false, Case::Base},
        {"no base, untouched", false, true, 50, true, Case::Layer},
        {"no base, touched", false, false, 50, true, Case::PassThrough},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LayerFixture f;
        f.set(k("LyIn"), c.intensity);
        f.set(k("LyVi"), c.visible);
        const auto layer = constant(kLayerValue);
        const auto base = constant(kBaseValue);
        f.render.params.input = layer;
        f.pipeline.layerBase = c.base ? base : nullptr;
        f.pipeline.layerMaskUntouched = c.untouched;
        f.pipeline.layerMask = mask16(IntRect(0, 0, 1, 1), 0x8000); // released, unused: empty rectangle
        ASSERT_EQ(blend(f), kKSResultSuccess);
        EXPECT_EQ(f.pipeline.layerMask, nullptr);
        const auto& out = f.render.params.output;
        switch (c.expect) {
        case Case::Layer: EXPECT_EQ(out, layer); break;
        case Case::PassThrough: EXPECT_EQ(out, nullptr); break;
        case Case::Base:
        case Case::Midpoint:
            ASSERT_NE(out, nullptr);
            if (c.intensity == 100 && c.visible) {
                EXPECT_EQ(out, base);
                break;
            }
            for (int y = 0; y < 6; ++y)
                for (int x = 0; x < 8; ++x)
                    for (int ch = 0; ch < 3; ++ch) {
                        const float a = at(*layer, x, y, ch), b = at(*base, x, y, ch);
                        const float want = c.expect == Case::Base ? b : b + (a - b) * 0.5f;
                        ASSERT_FLOAT_EQ(at(*out, x, y, ch), want) << x << "," << y;
                    }
        }
    }
}

// A painted mask at full strength: full samples show the layer, half samples the midpoint,
// outside the mask's rectangle the base for a touched list and the layer for an untouched one
// (an erasing stroke over a new layer).
TEST(LayerBlenderStage, StrokeMaskInsideAndOutsideItsRectangle)
{
    for (bool untouched : {false, true}) {
        SCOPED_TRACE(untouched ? "untouched" : "touched");
        LayerFixture f;
        const auto layer = constant(kLayerValue);
        const auto base = constant(kBaseValue);
        f.render.params.input = layer;
        f.pipeline.layerBase = base;
        f.pipeline.layerMaskUntouched = untouched;
        f.pipeline.layerMaskRect = IntRect(2, 1, 5, 3);
        f.pipeline.layerMask = mask16(IntRect(2, 1, 5, 3), 0);
        *shortPixel(*f.pipeline.layerMask, 2, 1) = 0x8000;
        *shortPixel(*f.pipeline.layerMask, 3, 1) = 0x4000;
        ASSERT_EQ(blend(f), kKSResultSuccess);
        const auto& out = *f.render.params.output;
        EXPECT_FLOAT_EQ(at(out, 2, 1), at(*layer, 2, 1));
        EXPECT_FLOAT_EQ(at(out, 3, 1), (at(*layer, 3, 1) + at(*base, 3, 1)) * 0.5f);
        EXPECT_FLOAT_EQ(at(out, 4, 2), at(*base, 4, 2)); // mask 0 inside
        const auto& outside = untouched ? *layer : *base;
        for (auto [x, y] : {std::pair{0, 0}, {7, 5}, {1, 1}, {5, 2}})
            EXPECT_FLOAT_EQ(at(out, x, y), at(outside, x, y)) << x << "," << y;
    }
}

// A layout the masked blend cannot write fails the render instead of handing on an unwritten
// image.
TEST(LayerBlenderStage, UnsupportedLayoutFails)
{
    LayerFixture f;
    f.set(k("LyIn"), 50);
    f.pipeline.layerBase = constant(kBaseValue);
    const std::shared_ptr<KSImageBuffer> inputs[] = {
        std::make_shared<KSImageBuffer>(PixelOrganization(ColorModelRGB, 3, false, 1003), kImage, 2, false),
        std::make_shared<KSImageBuffer>(PixelOrganization(ColorModelCMYK, 4, false, 1003), kImage, 4, false),
        constant(kLayerValue, IntRect(0, 0, 4, 6)), // does not cover the region
    };
    for (const auto& input : inputs) {
        f.render.params.input = input;
        f.pipeline.layerMask = mask16(kImage, 0x8000);
        EXPECT_EQ(blend(f), kKSResultFailure);
        EXPECT_EQ(f.render.params.output, nullptr);
        EXPECT_EQ(f.pipeline.layerMask, nullptr);
    }
}

// Out-of-range intensities from files never make a layer stronger than full, and the blend
// comes out the same whatever the number of strips.
TEST(LayerBlenderStage, IntensitiesLimitedAndTileCountsAgree)
{
    struct Case
    {
        QVariant overall, layer;
        float strength;
    };
    const Case cases[] = {{100, 250, 1.0f}, {100, -5, 0.0f}, {1000000, 50, 0.5f}, {QStringLiteral("x"), 50, 0.0f}};
    for (const Case& c : cases) {
        LayerFixture f;
        f.set(k("OvIn"), c.overall);
        f.set(k("LyIn"), c.layer);
        EXPECT_FLOAT_EQ(layerStrength(f.params()), c.strength) << c.overall.toString().toStdString();
    }

    std::shared_ptr<KSImageBuffer> first;
    for (int tiles : {1, 3, 8}) {
        LayerFixture f(tiles);
        f.set(k("LyIn"), 70);
        f.render.params.input = constant(kLayerValue);
        f.pipeline.layerBase = constant(kBaseValue);
        f.pipeline.layerMaskUntouched = true;
        f.pipeline.layerMaskRect = IntRect(1, 2, 7, 5);
        f.pipeline.layerMask = mask16(IntRect(0, 1, 8, 5), 0);
        for (int y = 1; y < 5; ++y)
            for (int x = 0; x < 8; ++x)
                *shortPixel(*f.pipeline.layerMask, x, y) = uint16_t(x * 4096 + y * 7);
        ASSERT_EQ(blend(f), kKSResultSuccess);
        const auto out = f.render.params.output;
        if (!first) {
            first = out;
            continue;
        }
        for (int y = 0; y < 6; ++y)
            EXPECT_EQ(0, std::memcmp(out->PixelAddress(0, y), first->PixelAddress(0, y), 8 * 3 * sizeof(float)))
                << tiles << " tiles, row " << y;
    }
}

// The mask handed to the layer thumbnails: the layer mask scaled by 'LyIn' alone, the scaled
// full value or 0 where the mask does not reach, never past full strength.
TEST(SetLayerImageMaskStage, HandsImageAndScaledMask)
{
    struct Case
    {
        const char* name;
        QVariant intensity;
        bool withMask;
        bool untouched;
        uint16_t inside0, inside1, outside; // expected at mask samples 0x8000 and 1, and outside
    };
    const Case cases[] = {
        {"new layer at 70", 70, false, true, 22937, 22937, 22937},
        {"cleared mask", 70, false, false, 0, 0, 0},
        {"painted at 50", 50, true, false, 0x4000, 0, 0},
        {"erased new layer at 50", 50, true, true, 0x4000, 0, 0x4000},
        {"250 from a file", 250, true, false, 0x8000, 1, 0x8000},
        {"-5 from a file", -5, true, true, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LayerFixture f;
        f.render.params.jobKind = StrovanRenderPipeline::kLayerPreviewPurpose;
        f.set(k("LyIn"), c.intensity);
        f.set(k("OvIn"), 10); // plays no part
        f.set(k("BRst"), strokes(c.untouched, c.withMask ? 1 : 0));
        f.render.params.input = constant(kLayerValue);
        if (c.withMask) {
            f.pipeline.layerMask = mask16(IntRect(2, 2, 6, 4), 0x8000);
            *shortPixel(*f.pipeline.layerMask, 3, 2) = 1;
            f.pipeline.layerMaskRect = IntRect(2, 2, 6, 4);
            f.pipeline.layerMaskUntouched = c.untouched;
        }
        ActiveItemRenderCacheInterface cache(QUuid::createUuid(), 11);
        SetLayerImageMaskStage stage(&f.pipeline, 0);
        ASSERT_EQ(stage.Process(f.render.params, nullptr, cache), kKSResultSuccess);
        EXPECT_EQ(f.render.params.output, nullptr);
        ASSERT_TRUE(cache.layerImages.contains(0));
        EXPECT_EQ(cache.layerImages.value(0)->image, f.render.params.input);
        ASSERT_TRUE(cache.layerMasks.contains(0));
        const auto mask = cache.layerMasks.value(0)->image;
        ASSERT_NE(mask, nullptr);
        if (c.withMask && c.intensity.toInt() >= 100) {
            EXPECT_EQ(mask, f.pipeline.layerMask); // the layer mask itself
            continue;
        }
        EXPECT_EQ(mask->bounds, kImage);
        EXPECT_EQ(mask->sampleBytes, 2);
        const int x0 = c.withMask ? 2 : 0;
        const int x1 = c.withMask ? 3 : 1;
        EXPECT_EQ(*shortPixel(*mask, x0, 2), c.inside0);
        EXPECT_EQ(*shortPixel(*mask, x1, 2), c.inside1);
        EXPECT_EQ(*shortPixel(*mask, 0, 0), c.outside);
        EXPECT_EQ(*shortPixel(*mask, 7, 5), c.outside);
    }
}

// Samples above full in a mask never wrap past 16 bits once scaled; other kinds of render
// hand nothing.
TEST(SetLayerImageMaskStage, OverfullSamplesAndOtherRenders)
{
    auto mask = mask16(kImage, 0xFFFF);
    const auto scaled = scaledLayerMask(mask, false, 60, kImage);
    EXPECT_EQ(*shortPixel(*scaled, 4, 4), 0x8000 * 60 / 100);

    LayerFixture f;
    f.render.params.jobKind = 4;
    f.render.params.input = constant(kLayerValue);
    ActiveItemRenderCacheInterface cache(QUuid::createUuid(), 11);
    SetLayerImageMaskStage stage(&f.pipeline, 0);
    EXPECT_EQ(stage.Process(f.render.params, nullptr, cache), kKSResultSuccess);
    EXPECT_TRUE(cache.layerImages.isEmpty());
    EXPECT_TRUE(cache.layerMasks.isEmpty());
}

// The mask display tints 20 % red where the mask is on: everywhere for a new layer, only
// inside a touched stroke; a picture it cannot tint passes through.
TEST(ShowLayerMaskStage, TintsWhereTheMaskIsOn)
{
    const auto tinted = [](float b, int c) { return b + ((c == 0 ? 1.0f : 0.0f) - b) * (1.0f * 0.2f); };
    for (bool untouched : {true, false}) {
        SCOPED_TRACE(untouched ? "new layer" : "touched stroke");
        LayerFixture f(3);
        const auto picture = constant(0.5f);
        f.render.params.input = picture;
        f.pipeline.layerMaskUntouched = untouched;
        if (!untouched) {
            f.pipeline.layerMaskRect = IntRect(1, 1, 3, 3);
            f.pipeline.layerMask = mask16(IntRect(1, 1, 3, 3), 0x8000);
        }
        ShowLayerMaskStage stage(&f.pipeline);
        ActiveItemRenderCacheInterface none;
        ASSERT_EQ(stage.Process(f.render.params, nullptr, none), kKSResultSuccess);
        ASSERT_NE(f.render.params.output, nullptr);
        const auto& out = *f.render.params.output;
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 8; ++x) {
                const bool on = untouched || (x >= 1 && x < 3 && y >= 1 && y < 3);
                for (int c = 0; c < 3; ++c) {
                    const float b = at(*picture, x, y, c);
                    ASSERT_FLOAT_EQ(at(out, x, y, c), on ? tinted(b, c) : b) << x << "," << y << "," << c;
                }
            }
    }

    LayerFixture f;
    f.render.params.input = constant(0.5f, kImage, kColorSpaceSRGB);
    ShowLayerMaskStage stage(&f.pipeline);
    ActiveItemRenderCacheInterface none;
    EXPECT_EQ(stage.Process(f.render.params, nullptr, none), kKSResultSuccess);
    EXPECT_EQ(f.render.params.output, nullptr);
}

// Whether a base is made: not at full strength over an untouched empty mask in the normal
// display; yes in the mask display, over a cleared mask, or below full strength. The input
// always passes through.
TEST(GenerateBaseLayerStage, SkipsOnlyWhenTheLayerCoversAll)
{
    using P = PreviewDisplayParams;
    struct Case
    {
        const char* name;
        int intensity;
        bool untouched;
        P::DisplayMode mode;
        bool built;
    };
    const Case cases[] = {
        {"new layer", 100, true, P::Normal, false},
        {"new layer shown", 100, true, P::LayerMask, true},
        {"cleared mask", 100, false, P::Normal, true},
        {"half strength", 50, true, P::Normal, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LayerFixture f;
        f.set(k("LyIn"), c.intensity);
        f.set(k("BRst"), strokes(c.untouched));
        f.params().displayParams().previewForWrite().displayMode = c.mode;
        const auto input = constant(kLayerValue);
        f.render.params.input = input;
        f.pipeline.layerBase = constant(kBaseValue); // a previous layer's
        GenerateBaseLayerStage stage(&f.pipeline, 0);
        ActiveItemRenderCacheInterface none;
        ASSERT_EQ(stage.Process(f.render.params, nullptr, none), kKSResultSuccess);
        EXPECT_EQ(f.render.params.output, nullptr);
        EXPECT_EQ(f.render.params.input, input);
        EXPECT_EQ(f.pipeline.layerBase, c.built ? input : nullptr);
    }
}

// A black-and-white layer blending with black and white gets a grey base, equal in its three
// channels; without blending with black and white the colour base.
TEST(GenerateBaseLayerStage, BlackAndWhiteBase)
{
    for (bool blendGray : {true, false}) {
        LayerFixture f(3);
        f.set(k("LyIn"), 50);
        f.set(k("FiMO"), k("e4bw"));
        f.set(k("BnBW"), blendGray);
        auto input = floatImage(kImage, 3, true, kColorSpaceProPhoto);
        fillFloat(*input,
                  [](int x, int y, int c) { return c == 3 ? 0.75f : 0.1f * float(c + 1) + 0.05f * float(x + y); });
        f.render.params.input = input;
        GenerateBaseLayerStage stage(&f.pipeline, 0);
        ActiveItemRenderCacheInterface none;
        ASSERT_EQ(stage.Process(f.render.params, nullptr, none), kKSResultSuccess);
        const auto base = f.pipeline.layerBase;
        ASSERT_NE(base, nullptr);
        if (!blendGray) {
            EXPECT_EQ(base, input);
            continue;
        }
        EXPECT_NE(base, input);
        float brightest = 0.0f;
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 8; ++x) {
                const float* p = floatPixel(*base, x, y);
                EXPECT_EQ(p[0], p[1]);
                EXPECT_EQ(p[0], p[2]);
                EXPECT_EQ(p[3], 0.75f);
                brightest = std::max(brightest, p[0]);
            }
        EXPECT_GT(brightest, 0.3f);
    }
}

// Linear camera data is developed with default settings for the base; the render's own edit
// parameters and input come back whether the development ends normally or by a failed
// allocation.
TEST(GenerateBaseLayerStage, DefaultDevelopmentRestoresTheRender)
{
    LayerFixture f;
    f.set(k("LyIn"), 50);
    f.set(k("CFex"), 2.0);
    const MediaParams kept = f.params();
    const auto input = constant(0.3f, kImage, kColorSpaceLinearCamera);
    input->maxValue = 1;
    input->organization.extraData = recordBytes(proPhotoCameraRecord());
    f.render.params.input = input;
    GenerateBaseLayerStage stage(&f.pipeline, 0);
    ActiveItemRenderCacheInterface none;
    ASSERT_EQ(stage.Process(f.render.params, nullptr, none), kKSResultSuccess);
    ASSERT_NE(f.pipeline.layerBase, nullptr);
    EXPECT_NE(f.pipeline.layerBase, input);
    EXPECT_EQ(f.render.params.input, input);
    EXPECT_TRUE(f.params() == kept);

    const size_t limit = KSImageBuffer::AllocationLimit();
    KSImageBuffer::SetAllocationLimit(16);
    EXPECT_THROW(stage.Process(f.render.params, nullptr, none), std::bad_alloc);
    KSImageBuffer::SetAllocationLimit(limit);
    EXPECT_EQ(f.render.params.input, input);
    EXPECT_TRUE(f.params() == kept);
}

// The cached base answers only for the same values and the same mask emptiness and
// untouched flag; a stage before it that rendered again makes it render again too.
TEST(GenerateBaseLayerStage, CacheKeyedByValuesAndMaskState)
{
    class Cache : public ActiveItemRenderCacheInterface
    {
    public:
        Cache() : ActiveItemRenderCacheInterface(QUuid::createUuid(), 0) {}
        std::shared_ptr<ActiveImageCacheEntry> lookup(const IntRect&, const IntRect&, int, const QString&, int) override
        {
            return kept;
        }
        void store(const std::shared_ptr<ActiveImageCacheEntry>& entry, const IntRect&, int, const QString&,
                   int) override
        {
            kept = entry;
        }
        std::shared_ptr<ActiveImageCacheEntry> kept;
    };
    LayerFixture f;
    f.set(k("LyIn"), 50);
    f.set(k("BRst"), strokes(true));
    const auto input = constant(kLayerValue);
    f.render.params.input = input;
    GenerateBaseLayerStage stage(&f.pipeline, 0);
    Cache cache;
    ASSERT_EQ(stage.Process(f.render.params, nullptr, cache), kKSResultSuccess);
    stage.StoreToCache(cache, f.render.params, nullptr);
    ASSERT_NE(cache.kept, nullptr);
    EXPECT_EQ(cache.kept->image, input);

    std::shared_ptr<ActiveImageCacheEntry> entry;
    f.pipeline.layerBase.reset();
    EXPECT_TRUE(stage.RestoreFromCache(cache, f.render.params, kImage, entry));
    EXPECT_EQ(f.pipeline.layerBase, input);
    // The runner skips the stage and keeps its input: the entry it gets has no image.
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->image, nullptr);
    EXPECT_EQ(stage.stageInfo.value(QStringLiteral("CacheHit")).toBool(), true);

    f.set(k("BRst"), strokes(true, 1)); // items now
    EXPECT_FALSE(stage.RestoreFromCache(cache, f.render.params, kImage, entry));
    EXPECT_EQ(f.pipeline.layerBase, nullptr);
    f.set(k("BRst"), strokes(false)); // cleared
    EXPECT_FALSE(stage.RestoreFromCache(cache, f.render.params, kImage, entry));
    f.set(k("BRst"), strokes(true));
    f.set(k("BnBW"), false);
    EXPECT_FALSE(stage.RestoreFromCache(cache, f.render.params, kImage, entry));
    f.set(k("BnBW"), true);
    EXPECT_TRUE(stage.RestoreFromCache(cache, f.render.params, kImage, entry));
    f.pipeline.restoreBlocked = true;
    EXPECT_FALSE(stage.RestoreFromCache(cache, f.render.params, kImage, entry));
}

// The grey base and the mask display tint come out the same whatever the number of strips.
TEST(LayerStages, GrayBaseAndTintAgreeAcrossTileCounts)
{
    std::shared_ptr<KSImageBuffer> firstBase, firstTint;
    for (int tiles : {1, 3, 8}) {
        SCOPED_TRACE(tiles);
        LayerFixture f(tiles);
        f.set(k("LyIn"), 40);
        f.set(k("FiMO"), k("e4bw"));
        auto input = floatImage(kImage, 3, false, kColorSpaceProPhoto);
        fillFloat(*input, [](int x, int y, int c) { return 0.05f * float(x + 2 * c) + 0.07f * float(y); });
        f.render.params.input = input;
        GenerateBaseLayerStage base(&f.pipeline, 0);
        ActiveItemRenderCacheInterface none;
        ASSERT_EQ(base.Process(f.render.params, nullptr, none), kKSResultSuccess);
        ASSERT_NE(f.pipeline.layerBase, input);

        f.pipeline.layerMaskUntouched = false;
        f.pipeline.layerMaskRect = IntRect(1, 1, 7, 5);
        f.pipeline.layerMask = mask16(IntRect(0, 0, 8, 6), 0);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 8; ++x)
                *shortPixel(*f.pipeline.layerMask, x, y) = uint16_t(4000 * x + 100 * y);
        ShowLayerMaskStage tint(&f.pipeline);
        ASSERT_EQ(tint.Process(f.render.params, nullptr, none), kKSResultSuccess);
        ASSERT_NE(f.render.params.output, nullptr);
        if (!firstBase) {
            firstBase = f.pipeline.layerBase;
            firstTint = f.render.params.output;
            continue;
        }
        for (int y = 0; y < 6; ++y) {
            EXPECT_EQ(0, std::memcmp(f.pipeline.layerBase->PixelAddress(0, y), firstBase->PixelAddress(0, y), 8 * 12));
            EXPECT_EQ(0,
                      std::memcmp(f.render.params.output->PixelAddress(0, y), firstTint->PixelAddress(0, y), 8 * 12));
        }
    }
}
