#include "FrameworkLib/render/SpotFixSearch.h"

#include "FrameworkLib/render/ProgressAbortDelegate.h"
#include "FrameworkLib/render/RenderContext.h"
#include "FrameworkLib/render/RenderPipelineRunner.h"

#include <cstring>
#include <memory>
#include <random>

#include <gtest/gtest.h>

namespace {

struct AlwaysAbort : AbortTester
{
    bool IsAborted() override { return true; }
};

// Random 8-bit RGB; the block around the spot repeated one target to the right (the two may
// overlap).
std::shared_ptr<KSImageBuffer> texture(const IntRect& r, const IntRect& copyFrom, int dx)
{
    auto img
        = std::make_shared<KSImageBuffer>(PixelOrganization(ColorModelRGB, 3, false, kColorSpaceSRGB), r, 1, false);
    std::mt19937 rng(17);
    for (int y = r.top; y < r.bottom; ++y)
        for (int i = 0; i < r.Width() * 3; ++i)
            img->PixelAddress(r.left, y)[i] = uint8_t(rng());
    for (int y = copyFrom.top - 1; y <= copyFrom.bottom; ++y)
        std::memmove(img->PixelAddress(copyFrom.left - 1 + dx, y), img->PixelAddress(copyFrom.left - 1, y),
                    size_t(copyFrom.Width() + 2) * 3);
    return img;
}

} // namespace

