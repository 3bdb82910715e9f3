#include "GenFilter/filters/BokehStage.h"

#include <atomic>
#include <cmath>

#include <QString>

#include <gtest/gtest.h>

#include "FrameworkLib/mediaitems/DisplayParams.h"
#include "FrameworkLib/mediaitems/MediaParams.h"
#include "FrameworkLib/render/ActiveItemRenderCacheInterface.h"
#include "FrameworkLib/render/RenderParameters.h"
#include "FrameworkLib/settings/ParameterKey.h"
#include "kslib/KSImageBuffer.h"
#include "kslib/KSPixelOrg.h"
#include "kslib/KSTypeDefinitions.h"

namespace {

void setLayer(MediaParams& p, int amount)
{
    p.setValue(paramKey("LyVi"), true);
    p.setValue(paramKey("OvIn"), 100);
    p.setValue(paramKey("LyIn"), 100);
    p.setValue(paramKey("BKen"), true);
    p.setValue(paramKey("BKmb"), amount);
}

// A float ProPhoto RGB(A) image with smooth detail and a few bright points.
std::shared_ptr<KSImageBuffer> picture(const IntRect& r, bool alpha, bool alphaLast = true, int sampleBytes = 4)
{
    PixelOrganization org(ColorModelRGB, 3, alpha, kColorSpaceProPhoto);
    org.opacityLast = alphaLast ? 1 : 0;
    auto img = std::make_shared<KSImageBuffer>(org, r, sampleBytes, false);
    const int first = org.FirstColorIndex();
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) {
            float v[4] = {0.5f + 0.4f * std::sin(0.3f * float(x)), 0.4f + 0.3f * std::cos(0.21f * float(y)),
                          (x % 17 == 3 && y % 13 == 5) ? 1.0f : 0.2f, 0.25f + 0.7f * float(x % 5) / 4.0f};
            for (int c = 0; c < 3 + (alpha ? 1 : 0); ++c) {
                const int slot = c < 3 ? first + c : org.OpacityIndex();
                unsigned char* px = img->PixelAddress(x, y);
                if (sampleBytes == 4)
                    reinterpret_cast<float*>(px)[slot] = v[c];
                else
                    reinterpret_cast<uint16_t*>(px)[slot] = uint16_t(v[c] * 32768.0f);
            }
        }
    return img;
}

class AbortAfter : public AbortTester
{
public:
    explicit AbortAfter(int n) : left(n) {}
    bool IsAborted() override { return left.fetch_sub(1) <= 0; }
    std::atomic<int> left;
};

struct BokehRender
{
    DummyAbortTester neverAbort;
    AbortTester* abort = &neverAbort;
    RenderParameters params;
    BlurRenderStage stage{nullptr, 0};

    explicit BokehRender(int amount)
    {
        setLayer(params.parameters, amount);
        params.parameters.setValue(paramKey("BKsf"), 0);
    }
    MediaParams& p() { return params.parameters; }
    KSResult run(const std::shared_ptr<KSImageBuffer>& image, const IntRect& output, int tiles)
    {
        params.abortTester = abort;
        params.tileCount = tiles;
        params.outputBounds = image->bounds;
        params.sourceView = image;
        params.input = image;
        params.stageOutputRect = output;
        params.output.reset();
        ActiveItemRenderCacheInterface cache;
        return stage.Process(params, std::make_shared<DummyProgressUpdateSink>(), cache);
    }
};

float channel(const KSImageBuffer& img, int x, int y, int c)
{
    return reinterpret_cast<const float*>(img.PixelAddress(x, y))[c];
}

} // namespace

