#include <gtest/gtest.h>

#include <cstring>

#include "FrameworkLib/mediaitems/MediaParams.h"
#include "FrameworkLib/raw/DngLinearizePlane.h"
#include "FrameworkLib/raw/EarlyRawPipeline.h"
#include "FrameworkLib/render/ActiveItemRenderCacheInterface.h"
#include "FrameworkLib/render/RenderParameters.h"
#include "kslib/KSImageBuffer.h"
#include "kslib/KSTypeDefinitions.h"
#include "platform/dng/DngLinearization.h"

using platform::dng::DngLinearizationInfo;

namespace {

std::shared_ptr<KSImageBuffer> mosaic(int w, int h, uint16_t (*value)(int x, int y))
{
    auto image
        = makeZeroedImage(PixelOrganization(ColorModelGray, 1, false, kColorSpaceLinearCamera), IntRect(0, 0, w, h), 2);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint16_t v = value(x, y);
            std::memcpy(image->PixelAddress(x, y), &v, 2);
        }
    return image;
}

uint16_t rgb(const KSImageBuffer& image, int x, int y, int c)
{
    uint16_t v;
    std::memcpy(&v, image.SampleAddress(x, y, c), 2);
    return v;
}

DngLinearizationInfo identityInfo(int w, int h)
{
    DngLinearizationInfo info;
    info.activeArea = {0, 0, h, w};
    info.whiteLevel[0] = 65535;
    return info;
}

class FakeLensCorrection : public EarlyRawLensCorrection
{
public:
    class Stage : public RenderStage
    {
    public:
        explicit Stage(RenderPipeline* p) : RenderStage(p, QStringLiteral("LensCorrection"), 0, false) {}
        RenderTaskList DivideIntoTasks(int, RenderParameters*) override { return {}; }
    };
    std::shared_ptr<RenderStage> makeStage(RenderPipeline* pipeline) override
    {
        return std::make_shared<Stage>(pipeline);
    }
};

} // namespace

TEST(EarlyRawPipeline, StagesAndWholeSourceRequest)
{
    EarlyRawDescription d;
    EarlyRawRenderPipeline plain(d, nullptr, nullptr, nullptr);
    plain.BuildStages(MediaParams(), 0);
    ASSERT_EQ(plain.stages.size(), 2u);
    EXPECT_EQ(plain.stages[0]->name, QStringLiteral("DataMax"));
    EXPECT_EQ(plain.stages[1]->name, QStringLiteral("EarlyRaw"));
    EXPECT_FALSE(plain.stages[0]->cacheable);
    d.lensCorrector = std::make_shared<FakeLensCorrection>();
    EarlyRawRenderPipeline lens(d, nullptr, nullptr, nullptr);
    lens.BuildStages(MediaParams(), 0);
    ASSERT_EQ(lens.stages.size(), 3u);
    EXPECT_EQ(lens.stages[2]->name, QStringLiteral("LensCorrection"));
    EXPECT_EQ(lens.InputRectForOutputRect(IntRect(5, 5, 10, 10), IntRect(), MediaParams(), 1.0),
              IntRect(0, 0, 1000000, 1000000));
    EXPECT_EQ(lens.SplitIntoBlocks(IntRect(1, 2, 3, 4), MediaParams()).size(), 1u);
}

TEST(EarlyRawPipeline, FullResolutionDevelopKeepsEachSitesOwnSample)
{
    const int w = 16, h = 12;
    auto cfa = mosaic(w, h, [](int x, int y) { return uint16_t(1000 + 37 * x + 301 * y); });
    const DngLinearizationInfo info = identityInfo(w, h);
    EarlyRawRequest r;
    r.cfa = cfa;
    r.pattern = {{0, 1}, {1, 2}};
    r.linearization = &info;
    r.tileCount = 3;
    auto out = buildEarlyRawPipeline(r);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->bounds, IntRect(0, 0, w, h));
    EXPECT_EQ(out->organization.colorChannels, 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int colour = r.pattern[size_t(y % 2)][size_t(x % 2)];
            // Through the demosaic's perceptual domain and back, which floors at every table.
            EXPECT_NEAR(rgb(*out, x, y, colour), 1000 + 37 * x + 301 * y, 2) << x << "," << y;
        }
    // Green at an inner red site of a linear ramp follows the ramp.
    EXPECT_NEAR(rgb(*out, 6, 6, 1), 1000 + 37 * 6 + 301 * 6, 8);
}