TEST(SpotFixSearch, MarginOfTheBox)
{
    const int cases[][3] = {{100, 100, 8}, {200, 150, 13}, {40, 30, 3}, {13, 13, 1}, {10, 4, 0}, {0, 0, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(spotSearchMargin(c[0], c[1]), c[2]) << c[0] << "x" << c[1];
    // 100000 x 100000 overflows a 32-bit area.
    EXPECT_EQ(spotSearchMargin(100000, 100000), 7500);
}

TEST(SpotFixSearch, StepsHalveDownToOnePixel)
{
    // A 40 x 30 target: (40, 30) at three rings, then one ring each at these.
    const int expected[][2] = {{20, 15}, {10, 7}, {5, 3}, {2, 1}, {1, 1}};
    Vector2<int> step(40, 30);
    for (const auto& e : expected) {
        step = halvedSearchStep(step);
        EXPECT_EQ(step.x, e[0]);
        EXPECT_EQ(step.y, e[1]);
    }
}

TEST(SpotFixSearch, Candidates)
{
    const IntRect bounds(0, 0, 1000, 1000);
    const IntRect target(400, 300, 440, 330);
    const QList<Vector2<int>> all
        = GenerateSearchCandidates(Vector2<int>(400, 300), Vector2<int>(40, 30), 3, bounds, target);
    ASSERT_EQ(all.size(), 8 + 16 + 24 + 4);
    EXPECT_EQ(all[0].x, 360); // ring 1, top row, leftmost
    EXPECT_EQ(all[0].y, 270);
    EXPECT_EQ(all[3].x, 360); // then the side pair of the middle row
    EXPECT_EQ(all[3].y, 300);
    EXPECT_EQ(all[4].x, 440);
    EXPECT_EQ(all[48].x, 380); // half-step diagonals after the rings
    EXPECT_EQ(all[48].y, 285);
    for (const Vector2<int>& p : all)
        EXPECT_FALSE(p.x == 400 && p.y == 300);

    // In the corner only placements inside the image survive; with step 1 the first
    // half-step placement is the spot's own place.
    const IntRect corner(0, 0, 40, 30);
    const auto few = GenerateSearchCandidates(Vector2<int>(0, 0), Vector2<int>(40, 30), 3, bounds, corner);
    EXPECT_EQ(few.size(), 3 + 5 + 7 + 1); // right and below only, and one diagonal
    const auto one = GenerateSearchCandidates(Vector2<int>(0, 0), Vector2<int>(1, 1), 1, IntRect(0, 0, 40, 30), corner);
    ASSERT_EQ(one.size(), 1);
    EXPECT_EQ(one[0].x, 0);
    EXPECT_EQ(one[0].y, 0);
}

TEST(SpotFixSearch, FindsTheRepeatedSurroundings)
{
    const IntRect image(0, 0, 400, 300);
    SpotStroke stroke;
    stroke.points = {QPointF(100.0 / 400, 150.0 / 300)};
    stroke.size = 0.02f; // 10 px across
    stroke.feather = 0;
    stroke.opacity = 100;
    const IntRect box = stroke.pixelRect(image);
    const int m = spotSearchMargin(box.Width(), box.Height());
    const IntRect target = box.Expanded(m);
    const auto img = texture(image, target, target.Width());

    for (int tiles : {1, 4}) {
        SpotFixInfo spot;
        ASSERT_EQ(RunSpotFixSearch(img, image, tiles, spot, stroke, nullptr), kKSResultSuccess);
        ASSERT_GE(spot.source.size(), 2);
        // Best: the copy one target to the right; last: the spot's own place.
        EXPECT_FLOAT_EQ(float(spot.source.first().x()), float(box.left + target.Width()) / 400.0f) << tiles;
        EXPECT_FLOAT_EQ(float(spot.source.first().y()), float(box.top) / 300.0f);
        EXPECT_FLOAT_EQ(float(spot.source.last().x()), float(box.left) / 400.0f);
        EXPECT_FLOAT_EQ(float(spot.source.last().y()), float(box.top) / 300.0f);
    }
}

TEST(SpotFixSearch, AbortAndEmptyTarget)
{
    const IntRect image(0, 0, 64, 64);
    const auto img = texture(image, IntRect(10, 10, 20, 20), 0);
    SpotStroke stroke;
    stroke.points = {QPointF(0.3, 0.3)};
    stroke.size = 0.05f;
    SpotFixInfo spot;
    spot.source = {QPointF(0.5, 0.5)};
    AlwaysAbort abort;
    EXPECT_EQ(RunSpotFixSearch(img, image, 2, spot, stroke, &abort), kKSResultAborted);
    EXPECT_EQ(spot.source, QList<QPointF>{QPointF(0.5, 0.5)}); // left as it was

    // A spot wholly outside the image: only its own place.
    stroke.points = {QPointF(3.0, 3.0)};
    ASSERT_EQ(RunSpotFixSearch(img, image, 2, spot, stroke, nullptr), kKSResultSuccess);
    EXPECT_EQ(spot.source.size(), 1);
}

TEST(SpotFixSearch, PipelineSearchesTheWholePhotoWhateverRegionIsAsked)
{
    const IntRect image(0, 0, 400, 300);
    auto search = std::make_shared<SpotFixSearchPipeline>();
    search->stroke.points = {QPointF(100.0 / 400, 150.0 / 300)};
    search->stroke.size = 0.02f;
    search->stroke.feather = 0;
    search->stroke.opacity = 100;
    const IntRect box = search->stroke.pixelRect(image);
    const IntRect target = box.Expanded(spotSearchMargin(box.Width(), box.Height()));
    const auto img = texture(image, target, target.Width());

    // Asked for a corner far from the spot: the stage still reads the whole photo.
    RenderContext context(nullptr, 0, 3, MediaParams(), false, false, true, image, IntRect(300, 200, 400, 300), image,
                          image, 1, 0, img, nullptr, nullptr, nullptr);
    std::shared_ptr<RenderPipeline> pipeline = search;
    ASSERT_EQ(RunSinglePipeline(context, pipeline), kKSResultSuccess);
    ASSERT_EQ(search->stages.size(), 1u);
    EXPECT_EQ(search->stages[0]->name, QStringLiteral("SpotFixSearch"));
    EXPECT_FALSE(search->stages[0]->cacheable);
    const auto& stage = static_cast<const SpotFixSearchStage&>(*search->stages[0]);
    ASSERT_TRUE(stage.mask);
    EXPECT_EQ(stage.mask->bounds, target);
    ASSERT_GE(search->spot.source.size(), 2);
    EXPECT_FLOAT_EQ(float(search->spot.source.first().x()), float(box.left + target.Width()) / 400.0f);

    // The tool's delegate stops it; the spot keeps its sources.
    auto delegate = std::make_shared<ProgressAbortDelegate>();
    delegate->setAborted(true);
    SpotFixInfo spot;
    spot.source = {QPointF(0.5, 0.5)};
    EXPECT_EQ(RunSpotFixSearch(img, image, 2, spot, search->stroke, nullptr, delegate), kKSResultAborted);
    EXPECT_EQ(spot.source, QList<QPointF>{QPointF(0.5, 0.5)});
}
