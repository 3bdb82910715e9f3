#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "FrameworkLib/render/ProcessOverlayPipeline.h"
#include "kslib/KSImageBuffer.h"

namespace {

std::shared_ptr<KSImageBuffer> overlayImage(const IntRect& r, int bytes, int colorSpace)
{
    PixelOrganization org(ColorModelRGB, 3, false, colorSpace);
    org.orientation = 1;
    auto img = std::make_shared<KSImageBuffer>(org, r, bytes, false);
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            for (int c = 0; c < 3; ++c) {
                unsigned char* p = img->PixelAddress(x, y) + c * bytes;
                const int v = (x * 7 + y * 13 + c * 3) % 250;
                if (bytes == 1)
                    *p = (unsigned char)v;
                else
                    *reinterpret_cast<unsigned short*>(p) = (unsigned short)(v * 120);
            }
    return img;
}

unsigned short at16(const KSImageBuffer& b, int x, int y, int c)
{
    return reinterpret_cast<const unsigned short*>(b.PixelAddress(x, y))[c];
}

struct Flag : AbortTester
{
    bool IsAborted() override { return aborted; }
    bool aborted = false;
};

} // namespace

TEST(ProcessOverlayPipeline, SplitOverlayRotation)
{
    struct Case
    {
        int sizing;
        IntRect overlay;
        float angle;
        bool mirror;
        float residual;
        int orientation;
    };
    const IntRect square(0, 0, 10, 10), landscape(0, 0, 20, 10);
    const Case cases[] = {
        {1, square, 100.0f, false, 10.0f, 6},
        {1, square, -30.0f, false, -30.0f, 1},
        {1, square, 45.0f, false, 45.0f, 1},
        {1, square, 300.0f, false, 30.0f, 8},
        {1, square, 300.0f, true, 30.0f, 6},
        {1, square, 100.0f, true, 10.0f, 8},
        {1, square, 180.0f, false, 0.0f, 3},
        {1, square, 350.0f, false, -10.0f, 1},
        {0, landscape, 0.0f, false, 0.0f, 8},
        {2, landscape, 0.0f, false, 0.0f, 1},
        // Values a sidecar may hold: huge angles reduce, non-finite ones are no rotation.
        {1, square, 3600090.0f, false, 0.0f, 6},
        {1, square, std::numeric_limits<float>::quiet_NaN(), false, 0.0f, 1},
        {1, square, std::numeric_limits<float>::infinity(), false, 0.0f, 1},
    };
    const IntRect portraitTarget(0, 0, 10, 30);
    for (const Case& c : cases) {
        float angle = c.angle;
        int orientation = -1;
        splitOverlayRotation(c.sizing, c.overlay, portraitTarget, angle, orientation, c.mirror);
        EXPECT_FLOAT_EQ(angle, c.residual) << c.angle;
        EXPECT_EQ(orientation, c.orientation) << c.angle;
    }
}

TEST(ProcessOverlayPipeline, OutputRectangles)
{
    const IntRect overlay(0, 0, 200, 100), target(0, 0, 100, 100);
    EXPECT_EQ(overlayOutputRect(2, overlay, target, 1), IntRect(0, 0, 100, 50));
    EXPECT_EQ(overlayOutputRect(3, overlay, target, 1), IntRect(0, 0, 200, 100));
    EXPECT_EQ(overlayOutputRect(2, overlay, target, 6), IntRect(0, 0, 50, 100));
    EXPECT_EQ(overlayOutputRect(0, overlay, IntRect(0, 0, 7, 9), 1), IntRect(0, 0, 7, 9));
    EXPECT_EQ(overlayOutputRect(1, overlay, IntRect(0, 0, 7, 9), 8), IntRect(0, 0, 7, 9));
    EXPECT_EQ(overlayOutputRect(5, overlay, target, 1), overlay);
    EXPECT_EQ(overlayOutputRect(5, overlay, target, 8), IntRect(0, 0, 100, 200));
}

