#include "GenFilter/filters/UnpackStage.h"

#include <cmath>
#include <cstring>

#include <QMap>
#include <gtest/gtest.h>
#include <lcms2.h>

#include "FrameworkLib/mediaitems/MediaParams.h"
#include "FrameworkLib/render/ActiveImageCacheEntry.h"
#include "FrameworkLib/render/ActiveItemRenderCacheInterface.h"
#include "GenFilter/filters/StrovanRenderPipeline.h"
#include "StageTestSupport.h"

using namespace stagetest;

namespace {

class MapCache : public ActiveItemRenderCacheInterface
{
public:
    MapCache() : ActiveItemRenderCacheInterface(QUuid::createUuid(), 0) {}
    std::shared_ptr<ActiveImageCacheEntry> lookup(const IntRect&, const IntRect&, int stageNumber,
                                                  const QString& cacheKey, int) override
    {
        return entries.value(makeKey(stageNumber, cacheKey));
    }
    void store(const std::shared_ptr<ActiveImageCacheEntry>& entry, const IntRect&, int stageNumber,
               const QString& cacheKey, int) override
    {
        entries.insert(makeKey(stageNumber, cacheKey), entry);
    }
    QMap<QString, std::shared_ptr<ActiveImageCacheEntry>> entries;
};

// The linear ProPhoto profile under a description that starts with "ProPhoto".
IccBytes linearProfileNamedProPhoto()
{
    const IccBytes linear = ColorManager::serializeProfile(ColorManager::createLinearProPhotoProfile());
    cmsHPROFILE p = cmsOpenProfileFromMem(linear->data(), cmsUInt32Number(linear->size()));
    cmsMLU* mlu = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(mlu, "en", "US", "ProPhoto Linear");
    cmsWriteTag(p, cmsSigProfileDescriptionTag, mlu);
    cmsMLUfree(mlu);
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(p, nullptr, &size);
    auto bytes = std::make_shared<std::vector<unsigned char>>(size);
    cmsSaveProfileToMem(p, bytes->data(), &size);
    cmsCloseProfile(p);
    return bytes;
}

// A 4 x 3 float source in the given space, every sample v.
std::shared_ptr<KSImageBuffer> uniform(int space, float v, IccBytes icc = nullptr)
{
    auto image = floatImage(IntRect(0, 0, 4, 3), 3, false, space);
    image->maxValue = 1;
    image->organization.iccProfile = std::move(icc);
    fillFloat(*image, [v](int, int, int) { return v; });
    return image;
}

struct UnpackRun
{
    StrovanRenderPipeline pipeline;
    UnpackStage stage{&pipeline};
    Render render{3};
    std::shared_ptr<KSImageBuffer> destination;
    ActiveItemRenderCacheInterface cache;

    explicit UnpackRun(int destinationSpace = kColorSpaceProPhoto)
    {
        destination = floatImage(IntRect(0, 0, 4, 3), 3, false, destinationSpace);
        render.params.destinationView = destination;
    }
    KSResult run(const std::shared_ptr<KSImageBuffer>& source, const IntRect& region = IntRect(0, 0, 4, 3))
    {
        render.params.input = source;
        render.params.sourceView = source;
        render.params.stageOutputRect = region;
        return stage.Process(render.params, std::make_shared<DummyProgressUpdateSink>(), cache);
    }
};

} // namespace

TEST(UnpackStage, ColourSpacesOfTheSource)
{
    const float encodedHalf = std::pow(0.5f, 1.0f / 1.8f);
    const IccBytes builtIn = ColorManager::serializeProfile(ColorManager::createProPhotoProfile());
    struct Case
    {
        const char* what;
        std::shared_ptr<KSImageBuffer> source;
        float expected; // every sample of the output; NaN: no output
    };
    const Case cases[] = {
        {"linear raw passes", uniform(kColorSpaceLinearCamera, 0.5f), NAN},
        {"built-in ProPhoto is format-only", uniform(kColorSpaceProPhoto, 0.5f), 0.5f},
        {"own profile equal to the built-in ProPhoto", uniform(kColorSpaceICCProfile, 0.5f, builtIn), 0.5f},
        {"linear profile named ProPhoto is converted",
         uniform(kColorSpaceICCProfile, 0.5f, linearProfileNamedProPhoto()), encodedHalf},
        {"linear ProPhoto is converted", uniform(kColorSpaceLinearProPhoto, 0.5f), encodedHalf},
    };
    for (const Case& c : cases) {
        UnpackRun r(kColorSpaceSRGB);
        ASSERT_EQ(r.run(c.source), kKSResultSuccess) << c.what;
        if (std::isnan(c.expected)) {
            EXPECT_FALSE(r.render.params.output) << c.what;
            continue;
        }
        const auto& out = r.render.params.output;
        ASSERT_TRUE(out) << c.what;
        EXPECT_EQ(out->organization.colorSpace, kColorSpaceSRGB) << c.what; // the destination's label
        EXPECT_FALSE(out->organization.iccProfile) << c.what;
        EXPECT_EQ(out->sampleBytes, 4);
        EXPECT_EQ(out->bounds, IntRect(0, 0, 4, 3));
        for (int c2 = 0; c2 < 3; ++c2)
            EXPECT_NEAR(floatPixel(*out, 3, 2)[c2], c.expected, 2e-3) << c.what;
    }
}

