#include "FrameworkLib/LayerComposition/OverlayBlendKernels.h"

#include <cmath>
#include <cstdint>
#include <memory>

#include <gtest/gtest.h>

#include "kslib/KSImageBuffer.h"

namespace {

std::shared_ptr<KSImageBuffer> floatImage(const IntRect& r, int channels, float value)
{
    auto image = std::make_shared<KSImageBuffer>(
        PixelOrganization(channels == 1 ? ColorModelGray : ColorModelRGB, channels, false, kColorSpaceProPhoto), r, 4,
        false);
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            for (int c = 0; c < channels; ++c)
                reinterpret_cast<float*>(image->PixelAddress(x, y))[c] = value;
    return image;
}

std::shared_ptr<KSImageBuffer> texture16(const IntRect& r, int channels, bool alpha, uint16_t value,
                                         uint16_t alphaValue = 32768)
{
    auto t = std::make_shared<KSImageBuffer>(
        PixelOrganization(channels == 1 ? ColorModelGray : ColorModelRGB, channels, alpha, kColorSpaceProPhoto), r, 2,
        false);
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) {
            auto* p = reinterpret_cast<uint16_t*>(t->PixelAddress(x, y));
            for (int c = 0; c < channels; ++c)
                p[c] = value;
            if (alpha)
                p[channels] = alphaValue;
        }
    return t;
}

float at(const KSImageBuffer& image, int x, int y, int c = 0)
{
    return reinterpret_cast<const float*>(image.PixelAddress(x, y))[c];
}

using Blend = void (*)(const KSImageBuffer&, KSImageBuffer&, const IntRect&, const Vector2<int>&, const Vector2<float>&,
                       int, float, float);

} // namespace

TEST(OverlayBlendKernels, ModesOpacityAndAlphaOnSingleSamples)
{
    struct Case
    {
        int mode;
        float d;
        uint16_t s; // 32768 = 1.0
        float opacity;
        uint16_t alpha; // 0: an opaque texture
        float expected;
    };
    const float s = 0.25f; // texture 8192
    const Case cases[] = {
        {0, 0.6f, 8192, 1.0f, 0, s},
        {1, 0.6f, 8192, 1.0f, 0, s * 0.6f},
        {2, 0.6f, 8192, 1.0f, 0, 1.0f - 0.4f * 0.75f},
        {3, 0.4f, 8192, 1.0f, 0, 2.0f * s * 0.4f},
        {3, 0.6f, 8192, 1.0f, 0, 1.0f - 2.0f * 0.4f * 0.75f},
        {4, 0.6f, 8192, 1.0f, 0, 0.6f},
        {4, 0.1f, 8192, 1.0f, 0, s},
        {5, 0.6f, 8192, 1.0f, 0, 0.6f * (1.0f - 0.75f * 0.4f) + 0.6f * 0.4f * s},
        {6, 0.6f, 8192, 1.0f, 0, 1.0f - 0.4f * s},
        {7, 0.6f, 8192, 1.0f, 0, 0.75f * 0.6f},
        {8, 0.6f, 8192, 1.0f, 0, 0.75f},
        {9, 0.6f, 8192, 1.0f, 0, 2.0f * s * 0.6f},
        {9, 0.6f, 24576, 1.0f, 0, 1.0f - 2.0f * 0.25f * 0.4f},
        {12, 0.6f, 8192, 1.0f, 0, s}, // unknown modes blend as Opacity
        {-1, 0.6f, 8192, 1.0f, 0, s},
        {1, 0.6f, 32768, 1.0f, 0, 0.6f}, // multiplying by 1.0 changes nothing
        {1, 0.6f, 8192, 0.0f, 0, 0.6f}, // opacity 0 changes nothing
        {0, 0.6f, 8192, 0.5f, 0, 0.6f + 0.5f * (s - 0.6f)},
        {0, 0.6f, 8192, 1.0f, 16384, 0.6f + 0.5f * (s - 0.6f)}, // half alpha
        {0, 0.6f, 8192, 0.5f, 16384, 0.6f + 0.25f * (s - 0.6f)},
        {2, 1.5f, 49152, 1.0f, 0, 1.0f - (1.0f - 1.5f) * (1.0f - 1.5f)}, // no clamping on either side
        {0, -0.5f, 8192, 1.0f, 0, s},
    };
    const IntRect r(0, 0, 1, 1);
    for (const Case& c : cases) {
        for (int channels : {1, 3}) {
            SCOPED_TRACE(testing::Message() << "mode " << c.mode << " d " << c.d << " s " << c.s << " opacity "
                                            << c.opacity << " alpha " << c.alpha << " channels " << channels);
            const bool alpha = c.alpha != 0;
            auto image = floatImage(r, channels, c.d);
            auto texture = texture16(r, channels, alpha, c.s, c.alpha);
            const Blend blend = channels == 1 ? (alpha ? blendOverlayGrayAlpha : blendOverlayGray)
                                              : (alpha ? blendOverlayRgbAlpha : blendOverlayRgb);
            blend(*texture, *image, r, {0, 0}, {0.5f, 0.5f}, c.mode, 0.0f, c.opacity);
            for (int ch = 0; ch < channels; ++ch)
                EXPECT_NEAR(at(*image, 0, 0, ch), c.expected, 2e-6f);
        }
    }
}

