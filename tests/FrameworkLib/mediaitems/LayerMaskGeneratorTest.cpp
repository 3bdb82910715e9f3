#include <gtest/gtest.h>

#include "FrameworkLib/mediaitems/BrushStroke.h"
#include "FrameworkLib/mediaitems/FillMaskSolid.h"
#include "FrameworkLib/mediaitems/LayerMaskGenerator.h"
#include "FrameworkLib/mediaitems/PlanarRegion.h"
#include "FrameworkLib/mediaitems/StrokeList.h"
#include "kslib/KSTypeDefinitions.h"

#include <cmath>
#include <random>

namespace {

using Mask = SingleChannelImage<uint16_t>;

Mask tileOf(const IntRect& r, uint16_t value)
{
    Mask m(r);
    m.Fill(value, r);
    return m;
}

uint16_t at(const Mask& m, int x, int y)
{
    return *m.SamplePtr(x, y);
}

const KSImageBuffer& noColour()
{
    static const KSImageBuffer none(PixelOrganization(ColorModelRGB, 3, false), IntRect(), 4, false);
    return none;
}

// A stroke whose dab radius is radius pixels in the image.
BrushStroke dabs(const IntRect& image, double radius, int feather, int opacity, const QList<QPointF>& points,
                 bool erase = false)
{
    const double D = std::sqrt(double(image.Width()) * image.Width() + double(image.Height()) * image.Height());
    BrushStroke s(erase, 2.0 * radius / D, feather, opacity, points.first(), 0);
    for (int i = 1; i < points.size(); ++i)
        s.addPoint(points.at(i));
    return s;
}

std::shared_ptr<KSImageBuffer> constantWeights(const IntRect& r, float g)
{
    auto w = std::make_shared<KSImageBuffer>(PixelOrganization(), r, 4, false);
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            *reinterpret_cast<float*>(w->PixelAddress(x, y)) = g;
    return w;
}

// Keeps the allocation ceiling low for one scope: a tabulated giant dab would throw.
struct AllocationCeiling
{
    explicit AllocationCeiling(size_t bytes) : previous(KSImageBuffer::AllocationLimit())
    {
        KSImageBuffer::SetAllocationLimit(bytes);
    }
    ~AllocationCeiling() { KSImageBuffer::SetAllocationLimit(previous); }
    size_t previous;
};

const IntRect kImage(0, 0, 100, 100);

} // namespace

TEST(LayerMaskGenerator, FullRedrawStartsFromTheFlag)
{
    struct Case
    {
        bool untouched, fullRedraw;
        uint16_t expected;
    } cases[] = {{true, true, 32768}, {false, true, 0}, {true, false, 7}, {false, false, 7}};
    for (const Case& c : cases) {
        Mask tile = tileOf(IntRect(10, 20, 30, 25), 7);
        DummyAbortTester abort;
        LayerMaskGenerator::generateMask(StrokeList(c.untouched), tile, kImage, abort, c.fullRedraw, noColour());
        EXPECT_EQ(at(tile, 10, 20), c.expected);
        EXPECT_EQ(at(tile, 29, 24), c.expected);
    }
}