// Colours, not bytes: white stays white and sRGB red lands where the published primaries put it.
TEST(UnpackStage, SrgbColorimetry)
{
    auto source = std::make_shared<KSImageBuffer>(PixelOrganization(ColorModelRGB, 3, false, kColorSpaceSRGB),
                                                  IntRect(0, 0, 2, 1), 2, false);
    source->maxValue = 65535;
    const uint16_t px[6] = {65535, 65535, 65535, 65535, 0, 0};
    std::memcpy(source->PixelAddress(0, 0), px, sizeof(px));
    UnpackRun r;
    ASSERT_EQ(r.run(source, IntRect(0, 0, 2, 1)), kKSResultSuccess);
    const auto& out = *r.render.params.output;
    // sRGB red in XYZ (D50, Bradford-adapted), then XYZ to linear ProPhoto, then gamma 1.8.
    const double red[3] = {0.4360747, 0.2225045, 0.0139322};
    const double toProPhoto[3][3]
        = {{1.3459433, -0.2556075, -0.0511118}, {-0.5445989, 1.5081673, 0.0205351}, {0.0, 0.0, 1.2118128}};
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(floatPixel(out, 0, 0)[c], 1.0f, 1e-3f);
        const double linear = toProPhoto[c][0] * red[0] + toProPhoto[c][1] * red[1] + toProPhoto[c][2] * red[2];
        EXPECT_NEAR(floatPixel(out, 1, 0)[c], std::pow(linear, 1.0 / 1.8), 1e-3) << c;
    }
}

TEST(UnpackStage, StripCountsGiveTheSameImage)
{
    auto source = std::make_shared<KSImageBuffer>(PixelOrganization(ColorModelRGB, 3, false, kColorSpaceAdobeRGB),
                                                  IntRect(0, 0, 9, 5), 2, false);
    source->maxValue = 65535;
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 9; ++x)
            for (int c = 0; c < 3; ++c)
                shortPixel(*source, x, y)[c] = uint16_t(997 * (x + 1) * (c + 1) + 4001 * y);
    std::shared_ptr<KSImageBuffer> reference;
    for (int tiles : {1, 0, 7, 50}) {
        UnpackRun r;
        r.render.params.tileCount = tiles;
        ASSERT_EQ(r.run(source, IntRect(1, 1, 8, 5)), kKSResultSuccess) << tiles;
        const auto out = r.render.params.output;
        ASSERT_EQ(out->bounds, IntRect(1, 1, 8, 5));
        if (!reference) {
            reference = out;
            continue;
        }
        for (int y = 1; y < 5; ++y)
            EXPECT_EQ(0, std::memcmp(out->PixelAddress(1, y), reference->PixelAddress(1, y), 7 * 3 * sizeof(float)))
                << "tiles " << tiles << " row " << y;
    }
}

TEST(UnpackStage, CacheStateIsTheSourceCodeAndDisplayMode)
{
    using P = PreviewDisplayParams;
    struct Case
    {
        const char* what;
        QList<QVariant> state; // empty: keep what the stage stored
        int restoreSpace;
        P::DisplayMode restoreMode;
        bool hit;
    };
    const Case cases[] = {
        {"own store", {}, kColorSpaceSRGB, P::Normal, true},
        {"one item", {QVariant(int(kColorSpaceSRGB))}, kColorSpaceSRGB, P::Normal, false},
        {"other source code", {}, kColorSpaceAdobeRGB, P::Normal, false},
        {"other display mode", {}, kColorSpaceSRGB, P::BlackClipOverlay, false},
    };
    for (const Case& c : cases) {
        StrovanRenderPipeline pipeline;
        UnpackStage stage(&pipeline);
        MapCache cache;
        Render render;
        render.params.parameters.displayParams().previewForWrite().displayMode = P::Normal;
        render.params.input = uniform(kColorSpaceSRGB, 0.5f);
        stage.StoreToCache(cache, render.params, render.params.output);
        EXPECT_TRUE(pipeline.restoreBlocked);
        std::shared_ptr<ActiveImageCacheEntry> entry;
        EXPECT_FALSE(stage.RestoreFromCache(cache, render.params, IntRect(0, 0, 4, 3), entry)) << "after a store";
        pipeline.restoreBlocked = false;
        if (!c.state.isEmpty())
            cache.entries.first()->state = c.state;
        // During the resume search only the source view is known.
        render.params.input.reset();
        render.params.sourceView = uniform(c.restoreSpace, 0.5f);
        render.params.parameters.displayParams().previewForWrite().displayMode = c.restoreMode;
        EXPECT_EQ(stage.RestoreFromCache(cache, render.params, IntRect(0, 0, 4, 3), entry), c.hit) << c.what;
        EXPECT_EQ(entry != nullptr, c.hit) << c.what;
    }
}
