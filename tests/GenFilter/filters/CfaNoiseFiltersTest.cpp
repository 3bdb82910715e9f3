#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <thread>

#include "GenFilter/filters/BayerRefineKernels.h"
#include "GenFilter/filters/CfaNoiseFilters.h"
#include "GenFilter/filters/CfaPlanes.h"
#include "MosaicFixtures.h"

namespace {

uint16_t noisy(int x, int y)
{
    return uint16_t(20000 + (x * 7919 + y * 104729) % 997);
}

TEST(CfaOffsets, RequestCappedAtDistinctDisplacements)
{
    CfaOffsetList list;
    // Radius 1 on the green lattice has one displacement besides zero.
    EXPECT_EQ(randomCfaOffsets(1, 23, 1, 4, list, false), 1);
    EXPECT_EQ(list[0], std::make_pair(-1, -1));
    EXPECT_EQ(randomCfaOffsets(1, 23, 1, 4, list, true), 2);
    EXPECT_EQ(randomCfaOffsets(0, 23, 1, 4, list, false), 0);
    EXPECT_EQ(randomCfaOffsets(0, 23, 2, 9, list, false), 3);
    EXPECT_EQ(randomCfaOffsets(1, 5, 3, 100, list, false), 7);
    for (const auto& o : list)
        EXPECT_EQ((o.first + o.second) & 1, 0);
}

TEST(CfaOffsets, SameSequenceAsTheLibraryGeneratorOnEveryThread)
{
    // The reference draws with the process-wide generator after srand(23).
    std::srand(23);
    CfaOffsetList want;
    while (want.size() < 6) {
        const int dx = 2 * (std::rand() % 7 - 6);
        const int dy = 2 * (std::rand() % 7 - 6);
        if ((dx || dy) && std::find(want.begin(), want.end(), std::make_pair(dx, dy)) == want.end())
            want.emplace_back(dx, dy);
    }
    std::vector<CfaOffsetList> got(8);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < got.size(); ++t)
        threads.emplace_back([&got, t] {
            for (int i = 0; i < 200; ++i)
                randomCfaOffsets(0, 23, 12, 6, got[t], false);
        });
    for (auto& t : threads)
        t.join();
    for (const auto& g : got)
        EXPECT_EQ(g, want);
}

TEST(CfaCellDenoise, FlatUnchangedAndReproducibleAcrossThreads)
{
    auto flat = mosaic::rgb16(IntRect(0, 0, 64, 64));
    mosaic::fillMosaic(*flat, mosaic::rggb(), [](int, int, int) { return 5000; });
    const auto before = mosaic::copyOf(*flat);
    ASSERT_TRUE(CfaCellDenoiseKernel(*flat, mosaic::rggb(), 0.f));
    EXPECT_TRUE(mosaic::equalOver(*flat, *before, flat->bounds));

    const IntRect bounds(0, 0, 120, 90);
    auto reference = mosaic::rgb16(bounds);
    mosaic::fillMosaic(*reference, mosaic::rggb(), [](int x, int y, int) { return noisy(x, y); });
    const auto source = mosaic::copyOf(*reference);
    ASSERT_TRUE(CfaCellDenoiseKernel(*reference, mosaic::rggb(), 0.02f));
    EXPECT_FALSE(mosaic::equalOver(*reference, *source, bounds)); // some cells were averaged
    std::vector<std::unique_ptr<KSImageBuffer>> runs;
    for (int i = 0; i < 6; ++i)
        runs.push_back(mosaic::copyOf(*source));
    std::vector<std::thread> threads;
    for (auto& r : runs)
        threads.emplace_back([&r] { CfaCellDenoiseKernel(*r, mosaic::rggb(), 0.02f); });
    for (auto& t : threads)
        t.join();
    for (const auto& r : runs)
        EXPECT_TRUE(mosaic::equalOver(*r, *reference, bounds));
}