TEST(EarlyRawPipeline, CellModeBinsBayerAndSixBySixCells)
{
    const DngLinearizationInfo info = identityInfo(4, 4);
    struct Case
    {
        CfaPattern pattern;
        uint16_t cell[4];
        uint16_t expected[3];
    };
    const Case cases[]
        = {{{{0, 1}, {1, 2}}, {100, 201, 202, 50}, {100, 202, 50}}, {{{1, 0}, {2, 1}}, {10, 20, 30, 11}, {20, 11, 30}}};
    for (const auto& c : cases) {
        static uint16_t cell[4];
        std::memcpy(cell, c.cell, sizeof cell);
        auto cfa = mosaic(4, 4, [](int x, int y) { return cell[(y % 2) * 2 + x % 2]; });
        EarlyRawRequest r;
        r.cfa = cfa;
        r.pattern = c.pattern;
        r.linearization = &info;
        r.requestedSize = {2, 2};
        auto out = buildEarlyRawPipeline(r);
        ASSERT_TRUE(out);
        EXPECT_EQ(out->bounds, IntRect(0, 0, 2, 2));
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(rgb(*out, 1, 1, k), c.expected[k]);
    }

    // A pattern whose diagonal has no greens has no Bayer phase: the develop fails.
    auto cfa = mosaic(4, 4, [](int, int) { return uint16_t(7); });
    EarlyRawRequest bad;
    bad.cfa = cfa;
    bad.pattern = {{0, 2}, {2, 0}};
    bad.linearization = &info;
    bad.requestedSize = {2, 2};
    EXPECT_FALSE(buildEarlyRawPipeline(bad));

    // X-Trans: 20 greens summing to 20,019 give 1,000.
    const CfaPattern xtrans = {{1, 1, 0, 1, 1, 2}, {1, 1, 2, 1, 1, 0}, {2, 0, 1, 0, 2, 1},
                               {1, 1, 2, 1, 1, 0}, {1, 1, 0, 1, 1, 2}, {0, 2, 1, 2, 0, 1}};
    static CfaPattern pattern;
    pattern = xtrans;
    auto x = mosaic(6, 6, [](int xx, int yy) {
        if (pattern[size_t(yy)][size_t(xx)] != 1)
            return uint16_t(500);
        return uint16_t(xx == 0 && yy == 0 ? 1019 : 1000);
    });
    const DngLinearizationInfo info6 = identityInfo(6, 6);
    EarlyRawRequest xr;
    xr.cfa = x;
    xr.pattern = xtrans;
    xr.linearization = &info6;
    xr.requestedSize = {1, 1};
    auto out = buildEarlyRawPipeline(xr);
    ASSERT_TRUE(out);
    EXPECT_EQ(rgb(*out, 0, 0, 1), 1000);
    EXPECT_EQ(rgb(*out, 0, 0, 0), 500);
}

TEST(EarlyRawPipeline, UnsupportedLayoutsAndAreasFail)
{
    auto cfa = mosaic(8, 8, [](int, int) { return uint16_t(7); });
    DngLinearizationInfo info = identityInfo(8, 8);
    EarlyRawRequest r;
    r.cfa = cfa;
    r.pattern = {{0, 1}, {1, 2}};
    r.linearization = &info;
    r.cfaLayout = 3;
    EXPECT_FALSE(buildEarlyRawPipeline(r));
    r.cfaLayout = 1;
    r.pattern = {{0, 1, 2}, {1, 2, 0}, {2, 0, 1}};
    EXPECT_FALSE(buildEarlyRawPipeline(r));
    r.pattern = {{0, 1}, {1, 2}};
    info.activeArea = {20, 20, 30, 30}; // outside the frame
    EXPECT_FALSE(buildEarlyRawPipeline(r));
    info = identityInfo(8, 8);
    info.whiteLevel[0] = 0; // white not above black
    EXPECT_FALSE(buildEarlyRawPipeline(r));
}

TEST(EarlyRawPipeline, FortyFiveDegreePlacementAndRotateBack)
{
    struct Case
    {
        int layout;
        int y, x;
        int row, col;
    };
    const Case cases[] = {{1, 0, 0, 3, 0}, {1, 1, 0, 3, 1}, {1, 0, 3, 0, 3}, {1, 2, 1, 3, 2},
                          {0, 0, 0, 3, 0}, {0, 0, 1, 3, 1}, {0, 0, 2, 2, 1}, {0, 1, 0, 4, 1}};
    for (const auto& c : cases) {
        EarlyRawDescription d;
        d.fujiWidth = 4;
        d.fujiLayout = c.layout;
        EarlyRawRenderPipeline pipeline(d, nullptr, nullptr, nullptr);
        EarlyRawStage stage(&pipeline);
        RenderParameters params;
        DummyAbortTester never;
        params.abortTester = &never;
        const PixelOrganization gray(ColorModelGray, 1, false, kColorSpaceLinearCamera);
        auto source = makeZeroedImage(gray, IntRect(0, 0, 8, 4), 2);
        const uint16_t marker = 4242;
        std::memcpy(source->PixelAddress(c.x, c.y), &marker, 2);
        auto rotated = makeZeroedImage(gray, IntRect(0, 0, 12, 12), 2);
        FujiRotate45Task task(&stage, &params, makeBufferView(*source, source->bounds), 0, 1, source, rotated);
        task.Run();
        EXPECT_EQ(rgb(*rotated, c.col, c.row, 0), marker) << c.layout << " " << c.y << "," << c.x;
    }

    // Rotate back: destination (0, 0) reads the source at row W, column 0 exactly.
    EarlyRawDescription d;
    d.fujiWidth = 4;
    EarlyRawRenderPipeline pipeline(d, nullptr, nullptr, nullptr);
    EarlyRawStage stage(&pipeline);
    RenderParameters params;
    DummyAbortTester never;
    params.abortTester = &never;
    const PixelOrganization rgbOrg(ColorModelRGB, 3, false, kColorSpaceLinearCamera);
    auto demosaiced = makeZeroedImage(rgbOrg, IntRect(0, 0, 10, 8), 2);
    const uint16_t v[3] = {11, 22, 33};
    std::memcpy(demosaiced->PixelAddress(0, 4), v, 6);
    auto final = makeZeroedImage(rgbOrg, IntRect(0, 0, 6, 6), 2);
    const uint16_t filled[3] = {9, 9, 9};
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x)
            std::memcpy(final->PixelAddress(x, y), filled, 6);
    FujiRotateBackTask task(&stage, &params, makeBufferView(*final, final->bounds), 0, 1, demosaiced, final);
    task.Run();
    EXPECT_EQ(rgb(*final, 0, 0, 0), 11);
    EXPECT_EQ(rgb(*final, 0, 0, 2), 33);
    // Row 5, column 0: r = 5 x 0.7071 + 4 > 6 = Hs - 2: left unwritten.
    EXPECT_EQ(rgb(*final, 0, 5, 0), 9);
}
