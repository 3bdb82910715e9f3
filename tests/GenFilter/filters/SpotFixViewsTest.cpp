#include "GenFilter/filters/SpotFixViews.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "kslib/KSTypeDefinitions.h"

namespace {

using Mask = SingleChannelImage<uint16_t>;
using Plane = SingleChannelImage<float>;

std::unique_ptr<Image<float>> filledImage(const IntRect& r, float v)
{
    auto img = std::make_unique<Image<float>>(PixelOrganization(ColorModelRGB, 3, false, kColorSpaceProPhoto), r);
    for (int y = r.top; y < r.bottom; ++y)
        for (int i = 0; i < r.Width() * 3; ++i)
            img->PixelPtr(r.left, y)[i] = v;
    return img;
}

std::unique_ptr<Mask> maskWithPixel(const IntRect& r, int x, int y)
{
    auto m = std::make_unique<Mask>(r);
    m->Fill(0, r);
    *m->SamplePtr(x, y) = 32768;
    return m;
}

ProgressRange& quiet()
{
    static DummyProgressUpdateSink none;
    static ProgressRange range(&none, 0.0, 1.0);
    return range;
}

} // namespace

TEST(SpotFixViews, BoundaryViewPaintsTheRing)
{
    const IntRect r(10, 10, 15, 15);
    auto mask = maskWithPixel(r, 12, 12);
    auto target = filledImage(IntRect(0, 0, 30, 30), 0.5f);
    ShowBoundary(*mask, *target);
    for (int y = 10; y < 15; ++y)
        for (int x = 10; x < 15; ++x) {
            const bool ring = std::abs(x - 12) <= 1 && std::abs(y - 12) <= 1 && !(x == 12 && y == 12);
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(target->PixelPtr(x, y)[c], ring ? 1.0f : 0.0f) << x << "," << y << " " << c;
        }
    EXPECT_EQ(target->PixelPtr(9, 12)[0], 0.5f); // outside the spot's rectangle
}

TEST(SpotFixViews, SeparableConvolution)
{
    const IntRect r(3, 4, 9, 7);
    Plane image(r);
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            *image.SamplePtr(x, y) = float(x * 10 + y) * 0.01f;
    Plane copy(r);
    copy.CopyFrom(r, image);

    ConvolveSeparable(image, ConvolutionKernel{{1.0f}}, ConvolutionKernel{{1.0f}}, nullptr, quiet());
    for (int y = r.top; y < r.bottom; ++y)
        EXPECT_EQ(std::memcmp(image.SamplePtr(r.left, y), copy.SamplePtr(r.left, y), sizeof(float) * 6), 0);

    // A 5-tap kernel at a row's first sample: only taps 2, 3 and 4 meet samples.
    const ConvolutionKernel five{{0.5f, 0.25f, 2.0f, 0.125f, 4.0f}};
    ConvolveSeparable(image, five, ConvolutionKernel{{1.0f}}, nullptr, quiet());
    const float* row = copy.SamplePtr(r.left, 5);
    EXPECT_EQ(*image.SamplePtr(r.left, 5), 2.0f * row[0] + 0.125f * row[1] + 4.0f * row[2]);

    ConvolveSeparable(image, ConvolutionKernel{}, ConvolutionKernel{{1.0f}}, nullptr, quiet());
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            EXPECT_EQ(*image.SamplePtr(x, y), 0.0f);
}

TEST(SpotFixViews, MembraneWeightsPyramidDepth)
{
    // At most 2 px each way: no coarser level, the boundary convolved once with the level kernel.
    auto small = std::make_unique<Mask>(IntRect(4, 4, 6, 6));
    small->Fill(0, small->bounds);
    *small->SamplePtr(4, 4) = 32768;
    auto target = filledImage(IntRect(0, 0, 10, 10), 0.5f);
    ShowMembraneWeights(*target, Vector2<float>(), *small, *target, nullptr);
    BoundaryList list;
    FindOutsideBoundary(*small, small->bounds, list);
    Plane expected(small->bounds);
    MakeBoundaryImage(list, expected);
    const ConvolutionKernel g{{0.0311849f, 0.7752854f, 0.0311849f}};
    ConvolveSeparable(expected, g, g, nullptr, quiet());
    for (int y = 4; y < 6; ++y)
        for (int x = 4; x < 6; ++x)
            EXPECT_EQ(target->PixelPtr(x, y)[2], *expected.SamplePtr(x, y)) << x << "," << y;

    // Odd edges (1..5): the coarser level's last column and row get no sample and must read
    // as 0, not as whatever the allocation held. Freed NaN blocks of those sizes come back.
    for (int round = 0; round < 20; ++round) {
        {
            std::vector<std::unique_ptr<Plane>> baits;
            for (int i = 0; i < 32; ++i) {
                baits.push_back(std::make_unique<Plane>(IntRect(0, 0, 3, 3)));
                baits.back()->Fill(std::numeric_limits<float>::quiet_NaN(), baits.back()->bounds);
            }
        }
        auto mask = maskWithPixel(IntRect(1, 1, 5, 5), 2, 2);
        auto out = filledImage(IntRect(0, 0, 8, 8), 0.5f);
        ShowMembraneWeights(*out, Vector2<float>(), *mask, *out, nullptr);
        bool finite = true, lit = false;
        for (int y = 1; y < 5; ++y)
            for (int x = 1; x < 5; ++x) {
                finite = finite && std::isfinite(out->PixelPtr(x, y)[0]);
                lit = lit || out->PixelPtr(x, y)[0] > 0.1f;
            }
        ASSERT_TRUE(finite) << round;
        EXPECT_TRUE(lit);
    }
}