TEST(CfaCellDenoise, MatchThresholdIsInclusive)
{
    // Two cells differing only in one green by 16: distance 2 * 16 = 32 = 16 * threshold 2.
    const CfaOffsetList offsets = {{-12, -12}};
    for (int threshold : {2, 1}) {
        auto a = mosaic::rgb16(IntRect(0, 0, 48, 48));
        mosaic::fillMosaic(*a, mosaic::rggb(), [](int, int, int) { return 3000; });
        const int x = 4 + 12 + 3, y = 4 + 12 + 2; // a green site of a red row past the candidate clamp
        mosaic::at(*a, x + 1, y)[0] = 3000;
        mosaic::at(*a, x, y)[1] = 3016;
        auto b = mosaic::copyOf(*a);
        ASSERT_TRUE(CfaCellMatchKernel(*a, *b, {{0, 3}, {1, 2}}, 4, 12, 1, threshold, offsets));
        EXPECT_EQ(mosaic::at(*b, x, y)[1], threshold == 2 ? 3008 : 3016) << threshold;
    }
}

// Noise without the lattice structure of noisy(): a hash of the position, 0 ... 996.
uint16_t hashed(int x, int y)
{
    uint32_t h = uint32_t(x) * 0x9E3779B1u ^ uint32_t(y) * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return uint16_t(20000 + h % 997);
}

// Sum of squared deviations from their mean of one colour's native samples inside area.
double spread(const KSImageBuffer& image, const CfaPattern& pattern, int colour, const IntRect& area)
{
    double sum = 0, squares = 0;
    int n = 0;
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x)
            if (pattern[size_t(y & 1)][size_t(x & 1)] == colour) {
                const double v = mosaic::at(image, x, y)[colour];
                sum += v;
                squares += v * v;
                ++n;
            }
    return squares - sum * sum / n;
}

TEST(CfaSameColourAverage, FlatKeptNoiseSmoothedOnlyInItsColourAndReproducible)
{
    struct Case
    {
        int colour, distance, radius, count, maxMatches;
    } cases[] = {
        {1, 2, 6, 8, 4}, // green, even distance
        {1, 3, 4, 6, 8}, // green, odd distance: straight neighbours at 2
        {0, 3, 6, 6, 4}, // red, distance rounded down to 2
        {2, 4, 8, 10, 16}, // blue
        {1, 2, 1, 10, 4}, // radius 1: only 1 of 10 requested offsets exists
    };
    const IntRect bounds(3, 1, 3 + 70, 1 + 60);
    const CfaPattern pattern = mosaic::rggb();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.colour * 10 + c.distance);
        auto flat = mosaic::rgb16(bounds);
        mosaic::fillMosaic(*flat, pattern, [](int, int, int) { return 7000; });
        auto flatOut = mosaic::copyOf(*flat);
        CfaSameColourAverageKernel(*flat, *flatOut, pattern, c.colour, c.distance, c.radius, c.count, c.maxMatches, 0);
        EXPECT_TRUE(mosaic::equalOver(*flatOut, *flat, bounds));

        auto source = mosaic::rgb16(bounds);
        mosaic::fillMosaic(*source, pattern, [](int x, int y, int) { return hashed(x, y); });
        auto out = mosaic::copyOf(*source);
        CfaSameColourAverageKernel(*source, *out, pattern, c.colour, c.distance, c.radius, c.count, c.maxMatches, 1000);
        const IntRect inner(bounds.left + 12, bounds.top + 12, bounds.right - 12, bounds.bottom - 12);
        EXPECT_LT(spread(*out, pattern, c.colour, inner), 0.8 * spread(*source, pattern, c.colour, inner));
        for (int y = bounds.top; y < bounds.bottom; ++y)
            for (int x = bounds.left; x < bounds.right; ++x)
                for (int k = 0; k < 3; ++k)
                    if (k != c.colour || pattern[size_t(y & 1)][size_t(x & 1)] != c.colour) {
                        ASSERT_EQ(mosaic::at(*out, x, y)[k], mosaic::at(*source, x, y)[k]) << x << "," << y;
                    }

        std::vector<std::unique_ptr<KSImageBuffer>> runs;
        for (int i = 0; i < 4; ++i)
            runs.push_back(mosaic::copyOf(*source));
        std::vector<std::thread> threads;
        for (auto& r : runs)
            threads.emplace_back([&, target = r.get()] {
                CfaSameColourAverageKernel(*source, *target, pattern, c.colour, c.distance, c.radius, c.count,
                                           c.maxMatches, 1000);
            });
        for (auto& t : threads)
            t.join();
        for (const auto& r : runs)
            EXPECT_TRUE(mosaic::equalOver(*r, *out, bounds));
    }
}

