#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "FrameworkLib/mediaitems/MediaParams.h"
#include "FrameworkLib/raw/OpcodeListStage.h"
#include "FrameworkLib/render/ActiveItemRenderCacheInterface.h"
#include "FrameworkLib/render/ProgressAbortDelegate.h"
#include "FrameworkLib/render/RenderContext.h"
#include "FrameworkLib/render/RenderPipeline.h"
#include "FrameworkLib/render/RenderPipelineRunner.h"
#include "kslib/KSImageBuffer.h"
#include "kslib/KSTypeDefinitions.h"
#include "platform/dng/DngError.h"
#include "platform/dng/DngLinearization.h"
#include "platform/dng/DngWarp.h"

using platform::dng::DngOpcodeList;
using platform::dng::DngOpcodeWarpRectilinear;
using platform::dng::DngWarpRectilinearParams;

namespace {

class OpcodePipeline : public RenderPipeline
{
public:
    explicit OpcodePipeline(const DngOpcodeList* l) : list(l) {}
    void BuildStages(const MediaParams&, int) override
    {
        stages.clear();
        stages.push_back(std::make_shared<OpcodeListStage>(this, list));
        NumberStages();
    }
    std::vector<IntRect> SplitIntoBlocks(const IntRect& rect, const MediaParams&) override { return {rect}; }
    const DngOpcodeList* list;
};

// A smooth 16-bit RGB image whose values tell place and channel.
std::shared_ptr<KSImageBuffer> gradient(int w, int h)
{
    auto image
        = std::make_shared<KSImageBuffer>(PixelOrganization(ColorModelRGB, 3, false), IntRect(0, 0, w, h), 2, false);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                reinterpret_cast<uint16_t*>(image->PixelAddress(x, y))[c] = uint16_t(1000 + 300 * x + 200 * y + c);
    return image;
}

uint16_t sample(const KSImageBuffer& image, int x, int y, int c = 0)
{
    return reinterpret_cast<const uint16_t*>(image.PixelAddress(x, y))[c];
}

KSResult run(const DngOpcodeList* list, const std::shared_ptr<KSImageBuffer>& source,
             const std::shared_ptr<KSImageBuffer>& destination, std::shared_ptr<ProgressAbortDelegate> abort = nullptr)
{
    ActiveItemRenderCacheInterface noCache;
    RenderContext context(std::move(abort), 0, 4, MediaParams(), false, false, false, source->bounds, source->bounds,
                          source->bounds, source->bounds, 0, 0, source, nullptr, destination, &noCache);
    std::shared_ptr<RenderPipeline> pipeline = std::make_shared<OpcodePipeline>(list);
    return RunSinglePipeline(context, pipeline);
}

bool equal(const KSImageBuffer& a, const KSImageBuffer& b)
{
    for (int y = a.bounds.top; y < a.bounds.bottom; ++y)
        for (int x = a.bounds.left; x < a.bounds.right; ++x)
            for (int c = 0; c < 3; ++c)
                if (sample(a, x, y, c) != sample(b, x, y, c))
                    return false;
    return true;
}

DngWarpRectilinearParams radial(double k1)
{
    DngWarpRectilinearParams p;
    p.radial[0][1] = k1;
    return p;
}

TEST(OpcodeListStage, IdentityAndOtherOpcodesLeaveTheImage)
{
    const auto source = gradient(40, 30);
    DngOpcodeList empty;
    auto destination = gradient(40, 30);
    EXPECT_EQ(run(&empty, source, destination), kKSResultSuccess);
    EXPECT_TRUE(equal(*destination, *source));

    DngOpcodeList list;
    list.append(std::make_shared<platform::dng::DngOpcode>(platform::dng::kDngOpcodeFixVignetteRadial, 0));
    list.append(std::make_shared<DngOpcodeWarpRectilinear>(DngWarpRectilinearParams()));
    auto warped = gradient(40, 30);
    EXPECT_EQ(run(&list, source, warped), kKSResultSuccess);
    EXPECT_TRUE(equal(*warped, *source));
}

TEST(OpcodeListStage, RadialWarpMovesAPointWhereTheModelSays)
{
    // A single bright pixel; with kr1 = 0.2 the destination pixel whose source position is
    // that pixel's centre takes it. The centre is (20, 20), m = sqrt(20^2 + 20^2).
    const int size = 40;
    auto source = std::make_shared<KSImageBuffer>(PixelOrganization(ColorModelRGB, 3, false), IntRect(0, 0, size, size),
                                                  2, false);
    std::memset(source->data, 0, size_t(source->rowBytes) * size_t(size));
    const DngWarpRectilinearParams params = radial(0.2);
    // Destination pixel (33, 20): centre (33.5, 20.5), dx = 13.5 / m, dy = 0.5 / m.
    const double m = std::sqrt(800.0);
    const double dx = 13.5 / m, dy = 0.5 / m, r2 = dx * dx + dy * dy;
    const double sx = 20.0 + m * dx * (1.0 + 0.2 * r2), sy = 20.0 + m * dy * (1.0 + 0.2 * r2);
    const int px = int(std::floor(sx)), py = int(std::floor(sy));
    for (int c = 0; c < 3; ++c)
        reinterpret_cast<uint16_t*>(source->PixelAddress(px, py))[c] = 60000;

    platform::dng::DngImageView view;
    view.data = source->data;
    view.bounds = {0, 0, size, size};
    view.planes = 3;
    view.rowStep = source->rowStride;
    view.colStep = source->pixelStride;
    double checkX = 0, checkY = 0;
    platform::dng::DngWarpFilter(view, view, params).sourcePosition(0, 33.5, 20.5, checkX, checkY);
    EXPECT_NEAR(checkX, sx, 1e-9);
    EXPECT_NEAR(checkY, sy, 1e-9);

    DngOpcodeList list;
    list.append(std::make_shared<DngOpcodeWarpRectilinear>(params));
    auto destination = std::make_shared<KSImageBuffer>(PixelOrganization(ColorModelRGB, 3, false),
                                                       IntRect(0, 0, size, size), 2, false);
    ASSERT_EQ(run(&list, source, destination), kKSResultSuccess);
    // The brightest destination pixel is the one that reads nearest the bright centre.
    int bestX = -1, bestY = -1, best = -1;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            if (sample(*destination, x, y) > best) {
                best = sample(*destination, x, y);
                bestX = x;
                bestY = y;
            }
    EXPECT_EQ(bestX, 33);
    EXPECT_EQ(bestY, 20);
    EXPECT_GT(best, 30000);
}

TEST(OpcodeListStage, TwoWarpsApplyInTurnAndAFailedRunLeavesTheImage)
{
    const auto source = gradient(48, 36);
    DngOpcodeList twice;
    twice.append(std::make_shared<DngOpcodeWarpRectilinear>(radial(0.1)));
    twice.append(std::make_shared<DngOpcodeWarpRectilinear>(radial(0.1)));
    auto result = gradient(48, 36);
    ASSERT_EQ(run(&twice, source, result), kKSResultSuccess);

    // The same two warps run one after the other by hand.
    DngOpcodeList once;
    once.append(std::make_shared<DngOpcodeWarpRectilinear>(radial(0.1)));
    auto first = gradient(48, 36);
    ASSERT_EQ(run(&once, source, first), kKSResultSuccess);
    EXPECT_FALSE(equal(*first, *source));
    auto second = gradient(48, 36);
    ASSERT_EQ(run(&once, first, second), kKSResultSuccess);
    EXPECT_TRUE(equal(*result, *second));

    // An aborted render reports the abort and never copies a scratch image over the result.
    auto abort = std::make_shared<ProgressAbortDelegate>();
    abort->setAborted(true);
    auto untouched = gradient(48, 36);
    for (int y = 0; y < 36; ++y)
        for (int x = 0; x < 48; ++x)
            reinterpret_cast<uint16_t*>(untouched->PixelAddress(x, y))[0] = 7;
    EXPECT_EQ(run(&twice, source, untouched, abort), kKSResultAborted);
    EXPECT_EQ(sample(*untouched, 10, 10), 7);
}

TEST(DngWarpFilter, RefusesMismatchedViews)
{
    auto a = gradient(8, 8);
    platform::dng::DngImageView view;
    view.data = a->data;
    view.bounds = {0, 0, 8, 8};
    view.planes = 3;
    view.rowStep = a->rowStride;
    view.colStep = a->pixelStride;
    platform::dng::DngImageView other = view;
    other.bounds = {0, 0, 8, 7};
    EXPECT_THROW(platform::dng::DngWarpFilter(view, other, DngWarpRectilinearParams()), platform::dng::DngException);
    DngWarpRectilinearParams bad;
    bad.centreX = 1.5;
    EXPECT_THROW(platform::dng::DngWarpFilter(view, view, bad), platform::dng::DngException);
    DngWarpRectilinearParams twoPlanes;
    twoPlanes.planes = 2;
    EXPECT_THROW(platform::dng::DngWarpFilter(view, view, twoPlanes), platform::dng::DngException);
}

} // namespace