TEST(BokehStage, InputRectMarginAndRelativeCost)
{
    RenderParameters params;
    setLayer(params.parameters, 100);
    params.parameters.setValue(paramKey("BKcr"), 10);
    params.parameters.setValue(paramKey("BKsf"), 0);
    params.outputBounds = IntRect(0, 0, 4000, 3000);
    BlurRenderStage stage(nullptr, 0);
    IntRect space = params.outputBounds;
    EXPECT_EQ(stage.InputRectForOutputRect(IntRect(0, 0, 512, 512), space, params, space),
              IntRect(-291, -291, 813, 813));
    for (const IntRect& r : {IntRect(3, 7, 100, 50), IntRect(-5, 0, 1, 333)}) {
        const IntRect in = stage.InputRectForOutputRect(r, space, params, space);
        EXPECT_EQ((in.Width() - 32) % 16, 0);
        EXPECT_EQ((in.Height() - 32) % 16, 0);
    }
    // Outside values go through the panel ranges: a zoom of -1000 or a huge amount must not
    // turn the margin into infinity or NaN.
    params.parameters.setValue(paramKey("BKsf"), -1000);
    params.parameters.setValue(paramKey("BKmb"), 1000000);
    const IntRect wild = stage.InputRectForOutputRect(IntRect(0, 0, 512, 512), space, params, space);
    EXPECT_EQ(wild, IntRect(-291, -291, 813, 813));

    EXPECT_FLOAT_EQ(bokehGrainSize(params.parameters, params.outputBounds), 2.5f);

    struct
    {
        int amount;
        double cost;
    } costs[] = {{0, 0.05}, {1, 2.04}, {100, 100.05}};
    for (const auto& c : costs) {
        params.parameters.setValue(paramKey("BKmb"), c.amount);
        EXPECT_NEAR(stage.RelativeCost(params), c.cost, 1e-5) << c.amount;
    }
}

TEST(BokehDepthMap, RegionsShapeTheDepth)
{
    const IntRect full(0, 0, 400, 300); // D = 500
    SingleChannelImage<float> map(full);
    auto run = [&](const FocusRegions& regions) {
        map.Fill(0.0f, full);
        applyFocusRegions(regions, map, full);
    };
    auto at = [&](float distance) { return *map.SamplePtr(200 + int(distance), 150); };

    run({FocusRegion::radial()});
    EXPECT_EQ(at(0), 1.0f);
    EXPECT_EQ(at(0.12f * 500 - 1), 1.0f);
    EXPECT_GT(at(0.2f * 500), 0.0f);
    EXPECT_LT(at(0.2f * 500), 1.0f);
    EXPECT_EQ(at(0.28f * 500 + 1), 0.0f);

    FocusRegion clear = FocusRegion::radial();
    clear.opacity = 0.0f;
    run({clear});
    EXPECT_EQ(at(0), 0.0f);

    // Later regions act on earlier results: an inverted one blurs its inside again.
    FocusRegion inverted = FocusRegion::radial();
    inverted.invert = true;
    inverted.radiusX = inverted.radiusY = 0.05f;
    inverted.feather = 0.0f;
    run({FocusRegion::radial(), inverted});
    EXPECT_EQ(at(0), 0.0f);
    EXPECT_EQ(at(40), 1.0f);

    // A half plane keeps the side towards (-sin a, cos a) sharp: below the centre for angle 0.
    run({FocusRegion::planar(3)});
    EXPECT_EQ(*map.SamplePtr(200, 290), 1.0f);
    EXPECT_EQ(*map.SamplePtr(200, 5), 0.0f);

    // Unusable regions are skipped rather than filling the map with NaN.
    FocusRegion flat = FocusRegion::radial();
    flat.radiusX = -0.001f / 500;
    FocusRegion lost = FocusRegion::radial();
    lost.centreX = std::nan("");
    FocusRegion frayed = FocusRegion::radial();
    frayed.feather = std::nanf("");
    run({flat, lost, frayed, FocusRegion::radial()});
    for (int y = 0; y < 300; y += 7)
        for (int x = 0; x < 400; x += 7)
            ASSERT_FALSE(std::isnan(*map.SamplePtr(x, y)));
    // Only the usable region acted: a NaN comparison would have put everything in focus.
    EXPECT_EQ(at(0), 1.0f);
    EXPECT_EQ(at(0.28f * 500 + 1), 0.0f);
    EXPECT_EQ(*map.SamplePtr(5, 5), 0.0f);
}