TEST(CfaSameColourAverage, NothingWrittenWithoutAMatchOrRoom)
{
    const IntRect bounds(0, 0, 40, 40);
    auto source = mosaic::rgb16(bounds);
    mosaic::fillMosaic(*source, mosaic::rggb(), [](int x, int y, int) { return hashed(x, y); });
    const auto untouched = mosaic::copyOf(*source);
    auto out = mosaic::copyOf(*source);
    // A match cap of 1, a threshold no noisy signature meets, a radius with no room for a
    // clamped candidate, and destinations of other bounds change nothing.
    CfaSameColourAverageKernel(*source, *out, mosaic::rggb(), 1, 2, 6, 8, 1, 1000);
    CfaSameColourAverageKernel(*source, *out, mosaic::rggb(), 1, 2, 6, 8, 4, 0);
    CfaSameColourAverageKernel(*source, *out, mosaic::rggb(), 0, 2, 18, 8, 4, 1000);
    EXPECT_TRUE(mosaic::equalOver(*out, *untouched, bounds));
    auto other = mosaic::rgb16(IntRect(0, 0, 40, 39));
    CfaSameColourAverageKernel(*source, *other, mosaic::rggb(), 1, 2, 6, 8, 4, 1000);
    EXPECT_TRUE(mosaic::equalOver(*other, *mosaic::rgb16(other->bounds), other->bounds));
}

TEST(CfaBanding, NoiseLevelFactors)
{
    BandingSettings s;
    setBandingNoiseLevel(s, 2.f / 255.f);
    EXPECT_NEAR(std::sqrt(double(s.v)), 1542.0, 0.01);
    const double factors[8] = {0, 0.135335, 0.249352, 0.411112, 0.606531, 0.800737, 0.945959, 1};
    EXPECT_FLOAT_EQ(s.sigma2[0], 1e-5f);
    for (int k = 1; k < 8; ++k)
        EXPECT_NEAR(s.sigma2[k] / s.v, factors[k], 1e-5) << k;
    EXPECT_FLOAT_EQ(s.energyLimit, 4.f * s.v);
}

TEST(CfaBanding, Dct8x8RoundTrips)
{
    float block[64], copy[64];
    for (int i = 0; i < 64; ++i)
        block[i] = copy[i] = float((i * 37) % 11) - 5.f;
    dct8x8(-1, block);
    float dc = 0;
    for (float v : copy)
        dc += v;
    EXPECT_NEAR(block[0], dc / 8.f, 1e-4); // orthonormal: DC = sum / 8
    dct8x8(1, block);
    for (int i = 0; i < 64; ++i)
        EXPECT_NEAR(block[i], copy[i], 1e-4);
}

TEST(CfaBanding, FlatAndUncoveredSamplesKeepTheirValues)
{
    BandingSettings s;
    CfaPattern p = mosaic::rggb();
    auto flat = mosaic::rgb16(IntRect(0, 0, 64, 64));
    mosaic::fillMosaic(*flat, p, [](int, int, int) { return 7000; });
    const auto flatBefore = mosaic::copyOf(*flat);
    ASSERT_TRUE(CfaBandingFilterKernel(s, *flat, p));
    EXPECT_TRUE(mosaic::equalOver(*flat, *flatBefore, flat->bounds));
    // No window fits in 30 x 30 and only part of one reaches the bottom band of a larger
    // tile: those samples keep their whole residual.
    for (const IntRect& bounds : {IntRect(0, 0, 30, 30), IntRect(0, 0, 70, 70)}) {
        auto tile = mosaic::rgb16(bounds);
        mosaic::fillMosaic(*tile, p, [](int x, int y, int) { return noisy(x, y); });
        const auto before = mosaic::copyOf(*tile);
        ASSERT_TRUE(CfaBandingFilterKernel(s, *tile, p));
        const IntRect band(9, bounds.bottom - 9, bounds.right - 8, bounds.bottom - 8);
        for (int x = band.left; x < band.right; ++x) {
            const int c = p[size_t(band.top & 1)][size_t(x & 1)];
            EXPECT_NEAR(mosaic::at(*tile, x, band.top)[c], mosaic::at(*before, x, band.top)[c], 1) << x;
        }
    }
}