TEST(LayerMaskGenerator, BrushDabsPaintEraseAndWeights)
{
    DummyAbortTester abort;
    // One full dab: full at the centre, nothing beyond r + fw.
    Mask one = tileOf(kImage, 0);
    const BrushStroke full = dabs(kImage, 10, 50, 100, {{0.5, 0.5}});
    LayerMaskGenerator::drawSingleItem(QVariant::fromValue(full), one, kImage, abort, nullptr);
    EXPECT_EQ(at(one, 50, 50), 32768);
    const double reach = 10 + (0.5 * 0.995 + 0.005) * 10;
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 100; ++x) {
            if (std::hypot(x - 50, y - 50) > reach + 1e-3) {
                ASSERT_EQ(at(one, x, y), 0) << x << "," << y;
            }
        }
    }

    struct Case
    {
        const char* name;
        bool erase;
        int opacity;
        int points;
        uint16_t start;
        float weight; // < 0: unweighted
        uint16_t centre;
    } cases[] = {
        {"two half dabs build up", false, 50, 2, 0, -1.0f, 24576},
        {"erase a half dab from full", true, 50, 1, 32768, -1.0f, 16384},
        {"erase a full dab from full", true, 100, 1, 32768, -1.0f, 0},
        {"weighted paint moves towards the weight", false, 100, 1, 32768, 0.5f, 16384},
        {"weighted erase with weight 0", true, 100, 1, 20000, 0.0f, 20000},
        {"weighted erase with weight 0.5", true, 100, 1, 32768, 0.5f, 16384},
    };
    for (const Case& c : cases) {
        Mask tile = tileOf(kImage, c.start);
        QList<QPointF> points;
        for (int i = 0; i < c.points; ++i)
            points.append(QPointF(0.5, 0.5));
        const BrushStroke s = dabs(kImage, 10, 50, c.opacity, points, c.erase);
        const auto weights = c.weight >= 0 ? constantWeights(kImage, c.weight) : nullptr;
        LayerMaskGenerator::drawSingleItem(QVariant::fromValue(s), tile, kImage, abort, weights);
        EXPECT_EQ(at(tile, 50, 50), c.centre) << c.name;
    }

    // The nearest-point variant does not build up, and ignores the erase mode.
    for (bool erase : {false, true}) {
        Mask tile = tileOf(kImage, 999);
        const BrushStroke s = dabs(kImage, 10, 50, 50, {{0.5, 0.5}, {0.5, 0.5}}, erase);
        LayerMaskGenerator::drawStrokeDistanceTransform(QVariant::fromValue(s), tile, kImage, abort);
        EXPECT_EQ(at(tile, 50, 50), 16384);
        EXPECT_EQ(at(tile, 35, 35), 0); // inside the stroke's bounds, beyond the dab
        EXPECT_EQ(at(tile, 0, 0), 999); // outside its bounds
    }
}

TEST(LayerMaskGenerator, Regions)
{
    DummyAbortTester abort;
    const double D = std::sqrt(2.0) * 100;
    struct Case
    {
        const char* name;
        float opacity;
        bool inverted;
        uint16_t start;
        uint16_t centre;
    } cases[] = {
        {"full", 1.0f, false, 0, 32768},  {"above 1 acts as 1", 1.5f, false, 0, 32768},
        {"negative", -0.2f, false, 5, 5}, {"not a number", NAN, false, 5, 5},
        {"half", 0.5f, false, 0, 16384},  {"inverted pulls to 0", 1.0f, true, 32768, 0},
    };
    for (const Case& c : cases) {
        RadialRegion r;
        r.opacity = c.opacity;
        r.inverted = c.inverted;
        Mask tile = tileOf(kImage, c.start);
        LayerMaskGenerator::drawSingleItem(QVariant::fromValue(r), tile, kImage, abort, nullptr);
        EXPECT_EQ(at(tile, 50, 50), c.centre) << c.name;
        EXPECT_EQ(at(tile, 0, 0), c.start) << c.name; // beyond 0.28 D
    }

    // Feather 0: a hard edge at the radius (0.2 D = 28.28 px).
    RadialRegion hard;
    hard.feather = 0.0f;
    Mask edge = tileOf(kImage, 0);
    LayerMaskGenerator::drawSingleItem(QVariant::fromValue(hard), edge, kImage, abort, nullptr);
    EXPECT_EQ(at(edge, 50 + 28, 50), 32768);
    EXPECT_EQ(at(edge, 50 + 29, 50), 0);

    // Half-plane at angle 0: full at and below its line, nothing 2 radiusY D above it.
    Mask half = tileOf(kImage, 0);
    LayerMaskGenerator::drawSingleItem(QVariant::fromValue(PlanarRegion(3)), half, kImage, abort, nullptr);
    for (int y : {50, 70, 99})
        EXPECT_EQ(at(half, 50, y), 32768) << y;
    EXPECT_GT(at(half, 50, 40), 0);
    EXPECT_LT(at(half, 50, 40), 32768);
    EXPECT_EQ(at(half, 50, int(50 - 0.2 * D) - 1), 0);

    // A band: full on its line, fading to nothing 0.2 D to either side.
    Mask band = tileOf(kImage, 0);
    LayerMaskGenerator::drawSingleItem(QVariant::fromValue(PlanarRegion(2)), band, kImage, abort, nullptr);
    EXPECT_EQ(at(band, 50, 50), 32768);
    EXPECT_EQ(at(band, 50, 50 + 29), 0);
    EXPECT_EQ(at(band, 50, 50 - 29), 0);

    Mask filled = tileOf(kImage, 3);
    LayerMaskGenerator::drawSingleItem(QVariant::fromValue(FillMaskSolid(50)), filled, kImage, abort, nullptr);
    EXPECT_EQ(at(filled, 99, 99), 16384);
}