TEST(BokehDepthMap, RegionsComeFromTheLayerText)
{
    // 100 x 100: D = 141.42. The depth display shows the map the text gives.
    const IntRect r(0, 0, 100, 100);
    auto image = picture(r, false);
    // Empty, unreadable, or promising only regions of an unknown kind: the default region, as
    // the default text itself gives.
    const char* const texts[] = {"", "regions", "2 0 9 1 2 3", "1 0 1 0 0 0.2 0.2 0 0.4"};
    for (const char* text : texts) {
        BokehRender render(50);
        render.p().displayParams().previewForWrite().displayMode = PreviewDisplayParams::BokehFocusMask;
        render.p().setValue(paramKey("BKre"), QString::fromLatin1(text));
        ASSERT_EQ(render.run(image, r, 3), kKSResultSuccess) << text;
        const KSImageBuffer& depth = *render.params.output;
        // Full focus within 0.6 x 0.2 D of the middle, none beyond 1.4 x 0.2 D.
        for (int d : {0, 16})
            EXPECT_EQ(channel(depth, 50 + d, 50, 0), 1.0f) << text << " at " << d;
        EXPECT_EQ(channel(depth, 90, 50, 0), 0.0f) << text;
        EXPECT_EQ(channel(depth, 50, 10, 0), 0.0f) << text;
        EXPECT_TRUE(render.stage.regions.empty());
    }

    // One radial region of 0.1 D, a tenth of D right of the middle: its own centre is sharp, the
    // mirrored point and the corners are not, and the zoom turns about it.
    BokehRender render(50);
    render.p().displayParams().previewForWrite().displayMode = PreviewDisplayParams::BokehFocusMask;
    render.p().setValue(paramKey("BKre"), QStringLiteral("1 0 1 0.1 0 0.1 0.1 0 0.4"));
    ASSERT_EQ(render.run(image, r, 2), kKSResultSuccess);
    const KSImageBuffer& depth = *render.params.output;
    EXPECT_EQ(channel(depth, 64, 50, 0), 1.0f);
    EXPECT_LT(channel(depth, 50, 50, 0), 1.0f);
    EXPECT_EQ(channel(depth, 36, 50, 0), 0.0f);
    EXPECT_EQ(channel(depth, 0, 0, 0), 0.0f);
    EXPECT_NEAR(render.stage.motionCentre.first, 50.0f + 14.142f, 0.01f);
    EXPECT_NEAR(render.stage.motionCentre.second, 50.0f, 0.01f);

    // A readable list of no regions is not the default: nothing is in focus.
    BokehRender none(50);
    none.p().displayParams().previewForWrite().displayMode = PreviewDisplayParams::BokehFocusMask;
    none.p().setValue(paramKey("BKre"), QStringLiteral("0"));
    ASSERT_EQ(none.run(image, r, 2), kKSResultSuccess);
    EXPECT_EQ(channel(*none.params.output, 50, 50, 0), 0.0f);
}

TEST(BokehDepthMap, SelectionMaskFromEachSampleSize)
{
    const IntRect sel(0, 0, 3, 1);
    const IntRect maskRect(0, 0, 4, 1);
    struct Case
    {
        int bytes;
        bool invert;
        float edge;
        float expected[4];
    } cases[] = {{1, false, 1.0f, {0, 1, 1, 0}},
                 {2, false, 1.0f, {0, 1, 1, 0}},
                 {4, true, 1.0f, {1, 0, 0, 1}},
                 {4, false, 0.0f, {0.2f, 0.6f, 1.0f, 0}}};
    for (const Case& c : cases) {
        KSImageBuffer selection(PixelOrganization(), sel, c.bytes, false);
        const float values[3] = {0.2f, 0.6f, 1.0f};
        for (int x = 0; x < 3; ++x) {
            unsigned char* px = selection.PixelAddress(x, 0);
            if (c.bytes == 1)
                *px = uint8_t(values[x] * 255.0f + 0.5f);
            else if (c.bytes == 2)
                *reinterpret_cast<uint16_t*>(px) = uint16_t(values[x] * 32768.0f);
            else
                *reinterpret_cast<float*>(px) = values[x];
        }
        SingleChannelImage<float> mask(maskRect);
        selectionToMask(mask, selection, c.invert, c.edge);
        for (int x = 0; x < 4; ++x)
            EXPECT_NEAR(*mask.SamplePtr(x, 0), c.expected[x], 0.003f) << c.bytes << " bytes, x " << x;
    }
}