TEST(CfaBanding, WeakColumnStripesAreAttenuated)
{
    BandingSettings s;
    CfaPattern p = mosaic::rggb();
    auto tile = mosaic::rgb16(IntRect(0, 0, 96, 96));
    mosaic::fillMosaic(*tile, p, [](int x, int, int) { return 20000 + ((x / 2) % 2 ? 100 : -100); });
    ASSERT_TRUE(CfaBandingFilterKernel(s, *tile, p));
    double before = 0, after = 0;
    for (int x = 30; x < 62; ++x) {
        before += 100;
        after += std::abs(int(mosaic::at(*tile, x, 48)[p[0][size_t(x & 1)]]) - 20000);
    }
    EXPECT_LT(after, 0.5 * before);
    p = {{0, 1}, {2, 2}};
    EXPECT_FALSE(CfaBandingFilterKernel(s, *tile, p));
}

TEST(AdaptiveChroma, GreyExactColourCloseAndEdgesKept)
{
    const IntRect bounds(0, 0, 48, 40);
    KSImageBuffer source(PixelOrganization(ColorModelGray, 1, false), bounds, 2, false);
    auto truth = mosaic::rgb16(bounds);
    mosaic::fillSmooth(*truth);
    const auto fill = [&](bool grey) {
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 48; ++x)
                *reinterpret_cast<uint16_t*>(source.PixelAddress(x, y))
                    = grey ? 1000 : mosaic::at(*truth, x, y)[mosaic::rggb()[size_t(y & 1)][size_t(x & 1)]];
    };
    fill(true);
    auto out = mosaic::rgb16(bounds);
    ASSERT_TRUE(AdaptiveChromaDemosaicKernel(source, *out, mosaic::rggb()));
    for (int y = 2; y < 38; ++y)
        for (int x = 2; x < 46; ++x)
            for (int k = 0; k < 3; ++k)
                ASSERT_EQ(mosaic::at(*out, x, y)[k], 1000);
    EXPECT_EQ(mosaic::at(*out, 1, 1)[1], 0); // the 2-pixel frame is not written
    fill(false);
    ASSERT_TRUE(AdaptiveChromaDemosaicKernel(source, *out, mosaic::rggb()));
    EXPECT_GT(mosaic::psnr(*out, *truth, IntRect(4, 4, 44, 36)), 35.0);
    EXPECT_EQ(mosaic::at(*out, 10, 10)[0], mosaic::at(*truth, 10, 10)[0]); // native red kept
    auto small = mosaic::rgb16(IntRect(0, 0, 10, 40));
    EXPECT_FALSE(AdaptiveChromaDemosaicKernel(source, *small, mosaic::rggb()));
}

TEST(AdaptiveChroma, WeightsStayInRangeWhereProductsPass32Bits)
{
    // Full-scale alternation: variances and energies near 1e10 times 10000.
    const int w = 16, h = 16;
    std::vector<int32_t> p0(w * h), dh(w * h), dv(w * h), weights(w * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const size_t i = size_t(y * w + x);
            p0[i] = ((x + y) % 3) ? 65535 : 0;
            dh[i] = (x % 2) ? 30000 : -30000;
            dv[i] = (y % 3) ? 20000 : -25000;
        }
    ASSERT_TRUE(chromaDirectionWeights(p0.data(), dh.data(), dv.data(), w, h, weights.data()));
    for (int32_t v : weights) {
        EXPECT_GE(v, 0);
        EXPECT_LE(v, 10000);
    }
}

