#include "FrameworkLib/LayerComposition/OverlayCompositing.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "FrameworkLib/LayerComposition/SingleLayer.h"
#include "kslib/KSImageBuffer.h"
#include "kslib/KSTypeDefinitions.h"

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

std::shared_ptr<KSImageBuffer> texture16(const IntRect& r, int channels, bool alpha, std::vector<uint16_t> pixel)
{
    auto t = std::make_shared<KSImageBuffer>(
        PixelOrganization(channels == 1 ? ColorModelGray : ColorModelRGB, channels, alpha, kColorSpaceProPhoto), r, 2,
        false);
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            for (size_t c = 0; c < pixel.size(); ++c)
                reinterpret_cast<uint16_t*>(t->PixelAddress(x, y))[c] = pixel[c];
    return t;
}

float at(const KSImageBuffer& image, int x, int y, int c = 0)
{
    return reinterpret_cast<const float*>(image.PixelAddress(x, y))[c];
}

struct Recorder : ProgressUpdateSink
{
    std::vector<double> values;
    void SetProgress(double v) override { values.push_back(v); }
};

// The rectangle of pixels of image that differ from value.
IntRect changed(const KSImageBuffer& image, float value)
{
    IntRect r;
    bool any = false;
    for (int y = image.bounds.top; y < image.bounds.bottom; ++y)
        for (int x = image.bounds.left; x < image.bounds.right; ++x)
            if (at(image, x, y) != value) {
                r = any ? r.Union(IntRect(x, y, x + 1, y + 1)) : IntRect(x, y, x + 1, y + 1);
                any = true;
            }
    return r;
}

} // namespace

TEST(OverlayCompositing, InvertSubstitutionAndColourModels)
{
    const int expected[] = {8, 6, 7, 9, 7, 5, 1, 2, 0, 3};
    for (int mode = 0; mode < 10; ++mode)
        EXPECT_EQ(invertedBlendMode(mode), expected[mode]) << mode;
    EXPECT_EQ(invertedBlendMode(12), 8);
    EXPECT_EQ(invertedBlendMode(-1), 8);

    const IntRect r(0, 0, 1, 1);
    auto rgb = texture16(r, 3, false, {1000, 2000, 3000});
    auto grey = texture16(r, 1, false, {0});
    convertGrayRgb16(*rgb, *grey);
    EXPECT_EQ(reinterpret_cast<uint16_t*>(grey->data)[0],
              uint16_t(std::floor(0.2126 * 1000 + 0.7152 * 2000 + 0.0722 * 3000 + 0.5)));
    auto back = texture16(r, 3, false, {0, 0, 0});
    convertGrayRgb16(*grey, *back);
    EXPECT_EQ(reinterpret_cast<uint16_t*>(back->data)[2], reinterpret_cast<uint16_t*>(grey->data)[0]);

    // A grey texture on an RGB image blends into all three channels; invert turns Opacity into
    // 1 - texture.
    SingleLayer layer;
    layer.texture = texture16(IntRect(0, 0, 4, 4), 1, false, {8192});
    layer.invert = 1;
    auto image = floatImage(IntRect(0, 0, 4, 4), 3, 0.5f);
    Recorder progress;
    compositeLayer(layer, *image, IntRect(0, 0, 4, 4), &progress, 1.0f, 0.0f, {0.5f, 0.5f});
    for (int c = 0; c < 3; ++c)
        EXPECT_FLOAT_EQ(at(*image, 1, 1, c), 0.75f);
    EXPECT_EQ(progress.values, (std::vector<double>{0.0, 0.3, 0.6, 1.0}));

    // Opacity 0 changes nothing, shadow included, and still reports every step.
    layer.shadowEnable = 1;
    auto same = floatImage(IntRect(0, 0, 4, 4), 3, 0.5f);
    Recorder quiet;
    compositeLayer(layer, *same, IntRect(0, 0, 4, 4), &quiet, 0.0f, 0.0f, {0.5f, 0.5f});
    EXPECT_TRUE(changed(*same, 0.5f).IsEmpty());
    EXPECT_EQ(quiet.values, (std::vector<double>{0.0, 0.3, 0.6, 1.0}));
}