TEST(BokehPlanes, AlphaFirstAndLastGiveTheSamePlanes)
{
    const IntRect r(0, 0, 12, 9);
    const IntRect work(-4, -4, 16, 12);
    BokehPlanes last, first;
    for (int i = 0; i < 4; ++i) {
        last.push_back(std::make_shared<SingleChannelImage<float>>(work));
        first.push_back(std::make_shared<SingleChannelImage<float>>(work));
    }
    extractLinearPlanes(1.8f, *picture(r, true, true), true, last);
    extractLinearPlanes(1.8f, *picture(r, true, false), true, first);
    for (int i = 0; i < 4; ++i)
        for (int y = work.top; y < work.bottom; ++y)
            for (int x = work.left; x < work.right; ++x)
                ASSERT_EQ(*last[size_t(i)]->SamplePtr(x, y), *first[size_t(i)]->SamplePtr(x, y));
    // Premultiplied linear light, alpha plane last; mirrored outside the image.
    const float a = std::pow(0.25f + 0.7f * 2 / 4.0f, 1.8f);
    EXPECT_NEAR(*last[3]->SamplePtr(2, 0), a, 1e-6f);
    EXPECT_NEAR(*last[0]->SamplePtr(2, 0), std::pow(0.5f + 0.4f * std::sin(0.6f), 1.8f) * a, 1e-6f);
    EXPECT_EQ(*last[0]->SamplePtr(-1, 0), *last[0]->SamplePtr(1, 0));
}

TEST(BokehStage, TileCountsAgreeAndGrainJoins)
{
    // Grain, highlight boost and a focus region on a small image: every tiling must give the
    // same picture. The levels come from the whole map once per render and the grain from
    // absolute positions, so tiles differ only by rounding: each tile's transforms have their
    // own sizes and its kernel boxes, cut where the kernel falls below 0.001 of its peak,
    // sit at other offsets in them. That moves samples by about 3e-7 here; 1e-5 leaves room.
    const IntRect r(0, 0, 96, 72);
    auto image = picture(r, false);
    std::shared_ptr<KSImageBuffer> reference;
    for (int tiles : {1, 4, 9}) {
        BokehRender render(100);
        render.p().setValue(paramKey("BKgr"), 60);
        render.p().setValue(paramKey("BKht"), 30);
        render.p().setValue(paramKey("BKea"), 50);
        FocusRegion region = FocusRegion::radial();
        region.radiusX = region.radiusY = 0.1f;
        render.stage.setFocusRegions({region});
        ASSERT_EQ(render.run(image, r, tiles), kKSResultSuccess) << tiles;
        ASSERT_TRUE(render.params.output);
        EXPECT_TRUE(render.stage.regions.empty());
        if (!reference) {
            reference = render.params.output;
            continue;
        }
        float worst = 0;
        for (int y = 0; y < 72; ++y)
            for (int x = 0; x < 96; ++x)
                for (int c = 0; c < 3; ++c)
                    worst = std::max(worst,
                                     std::fabs(channel(*render.params.output, x, y, c) - channel(*reference, x, y, c)));
        EXPECT_LT(worst, 1e-5f) << tiles << " tiles";
    }
    // The centre stays sharp, apart from the grain that never reaches depth 1.
    EXPECT_NEAR(channel(*reference, 48, 36, 0), channel(*image, 48, 36, 0), 1e-4f);
    // Far from the region the picture is blurred: the sine along x flattens.
    auto rangeOf = [](const KSImageBuffer& img) {
        float lo = 1e9f, hi = -1e9f;
        for (int x = 0; x < 96; ++x) {
            lo = std::min(lo, channel(img, x, 2, 0));
            hi = std::max(hi, channel(img, x, 2, 0));
        }
        return hi - lo;
    };
    EXPECT_LT(rangeOf(*reference), 0.75f * rangeOf(*image));
}