TEST(CfaPlanes, FlatFieldGivesFlatPlanesAndMissingRowsAreAveraged)
{
    const IntRect bounds(0, 0, 16, 12);
    auto source = mosaic::rgb16(bounds);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 16; ++x)
            mosaic::at(*source, x, y)[0] = 900;
    std::vector<std::unique_ptr<KSImageBuffer>> planes;
    for (int i = 0; i < 4; ++i) {
        planes.push_back(
            std::make_unique<KSImageBuffer>(PixelOrganization(ColorModelGray, 1, false), bounds, 2, false));
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 16; ++x)
                *reinterpret_cast<uint16_t*>(planes.back()->PixelAddress(x, y)) = 0;
    }
    const CfaPattern p = {{0, 1}, {3, 2}};
    SplitCfaPlanesKernel(*source, *planes[0], *planes[1], *planes[2], *planes[3], p);
    for (int c = 0; c < 4; ++c) {
        FillPlaneRowsKernel(*planes[size_t(c)], p, c);
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 16; ++x)
                ASSERT_EQ(*reinterpret_cast<uint16_t*>(planes[size_t(c)]->PixelAddress(x, y)), 900) << c;
    }
    // A red row between rows of 100 and 300 becomes 200.
    KSImageBuffer plane(PixelOrganization(ColorModelGray, 1, false), IntRect(0, 0, 6, 4), 2, false);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            *reinterpret_cast<uint16_t*>(plane.PixelAddress(x, y)) = uint16_t(y == 0 ? 100 : (y == 2 ? 300 : 0));
    FillPlaneRowsKernel(plane, {{0, 1}, {1, 2}}, 0);
    EXPECT_EQ(*reinterpret_cast<uint16_t*>(plane.PixelAddress(3, 1)), 200);
}

TEST(CfaPlanes, ToneTableInversion)
{
    std::vector<int32_t> identity(4096), inverse;
    for (int i = 0; i < 4096; ++i)
        identity[size_t(i)] = i;
    InvertToneTable(identity, inverse, 4096);
    for (int i = 0; i < 4096; i += 97)
        EXPECT_NEAR(inverse[size_t(i)], i, 1);
    // A flat stretch stops the iteration instead of dividing by zero.
    std::vector<int32_t> flat(256, 128);
    InvertToneTable(flat, inverse, 256);
    EXPECT_EQ(inverse.size(), 256u);
    for (int32_t v : inverse) {
        EXPECT_GE(v, 0);
        EXPECT_LE(v, 255);
    }
}

TEST(ChromaMedian, ZeroChromaUntouchedStrongChromaOutlierReplaced)
{
    auto image = mosaic::rgb16(IntRect(0, 0, 9, 9));
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x) {
            uint16_t* p = mosaic::at(*image, x, y);
            p[0] = 1010;
            p[1] = 1000;
            p[2] = 990;
        }
    uint16_t* grey = mosaic::at(*image, 3, 3);
    grey[0] = grey[1] = grey[2] = 5000;
    uint16_t* outlier = mosaic::at(*image, 6, 5);
    outlier[0] = 3000;
    outlier[1] = 1000;
    outlier[2] = 200;
    ChromaMedianKernel(*image);
    EXPECT_EQ(grey[0], 5000);
    EXPECT_EQ(grey[2], 5000);
    EXPECT_LT(outlier[0], 2000); // the median's chroma is far below its own: replaced
}

