#include "FrameworkLib/render/SpotFixBlockMatch.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <random>

#include <gtest/gtest.h>

#include "FrameworkLib/render/RenderParameters.h"
#include "FrameworkLib/render/RenderStage.h"
#include "kslib/KSColorConversions.h"

namespace {

using Channel = SingleChannelImage<uint8_t>;
using Mask = SingleChannelImage<uint16_t>;

class TaskStage : public RenderStage
{
public:
    TaskStage() : RenderStage(nullptr, QStringLiteral("Test")) {}
    RenderTaskList DivideIntoTasks(int, RenderParameters*) override { return {}; }
};

std::shared_ptr<KSImageBuffer> uniformImage(const IntRect& r, int bytes, float value, int space = kColorSpaceSRGB)
{
    auto img = std::make_shared<KSImageBuffer>(PixelOrganization(ColorModelRGB, 3, false, space), r, bytes, false);
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            for (int c = 0; c < 3; ++c) {
                unsigned char* p = img->SampleAddress(x, y, c);
                if (bytes == 1)
                    *p = uint8_t(value);
                else if (bytes == 2)
                    *reinterpret_cast<uint16_t*>(p) = uint16_t(value);
                else
                    *reinterpret_cast<float*>(p) = value;
            }
    return img;
}

std::unique_ptr<Mask> spotMask()
{
    // The target rectangle (100, 100)-(200, 250), full weight inside a 5 px zero border.
    const IntRect t(100, 100, 200, 250);
    auto m = std::make_unique<Mask>(t);
    m->Fill(0, t);
    m->Fill(32768, IntRect(105, 105, 195, 245));
    return m;
}

} // namespace

TEST(SpotFixBlockMatch, ChannelBrightnessStaysInRange)
{
    struct Case
    {
        const char* what;
        int bytes;
        float value;
        int space;
        int expected;
    };
    const float half = 0.5f;
    const int encodedHalf = int(std::floor(float(srgbEncodeValue(0.5)) * 255.0f + 0.5f));
    const Case cases[] = {
        {"8-bit mean", 1, 100, kColorSpaceSRGB, 100},
        {"16-bit half", 2, 16384, kColorSpaceSRGB, 127},
        {"16-bit 65535 over 32768", 2, 65535, kColorSpaceSRGB, 255},
        {"float 1.5", 4, 1.5f, kColorSpaceSRGB, 255},
        {"float NaN", 4, NAN, kColorSpaceSRGB, 0},
        {"float negative", 4, -0.5f, kColorSpaceSRGB, 0},
        {"linear: sRGB-encoded", 4, half, kColorSpaceLinearCamera, encodedHalf},
        {"linear 1.5: the table's end", 4, 1.5f, kColorSpaceLinearCamera, 255},
        {"linear NaN", 4, NAN, kColorSpaceLinearCamera, 0},
    };
    for (const Case& c : cases) {
        for (const IntRect& r : {IntRect(0, 0, 7, 5), IntRect(0, 0, 2, 2)}) {
            // Uniform: no contrast, and images under 3 px take the brightness alone.
            auto img = uniformImage(r, c.bytes, c.value, c.space);
            Channel channel(r);
            computeBlockMatchChannel(*img, channel, r);
            for (int y = r.top; y < r.bottom; ++y)
                for (int x = r.left; x < r.right; ++x)
                    EXPECT_EQ(*channel.SamplePtr(x, y), c.expected)
                        << c.what << " " << r.Width() << " " << x << "," << y;
        }
    }
    EXPECT_EQ(blockMatchSrgbTable().size(), 4098u);
    EXPECT_EQ(blockMatchSrgbTable()[4097], blockMatchSrgbTable()[4096]);
}