TEST(BokehStage, SmallRadiusCopiesAndSixteenBitIsWritten)
{
    // r = 0.01 x 100 x 0.05 = 0.05 px: no kernel; the tile is the input again.
    const IntRect r(0, 0, 80, 60);
    auto image = picture(r, true);
    BokehRender render(1);
    ASSERT_EQ(render.run(image, r, 4), kKSResultSuccess);
    for (int y = 0; y < 60; y += 11)
        for (int x = 0; x < 80; x += 7)
            for (int c = 0; c < 4; ++c)
                ASSERT_NEAR(channel(*render.params.output, x, y, c), channel(*image, x, y, c), 1e-5f);

    auto wide = picture(r, false, true, 2);
    BokehRender deep(1);
    ASSERT_EQ(deep.run(wide, r, 1), kKSResultSuccess);
    ASSERT_EQ(deep.params.output->sampleBytes, 2);
    for (int x = 0; x < 80; x += 9) {
        const uint16_t* in = reinterpret_cast<const uint16_t*>(wide->PixelAddress(x, 5));
        const uint16_t* out = reinterpret_cast<const uint16_t*>(deep.params.output->PixelAddress(x, 5));
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(out[c], in[c], 2) << x;
    }
}

TEST(BokehStage, DepthDisplayOffAbortAndOutsideValues)
{
    const IntRect r(0, 0, 64, 48);
    auto image = picture(r, false);
    {
        BokehRender render(50);
        render.p().displayParams().previewForWrite().displayMode = PreviewDisplayParams::BokehFocusMask;
        render.stage.setFocusRegions({FocusRegion::radial()});
        ASSERT_EQ(render.run(image, r, 4), kKSResultSuccess);
        EXPECT_EQ(render.params.output->sampleBytes, 4);
        EXPECT_EQ(channel(*render.params.output, 32, 24, 1), 1.0f);
        EXPECT_EQ(channel(*render.params.output, 0, 0, 2), 0.0f);
    }
    {
        // Any other preview mode renders the blur itself into a float image.
        BokehRender render(100);
        render.p().displayParams().previewForWrite().displayMode = 2;
        ASSERT_EQ(render.run(image, r, 2), kKSResultSuccess);
        EXPECT_EQ(render.params.output->sampleBytes, 4);
        EXPECT_GT(channel(*render.params.output, 2, 2, 1), 0.2f);
    }
    {
        BokehRender render(0);
        EXPECT_EQ(render.run(image, r, 1), kKSResultSuccess);
        EXPECT_FALSE(render.params.output);
        EXPECT_DOUBLE_EQ(render.stage.RelativeCost(render.params), 0.05);
    }
    {
        // Cancelled in the depth pass: 1, and no blur task touches the output.
        BokehRender render(100);
        AbortAfter cancel(1);
        render.abort = &cancel;
        EXPECT_EQ(render.run(image, r, 1), kKSResultAborted);
        EXPECT_GE(cancel.left.load(), -3);
    }
    {
        // A depth map beyond the memory budget is refused with -108 before it is allocated.
        BokehRender render(100);
        auto small = picture(r, false);
        render.params.outputBounds = IntRect(0, 0, 400000, 300000);
        render.params.abortTester = render.abort;
        render.params.input = small;
        render.params.stageOutputRect = r;
        ActiveItemRenderCacheInterface cache;
        EXPECT_EQ(render.stage.Process(render.params, nullptr, cache), kKSResultOutOfMemory);
    }
    {
        // Sidecar values far outside the panel: held to its ranges, rendered within budget.
        auto selection = std::make_shared<KSImageBuffer>(PixelOrganization(), r, 4, false);
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x)
                *reinterpret_cast<float*>(selection->PixelAddress(x, y)) = x < 32 ? 1.0f : 0.0f;
        BokehRender render(100);
        render.p().setValue(paramKey("BKsf"), -1000);
        render.p().setValue(paramKey("BKaa"), 1000000);
        render.p().setValue(paramKey("BKco"), 1000000);
        render.params.auxiliaryImage = selection;
        ASSERT_EQ(render.run(image, r, 4), kKSResultSuccess);
        for (int y = 0; y < 48; y += 5)
            for (int x = 0; x < 64; x += 5)
                for (int c = 0; c < 3; ++c)
                    ASSERT_TRUE(std::isfinite(channel(*render.params.output, x, y, c)));
        // The selected half stays sharp.
        EXPECT_NEAR(channel(*render.params.output, 5, 20, 0), channel(*image, 5, 20, 0), 1e-3f);
    }
}