TEST(CfaOutlierTest, VisitedSamplesThresholdAndLocalMean)
{
    // Reference: a ramp in every colour; processed: the same plus 50. On a ramp the centred
    // local mean equals the sample, so with localMean the deviation is 0 instead of 50.
    const IntRect bounds(0, 0, 40, 40);
    const CfaPattern pattern = mosaic::rggb();
    const auto ramp = [](int x, int y, int) { return 1000 + 10 * x + 7 * y; };
    auto reference = mosaic::rgb16(bounds);
    mosaic::fillMosaic(*reference, pattern, ramp);
    auto shifted = mosaic::rgb16(bounds);
    mosaic::fillMosaic(*shifted, pattern, [&](int x, int y, int c) { return ramp(x, y, c) + 50; });

    // Window 6: h 3, m 6; greens from row 7, red and blue from the first of rows and columns
    // 7 and 8 that carry the colour, all while below 40 - 6.
    const auto visited = [&](int colour, int x, int y) {
        if (pattern[size_t(y & 1)][size_t(x & 1)] != colour || x >= 34 || y >= 34)
            return false;
        if (colour == 1)
            return y >= 7 && x >= 7;
        const int first = colour == 0 ? 8 : 7;
        return y >= first && x >= first;
    };
    struct Case
    {
        int colour;
        float threshold;
        bool localMean;
        int expected;
    } cases[] = {
        {0, 50.f, false, 0}, {0, 49.f, false, 100}, {0, 20.f, true, 0},    {1, 50.f, false, 0}, {1, 49.f, false, 100},
        {1, 20.f, true, 0},  {2, 50.f, false, 0},   {2, 49.f, false, 100}, {2, 20.f, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.colour * 100 + int(c.threshold));
        auto processed = mosaic::copyOf(*shifted);
        EXPECT_EQ(CfaOutlierTestKernel(*reference, *processed, c.colour, pattern, 6, c.threshold, c.localMean),
                  c.expected);
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x)
                for (int k = 0; k < 3; ++k) {
                    const bool restored = k == c.colour && c.expected == 0 && visited(c.colour, x, y);
                    ASSERT_EQ(mosaic::at(*processed, x, y)[k],
                              restored ? mosaic::at(*reference, x, y)[k] : mosaic::at(*shifted, x, y)[k])
                        << x << "," << y << " channel " << k;
                }
    }

    // Red visits 13 x 13 samples; one column already agreeing leaves 156 replaced: 92 %.
    auto processed = mosaic::copyOf(*shifted);
    for (int y = 0; y < 40; ++y)
        mosaic::at(*processed, 8, y)[0] = mosaic::at(*reference, 8, y)[0];
    EXPECT_EQ(CfaOutlierTestKernel(*reference, *processed, 0, pattern, 6, 20.f, false), 92);

    // Windows of 3 or less and images of other bounds do nothing.
    auto untouched = mosaic::copyOf(*shifted);
    EXPECT_EQ(CfaOutlierTestKernel(*reference, *untouched, 0, pattern, 3, 1000.f, false), 0);
    auto smaller = mosaic::rgb16(IntRect(0, 0, 40, 39));
    EXPECT_EQ(CfaOutlierTestKernel(*reference, *smaller, 0, pattern, 6, 1000.f, false), 0);
    EXPECT_TRUE(mosaic::equalOver(*untouched, *shifted, bounds));
}

TEST(CfaOutlierFilter, RefusesBeforeAnyWork)
{
    auto tile = mosaic::rgb16(IntRect(0, 0, 32, 32));
    mosaic::fillMosaic(*tile, mosaic::rggb(), [](int x, int y, int) { return noisy(x, y); });
    const auto before = mosaic::copyOf(*tile);
    CfaPattern pattern = mosaic::rggb();
    EXPECT_FALSE(CfaOutlierFilterKernel(*tile, pattern, 0.f, 0.f, 0.f));
    CfaPattern threeGreens = {{1, 3}, {1, 2}};
    EXPECT_FALSE(CfaOutlierFilterKernel(*tile, threeGreens, 10.f, 10.f, 10.f));
    EXPECT_EQ(threeGreens[0][1], 1); // second greens are folded in the caller's pattern
    CfaPattern sixRows(6, std::vector<int32_t>(6, 1));
    EXPECT_FALSE(CfaOutlierFilterKernel(*tile, sixRows, 10.f, 10.f, 10.f));
    EXPECT_TRUE(mosaic::equalOver(*tile, *before, tile->bounds));

    // A tile of three columns makes only blocks too narrow to filter.
    auto narrow = mosaic::rgb16(IntRect(0, 0, 3, 40));
    mosaic::fillMosaic(*narrow, mosaic::rggb(), [](int x, int y, int) { return noisy(x, y); });
    const auto narrowBefore = mosaic::copyOf(*narrow);
    EXPECT_TRUE(CfaOutlierFilterKernel(*narrow, pattern, 10.f, 10.f, 10.f));
    EXPECT_TRUE(mosaic::equalOver(*narrow, *narrowBefore, narrow->bounds));
}