TEST(ProcessOverlayPipeline, ConvertsTurnsAndScales)
{
    DummyAbortTester never;
    const CropAndRotationParameters noCrop;
    // 8-bit sRGB comes back 16-bit ProPhoto, upright, resized onto the target.
    const auto srgb = overlayImage(IntRect(0, 0, 40, 20), 1, 1000);
    const auto converted
        = processOverlayImage(srgb, 3, IntRect(0, 0, 20, 20), 2, false, 1.0f, 0.0f, false, 0, 0, noCrop, &never, 1);
    ASSERT_TRUE(converted);
    EXPECT_EQ(converted->sampleBytes, 2);
    EXPECT_EQ(converted->organization.colorSpace, 1003);
    EXPECT_EQ(converted->organization.orientation, 1);
    EXPECT_EQ(converted->bounds, IntRect(0, 0, 20, 10));

    // 16-bit ProPhoto at its own size is copied unchanged; a half turn with both mirrors is no turn.
    const auto prophoto = overlayImage(IntRect(0, 0, 12, 8), 2, 1003);
    for (int orientation : {1, 3}) {
        const bool mirror = orientation == 3;
        const auto same = processOverlayImage(prophoto, 2, IntRect(0, 0, 5, 5), 5, mirror, 1.0f, 0.0f, mirror, 0, 0,
                                              noCrop, &never, orientation);
        ASSERT_TRUE(same) << orientation;
        ASSERT_EQ(same->bounds, prophoto->bounds);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 12; ++x)
                ASSERT_EQ(at16(*same, x, y, 1), at16(*prophoto, x, y, 1)) << orientation << " " << x << "," << y;
    }

    // A quarter turn (6) at the overlay's own size: the top-left pixel is the bottom-left one.
    const auto turned
        = processOverlayImage(prophoto, 2, IntRect(0, 0, 5, 5), 5, false, 1.0f, 0.0f, false, 0, 0, noCrop, &never, 6);
    ASSERT_TRUE(turned);
    EXPECT_EQ(turned->bounds, IntRect(0, 0, 8, 12));
    EXPECT_EQ(at16(*turned, 0, 0, 0), at16(*prophoto, 0, 7, 0));
}

TEST(ProcessOverlayPipeline, TargetAwayFromTheCorner)
{
    // A target placed at (50, 50) gets the overlay prepared for a target at the corner, moved.
    DummyAbortTester never;
    const CropAndRotationParameters noCrop;
    const auto overlay = overlayImage(IntRect(0, 0, 50, 25), 2, 1003); // scales exact in float
    for (int orientation : {1, 6}) {
        const auto atCorner = processOverlayImage(overlay, 1, IntRect(0, 0, 100, 100), 0, false, 1.0f, 0.0f, false, 0,
                                                  0, noCrop, &never, orientation);
        ASSERT_TRUE(atCorner) << orientation;
        for (int tiles : {1, 4}) {
            const auto placed = processOverlayImage(overlay, tiles, IntRect(50, 50, 150, 150), 0, false, 1.0f, 0.0f,
                                                    false, 0, 0, noCrop, &never, orientation);
            ASSERT_TRUE(placed) << orientation << " " << tiles;
            ASSERT_EQ(placed->bounds, IntRect(50, 50, 150, 150));
            for (int y = 0; y < 100; ++y)
                for (int x = 0; x < 100; ++x)
                    for (int c = 0; c < 3; ++c)
                        ASSERT_EQ(at16(*placed, x + 50, y + 50, c), at16(*atCorner, x, y, c))
                            << orientation << " " << tiles << " " << x << "," << y;
        }
    }
}

TEST(ProcessOverlayPipeline, AbortAndEmptyInputsGiveNothing)
{
    const CropAndRotationParameters noCrop;
    const auto prophoto = overlayImage(IntRect(0, 0, 12, 8), 2, 1003);
    Flag flag;
    flag.aborted = true;
    EXPECT_FALSE(
        processOverlayImage(prophoto, 2, IntRect(0, 0, 5, 5), 2, false, 1.0f, 0.0f, false, 0, 0, noCrop, &flag, 1));
    DummyAbortTester never;
    const auto empty = overlayImage(IntRect(0, 0, 0, 8), 2, 1003);
    EXPECT_FALSE(
        processOverlayImage(empty, 2, IntRect(0, 0, 5, 5), 2, false, 1.0f, 0.0f, false, 0, 0, noCrop, &never, 1));
    EXPECT_FALSE(
        processOverlayImage(prophoto, 2, IntRect(0, 0, 0, 5), 2, false, 1.0f, 0.0f, false, 0, 0, noCrop, &never, 1));
    // A colour model without a transform fails rather than copying bytes across formats.
    PixelOrganization lab(ColorModelLab, 3, false, 9999);
    auto labImage = std::make_shared<KSImageBuffer>(lab, IntRect(0, 0, 6, 6), 1, false);
    EXPECT_FALSE(
        processOverlayImage(labImage, 1, IntRect(0, 0, 6, 6), 5, false, 1.0f, 0.0f, false, 0, 0, noCrop, &never, 1));
}