TEST(OverlayBlendKernels, ProtectFalloffAroundTheCentre)
{
    // Opacity mode with a white texture over black writes the weight f itself.
    const int m = 400;
    const IntRect r(0, 0, m, m);
    struct Case
    {
        float protect;
        float distance; // from the centre, as a fraction of m
        float expected;
    };
    const Case cases[] = {
        {0.25f, 0.0f, 0.5f},   {0.25f, 0.158f, 0.5f}, // inside e0 = 0.4375 / (2.75 / m)
        {0.25f, 0.569f, 1.0f}, {0.25f, 0.7f, 1.0f}, // beyond e1 = 1.5625 / (2.75 / m)
        {0.5f, 0.0f, 0.0f}, // strong protection leaves the centre alone
        {-0.3f, 0.0f, 1.0f},   {0.0f, 0.0f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "protect " << c.protect << " at " << c.distance);
        const IntRect wide(0, 0, 2 * m, m);
        auto image = floatImage(wide, 1, 0.0f);
        auto texture = texture16(wide, 1, false, 32768);
        blendOverlayGray(*texture, *image, r, {0, 0}, {0.5f, 0.5f}, 0, c.protect, 1.0f);
        const int x = m / 2 + int(std::lround(c.distance * float(m)));
        EXPECT_NEAR(at(*image, x, m / 2), c.expected, 1e-5f);
    }
    // Between the edges the weight rises smoothly.
    auto image = floatImage(r, 1, 0.0f);
    blendOverlayGray(*texture16(r, 1, false, 32768), *image, r, {0, 0}, {0.5f, 0.5f}, 0, 0.25f, 1.0f);
    float previous = 0.0f;
    for (int x = m / 2; x < m; ++x) {
        ASSERT_GE(at(*image, x, m / 2), previous);
        previous = at(*image, x, m / 2);
    }
}

TEST(OverlayBlendKernels, OffsetPlacesTheTextureAndMissesLeaveTheTileAlone)
{
    const IntRect tile(10, 10, 20, 20);
    auto image = floatImage(tile, 3, 0.5f);
    // A 4 x 4 texture at its own origin, moved to (12, 15).
    auto texture = texture16(IntRect(0, 0, 4, 4), 3, false, 0);
    blendOverlayRgb(*texture, *image, IntRect(0, 0, 100, 100), {12, 15}, {0.5f, 0.5f}, 0, 0.0f, 1.0f);
    for (int y = tile.top; y < tile.bottom; ++y)
        for (int x = tile.left; x < tile.right; ++x) {
            const bool covered = x >= 12 && x < 16 && y >= 15 && y < 19;
            ASSERT_EQ(at(*image, x, y, 1), covered ? 0.0f : 0.5f) << x << "," << y;
        }
    auto untouched = floatImage(tile, 3, 0.5f);
    blendOverlayRgb(*texture, *untouched, IntRect(0, 0, 100, 100), {40, 40}, {0.5f, 0.5f}, 0, 0.0f, 1.0f);
    for (int y = tile.top; y < tile.bottom; ++y)
        for (int x = tile.left; x < tile.right; ++x)
            ASSERT_EQ(at(*untouched, x, y, 0), 0.5f);
}