TEST(CfaOutlierFilter, ThresholdsDecideWhichNativeSamplesStay)
{
    const IntRect bounds(0, 0, 64, 64);
    auto original = mosaic::rgb16(bounds);
    mosaic::fillMosaic(*original, mosaic::rggb(), [](int x, int y, int) { return noisy(x, y); });
    // Visited samples of one 64-pixel block: window 6 leaves rows and columns 7 .. 57.
    const auto inside = [](int x, int y) { return x >= 7 && y >= 7 && x < 58 && y < 58; };

    // A threshold above any deviation restores every visited native sample; the other
    // channels hold the cleaned estimate.
    auto tile = mosaic::copyOf(*original);
    CfaPattern pattern = mosaic::rggb();
    ASSERT_TRUE(CfaOutlierFilterKernel(*tile, pattern, 1e6f, 1e6f, 1e6f));
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const int c = pattern[size_t(y & 1)][size_t(x & 1)];
            if (inside(x, y)) {
                ASSERT_EQ(mosaic::at(*tile, x, y)[c], mosaic::at(*original, x, y)[c]) << x << "," << y;
            }
            ASSERT_GT(mosaic::at(*tile, x, y)[(c + 1) % 3], 19000) << x << "," << y;
        }

    // Red threshold 0: every visited red sample that differs at all from its cleaned value
    // keeps the cleaned value; green and blue keep their own.
    auto redZero = mosaic::copyOf(*original);
    ASSERT_TRUE(CfaOutlierFilterKernel(*redZero, pattern, 0.f, 1e6f, 1e6f));
    int replaced = 0;
    for (int y = 7; y < 58; ++y)
        for (int x = 7; x < 58; ++x) {
            const int c = pattern[size_t(y & 1)][size_t(x & 1)];
            if (c == 0)
                replaced += mosaic::at(*redZero, x, y)[0] != mosaic::at(*original, x, y)[0];
            else
                ASSERT_EQ(mosaic::at(*redZero, x, y)[c], mosaic::at(*original, x, y)[c]);
        }
    EXPECT_GT(replaced, 400); // of 625 visited red samples
}

TEST(CfaOutlierFilter, AHotSampleIsReplacedAndItsNeighboursStay)
{
    auto tile = mosaic::rgb16(IntRect(0, 0, 64, 64));
    mosaic::fillSmooth(*tile);
    mosaic::toMosaic(*tile, mosaic::rggb());
    const auto original = mosaic::copyOf(*tile);
    mosaic::at(*tile, 30, 30)[0] = 65000; // red site
    mosaic::at(*tile, 31, 36)[1] = 100; // green site
    CfaPattern pattern = mosaic::rggb();
    ASSERT_TRUE(CfaOutlierFilterKernel(*tile, pattern, 3000.f, 3000.f, 3000.f));
    EXPECT_LT(std::abs(int(mosaic::at(*tile, 30, 30)[0]) - int(mosaic::at(*original, 30, 30)[0])), 8000);
    // The cold green is an edge to the smoothing, so only part of its error goes.
    const int injected = int(mosaic::at(*original, 31, 36)[1]) - 100;
    EXPECT_LT(std::abs(int(mosaic::at(*tile, 31, 36)[1]) - int(mosaic::at(*original, 31, 36)[1])), injected / 2);
    EXPECT_EQ(mosaic::at(*tile, 34, 30)[0], mosaic::at(*original, 34, 30)[0]);
    EXPECT_EQ(mosaic::at(*tile, 33, 36)[1], mosaic::at(*original, 33, 36)[1]);
}

} // namespace