// Brush sizes come from old texts unchecked: dabs far larger than any kernel worth a table,
// and a radius of 0.
TEST(LayerMaskGenerator, DegenerateBrushes)
{
    DummyAbortTester abort;
    const IntRect big(0, 0, 6000, 4000);
    AllocationCeiling ceiling(64u * 1024 * 1024);

    // The legacy default (size 300 diagonals, feather 50, opacity 10) covers everything.
    BrushStroke legacy(false, 300.0, 50, 10, QPointF(0.3, 0.6), 0);
    legacy.addPoint(QPointF(1e30, -1e30));
    Mask strip = tileOf(IntRect(0, 1000, 6000, 1500), 0);
    LayerMaskGenerator::drawSingleItem(QVariant::fromValue(legacy), strip, big, abort, nullptr);
    for (int y : {1000, 1499})
        for (int x : {0, 2999, 5999})
            EXPECT_EQ(at(strip, x, y), 3277) << x << "," << y;

    // Size 1, feather 100: a 14423-pixel kernel, stamped tile by tile without one.
    const BrushStroke wide(false, 1.0, 100, 100, QPointF(0.2, 0.5), 0);
    for (int i = 0; i < 8; ++i) {
        Mask tile = tileOf(IntRect(0, 500 * i, 6000, 500 * (i + 1)), 0);
        LayerMaskGenerator::drawSingleItem(QVariant::fromValue(wide), tile, big, abort, nullptr);
        if (i == 4) {
            EXPECT_EQ(at(tile, 1200, 2000), 32768);
            // At the radius the smoothstep is halfway.
            EXPECT_NEAR(at(tile, 1200 + 3606, 2000), 16384, 20);
        }
    }

    for (int feather : {0, 50, 100}) {
        Mask tile = tileOf(kImage, 0);
        const BrushStroke dot(false, 0.0, feather, 100, QPointF(0.5, 0.5), 0);
        LayerMaskGenerator::drawSingleItem(QVariant::fromValue(dot), tile, kImage, abort, nullptr);
        EXPECT_EQ(at(tile, 50, 50), 0) << feather;
    }
}