TEST(SpotFixBlockMatch, ChannelStripsOfAnyHeightJoin)
{
    const IntRect r(0, 0, 31, 23);
    auto img
        = std::make_shared<KSImageBuffer>(PixelOrganization(ColorModelRGB, 3, false, kColorSpaceSRGB), r, 1, false);
    std::mt19937 rng(3);
    for (int y = 0; y < r.bottom; ++y)
        for (int i = 0; i < r.right * 3; ++i)
            img->PixelAddress(0, y)[i] = uint8_t(rng());
    Channel whole(r);
    computeBlockMatchChannel(*img, whole, r);
    // Contrast at an inner pixel; the corner repeats its diagonal inner neighbour.
    EXPECT_EQ(*whole.SamplePtr(0, 0), *whole.SamplePtr(1, 1));
    EXPECT_EQ(*whole.SamplePtr(30, 5), *whole.SamplePtr(29, 5));
    for (unsigned strips : {2u, 5u, 23u}) {
        Channel striped(r);
        striped.Fill(7, r);
        for (const IntRect& s : r.DivideIntoHorizontalStrips(strips))
            computeBlockMatchChannel(*img, striped, s);
        for (int y = 0; y < r.bottom; ++y)
            EXPECT_EQ(std::memcmp(whole.SamplePtr(0, y), striped.SamplePtr(0, y), 31), 0) << strips << " row " << y;
    }
}

TEST(SpotFixBlockMatch, CostOfPlacements)
{
    const IntRect r(0, 0, 400, 400);
    Channel channel(r);
    std::mt19937 rng(9);
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 400; ++x)
            *channel.SamplePtr(x, y) = uint8_t(rng());
    auto mask = spotMask();
    const double covered = 90.0 * 140.0, ring = 100.0 * 150.0 - covered;
    // Its own place: no context difference, 255 for every covered pixel.
    EXPECT_FLOAT_EQ(blockMatchCost(channel, *mask, Vector2<int>(100, 100)), float(255.0 * covered / (covered + ring)));

    // Away from the spot: the mean absolute difference over the zero-mask pixels.
    double sum = 0.0;
    for (int y = 100; y < 250; ++y)
        for (int x = 100; x < 200; ++x)
            if (*mask->SamplePtr(x, y) == 0)
                sum += std::abs(int(*channel.SamplePtr(x, y)) - int(*channel.SamplePtr(x + 200, y + 150)));
    EXPECT_FLOAT_EQ(blockMatchCost(channel, *mask, Vector2<int>(300, 250)), float(sum / ring));

    // A target covered everywhere, placed away from itself, counts nothing.
    Mask full(IntRect(10, 10, 20, 20));
    full.Fill(32768, full.bounds);
    EXPECT_EQ(blockMatchCost(channel, full, Vector2<int>(50, 50)), 0.0f);
}

TEST(SpotFixBlockMatch, ParallelScoringEqualsOneByOne)
{
    // Equal keys: QMultiMap::insert puts the newest first, as the search relies on.
    PlacementCosts pin;
    pin.insert(1.0f, Vector2<int>(1, 0));
    pin.insert(1.0f, Vector2<int>(2, 0));
    EXPECT_EQ(pin.first().x, 2);

    const IntRect r(0, 0, 5000, 5000);
    Channel channel(r);
    std::mt19937 rng(21);
    for (int y = 0; y < 5000; ++y) {
        uint8_t* row = channel.SamplePtr(0, y);
        for (int x = 0; x < 5000; x += 4) {
            const uint32_t bits = rng();
            std::memcpy(row + x, &bits, 4);
        }
    }
    auto mask = spotMask();
    QList<Vector2<int>> candidates;
    std::uniform_int_distribution<int> px(0, 4899), py(0, 4849);
    for (int i = 0; i < 30; ++i)
        candidates.append(Vector2<int>(px(rng), py(rng)));
    // Ties: the same placement three times, and the spot's own place twice.
    candidates.append(candidates[4]);
    candidates.insert(10, candidates[4]);
    candidates.append(Vector2<int>(100, 100));
    candidates.insert(3, Vector2<int>(100, 100));

    PlacementCosts serial;
    for (const Vector2<int>& p : candidates)
        serial.insert(blockMatchCost(channel, *mask, p), p);

    TaskStage stage;
    DummyAbortTester never;
    for (int tiles : {1, 2, 3, 7, 16}) {
        RenderParameters params;
        params.abortTester = &never;
        params.tileCount = tiles;
        PlacementCosts parallel;
        ASSERT_EQ(multiThreadedBlockMatch(stage, params, channel, *mask, candidates, parallel), kKSResultSuccess);
        ASSERT_EQ(parallel.size(), serial.size()) << tiles;
        for (auto a = parallel.cbegin(), b = serial.cbegin(); a != parallel.cend(); ++a, ++b) {
            EXPECT_EQ(a.key(), b.key()) << tiles;
            EXPECT_EQ(a.value().x, b.value().x) << tiles;
            EXPECT_EQ(a.value().y, b.value().y) << tiles;
        }
    }
}