TEST(OverlayCompositing, Placement)
{
    const IntRect imageRect(0, 0, 100, 80);
    struct Case
    {
        const char* what;
        int anchor;
        float offsetX, offsetY;
        IntRect texture;
        IntRect expected; // where the texture lands
    };
    const Case cases[] = {
        {"overlay, offset 0", 0, 0.0f, 0.0f, IntRect(0, 0, 20, 10), IntRect(0, 0, 20, 10)},
        {"overlay, offsetX 1 moves half the width", 0, 1.0f, 0.0f, IntRect(0, 0, 20, 10), IntRect(50, 0, 70, 10)},
        {"overlay, 101 px wider: centred on both axes", 0, 0.0f, 0.0f, IntRect(0, 0, 201, 10),
         IntRect(-50, 35, 151, 45)},
        {"right and bottom", SingleLayer::AnchorRight | SingleLayer::AnchorBottom, 0.0f, 0.0f, IntRect(0, 0, 20, 10),
         IntRect(80, 70, 100, 80)},
        {"centre", SingleLayer::AnchorHCenter | SingleLayer::AnchorVCenter, 0.0f, 0.0f, IntRect(0, 0, 20, 10),
         IntRect(40, 35, 60, 45)},
        {"left wins over right, offsets in free space",
         SingleLayer::AnchorLeft | SingleLayer::AnchorRight | SingleLayer::AnchorTop, 0.5f, 0.1f, IntRect(0, 0, 20, 10),
         IntRect(40, 7, 60, 17)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SingleLayer layer;
        layer.anchor = c.anchor;
        layer.offsetX = c.offsetX;
        layer.offsetY = c.offsetY;
        layer.texture = texture16(c.texture, 1, false, {0});
        auto image = floatImage(IntRect(-60, -10, 160, 90), 1, 0.5f);
        compositeLayer(layer, *image, imageRect, nullptr, 1.0f, 0.0f, {0.5f, 0.5f});
        EXPECT_EQ(changed(*image, 0.5f), c.expected);
    }
}

TEST(OverlayCompositing, DropShadow)
{
    // An opaque white 10 x 10 texture with a hard shadow moved by (0.3, 0.5) of its side.
    SingleLayer layer;
    layer.texture = texture16(IntRect(0, 0, 10, 10), 1, false, {32768});
    layer.anchor = SingleLayer::AnchorLeft | SingleLayer::AnchorTop;
    layer.shadowEnable = 1;
    layer.shadowOffsetX = 0.3f;
    layer.shadowOffsetY = 0.5f;
    layer.shadowOpacity = 0.5f;
    const IntRect imageRect(0, 0, 40, 40);
    auto image = floatImage(imageRect, 1, 0.8f);
    compositeLayer(layer, *image, imageRect, nullptr, 1.0f, 0.0f, {0.5f, 0.5f});
    EXPECT_FLOAT_EQ(at(*image, 5, 5), 1.0f); // the texture itself
    EXPECT_FLOAT_EQ(at(*image, 12, 14), 0.8f * (1.0f - 0.5f)); // shadow only
    EXPECT_FLOAT_EQ(at(*image, 13, 15), 0.8f); // beyond the shadow
    EXPECT_FLOAT_EQ(at(*image, 2, 12), 0.8f);

    // A blurred shadow reaches past the hard edge, and tiles agree with the whole image.
    layer.shadowBlur = 0.5f; // sigma 1
    auto whole = floatImage(imageRect, 3, 0.8f);
    compositeLayer(layer, *whole, imageRect, nullptr, 1.0f, 0.0f, {0.5f, 0.5f});
    EXPECT_LT(at(*whole, 13, 15), 0.8f);
    EXPECT_LT(at(*whole, 12, 10), at(*whole, 12, 14)); // an edge is darker than a corner
    for (const IntRect tile : {IntRect(0, 0, 40, 13), IntRect(0, 13, 40, 40)}) {
        auto part = floatImage(tile, 3, 0.8f);
        compositeLayer(layer, *part, imageRect, nullptr, 1.0f, 0.0f, {0.5f, 0.5f});
        for (int y = tile.top; y < tile.bottom; ++y)
            for (int x = tile.left; x < tile.right; ++x)
                ASSERT_NEAR(at(*part, x, y, 1), at(*whole, x, y, 1), 1e-6f) << x << "," << y;
    }
}