TEST(LayerMaskGenerator, ColourRangeTakesTheSolePod)
{
    const IntRect rect(0, 0, 8, 4);
    auto colour = std::make_shared<KSImageBuffer>(PixelOrganization(ColorModelRGB, 3, false, kColorSpaceProPhoto), rect,
                                                  4, false);
    std::mt19937 random(5);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int y = 0; y < 4; ++y)
        for (int i = 0; i < 24; ++i)
            reinterpret_cast<float*>(colour->PixelAddress(0, y))[i] = unit(random);
    auto grey = std::make_shared<KSImageBuffer>(colour->organization, rect, 4, false);
    for (int y = 0; y < 4; ++y)
        for (int i = 0; i < 24; ++i)
            reinterpret_cast<float*>(grey->PixelAddress(0, y))[i] = float(y) / 4.0f;

    LCHpod hue;
    hue.hue.setPoints(0.5f, 1.0f, 2.0f, 2.6f);
    LCHpod light;
    light.lum.setPoints(0.1f, 0.2f, 0.3f, 0.4f);
    struct Case
    {
        const char* name;
        std::vector<std::pair<int, LCHpod>> pods;
        const KSImageBuffer* image;
        bool weighted;
    } cases[] = {
        {"no pod", {}, colour.get(), false},
        {"one pod under key 1", {{1, hue}}, colour.get(), true},
        {"one pod under key 3", {{3, hue}}, colour.get(), true},
        {"two pods", {{1, hue}, {2, light}}, colour.get(), false},
        {"hue over a grey image", {{1, hue}}, grey.get(), false},
        {"lightness over a grey image", {{1, light}}, grey.get(), true},
    };
    for (const Case& c : cases) {
        StrokeList list(false);
        for (const auto& p : c.pods) {
            list.colorConstraints().setNextKey(p.first);
            list.colorConstraints().addPod(p.second);
        }
        EXPECT_EQ(bool(LayerMaskGenerator::colourWeights(list, *c.image, rect)), c.weighted) << c.name;
    }
}

// Tiles drawn one by one give the same mask as the whole.
TEST(LayerMaskGenerator, TilesMatchTheWhole)
{
    const IntRect image(0, 0, 64, 48);
    auto colour = std::make_shared<KSImageBuffer>(PixelOrganization(ColorModelRGB, 3, false, kColorSpaceProPhoto),
                                                  image, 4, false);
    std::mt19937 random(6);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int y = 0; y < 48; ++y)
        for (int i = 0; i < 64 * 3; ++i)
            reinterpret_cast<float*>(colour->PixelAddress(0, y))[i] = unit(random);
    StrokeList list(false);
    list.append(QVariant::fromValue(dabs(image, 6, 30, 80, {{0.2, 0.2}, {0.25, 0.3}, {0.4, 0.5}})));
    RadialRegion radial;
    radial.setCentre(QPointF(0.1, -0.05));
    list.append(QVariant::fromValue(radial));
    PlanarRegion half(3);
    half.angle = 0.7f;
    half.inverted = true;
    list.append(QVariant::fromValue(half));
    list.append(QVariant::fromValue(dabs(image, 4, 0, 100, {{0.7, 0.7}, {0.8, 0.75}}, true)));
    LCHpod pod;
    pod.hue.setPoints(0.5f, 1.0f, 3.0f, 3.6f);
    list.colorConstraints().addPod(pod);
    for (double sensitivity : {0.0, 10.0}) {
        list.colorConstraints().setSensitivity(sensitivity);
        DummyAbortTester abort;
        Mask whole(image);
        LayerMaskGenerator::generateMask(list, whole, image, abort, true, *colour);
        // The tasks of a pass share one grey test and one dab per brush.
        MaskPass pass;
        pass.grey = LayerMaskGenerator::isGrey(*colour);
        pass.dabs = LayerMaskGenerator::prepareDabs(list, image);
        EXPECT_EQ(pass.dabs->size(), 2u);
        for (int tiles : {1, 3, 8}) {
            for (int i = 0; i < tiles; ++i) {
                Mask tile(IntRect(0, 48 * i / tiles, 64, 48 * (i + 1) / tiles));
                LayerMaskGenerator::generateMask(list, tile, image, abort, true, *colour, tiles == 8 ? &pass : nullptr);
                for (int y = tile.bounds.top; y < tile.bounds.bottom; ++y)
                    for (int x = 0; x < 64; ++x)
                        ASSERT_EQ(at(tile, x, y), at(whole, x, y))
                            << "sensitivity " << sensitivity << " tiles " << tiles << " at " << x << "," << y;
            }
        }
    }
}
