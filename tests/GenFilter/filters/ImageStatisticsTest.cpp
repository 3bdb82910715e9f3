#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

#include "GenFilter/filters/ImageStatistics.h"
#include "GenFilter/filters/WaveletTransform2D.h"
#include "kslib/KSImageBuffer.h"
#include "kslib/RandomGenerator.h"

namespace {

using ImagePtr = std::shared_ptr<KSImageBuffer>;

ImagePtr rgbImage(int w, int h, int bytes)
{
    return std::make_shared<KSImageBuffer>(PixelOrganization(ColorModelRGB, 3, false), IntRect(0, 0, w, h), bytes,
                                           false);
}

template <typename T> void setPixel(KSImageBuffer& image, int x, int y, T r, T g, T b)
{
    T* p = reinterpret_cast<T*>(image.PixelAddress(x, y));
    p[0] = r;
    p[1] = g;
    p[2] = b;
}

ImagePtr noisyFloatTile(int w, int h, int seed)
{
    ImagePtr image = rgbImage(w, h, 4);
    RandomGenerator random(seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            setPixel<float>(*image, x, y, random.nextFloatInRange(0.2f, 0.4f), random.nextFloatInRange(0.3f, 0.5f),
                            random.nextFloatInRange(0.1f, 0.3f));
    return image;
}

} // namespace

TEST(ImageStatistics, ValuesLayoutOfSampledPixels)
{
    ImagePtr image = rgbImage(2, 2, 1);
    setPixel<unsigned char>(*image, 0, 0, 255, 255, 255); // bright, very bright
    setPixel<unsigned char>(*image, 1, 0, 0, 0, 0); // dark, very dark
    setPixel<unsigned char>(*image, 0, 1, 200, 100, 50); // luminance 125: dark
    setPixel<unsigned char>(*image, 1, 1, 220, 155, 130); // luminance 172, in the tone window
    BasicStatistics stats;
    ASSERT_EQ(computeImageStatistics(*image, stats, 1, 2), 4);
    EXPECT_EQ(stats.levels, 2);
    const float J = 255.0f;
    const float expected[23] = {675 / J,
                                510 / J,
                                435 / J,
                                (255.f * 255 + 200 * 200 + 220 * 220) / (J * J),
                                (255.f * 255 + 100 * 100 + 155 * 155) / (J * J),
                                (255.f * 255 + 50 * 50 + 130 * 130) / (J * J),
                                475 / J,
                                410 / J,
                                385 / J,
                                2,
                                200 / J,
                                100 / J,
                                50 / J,
                                2,
                                0,
                                0.25f,
                                0.25f,
                                4,
                                220 / J,
                                155 / J,
                                130 / J,
                                1,
                                4};
    for (int i = 0; i < 23; ++i)
        EXPECT_FLOAT_EQ(stats.values[size_t(i)], expected[i]) << i;
    EXPECT_FLOAT_EQ(stats.highestMinimum, 1.0f);
    const int bins = BasicStatistics::kHistogramBins;
    EXPECT_EQ(stats.histograms[255], 1);
    EXPECT_EQ(stats.histograms[size_t(bins + 155)], 1);
    EXPECT_EQ(stats.histograms[size_t(2 * bins + 50)], 1);
    EXPECT_EQ(stats.histograms[size_t(3 * bins + 125)], 1);
    EXPECT_EQ(stats.histograms[size_t(3 * bins + 172)], 1);
    // Too small for the block analysis.
    for (int i = 30; i < 61; ++i)
        EXPECT_EQ(stats.values[size_t(i)], 0.0f);
    for (float m : stats.measures)
        EXPECT_EQ(m, 0.0f);
}

TEST(ImageStatistics, StepSamplesEveryStepthPixelOfEveryStepthRow)
{
    ImagePtr image = rgbImage(7, 5, 2);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
            setPixel<unsigned short>(*image, x, y, 1000, 2000, 3000);
    BasicStatistics stats;
    EXPECT_EQ(computeImageStatistics(*image, stats, 3, 0), 6); // columns 0, 3, 6; rows 0, 3
    EXPECT_EQ(stats.values[22], 35.0f);
    EXPECT_FLOAT_EQ(stats.values[1], 6 * 2000 / 65535.0f);
    EXPECT_EQ(stats.histograms[size_t(BasicStatistics::kHistogramBins + 2000)], 6);
}

TEST(ImageStatistics, FloatSamplesBinByThe32768Scale)
{
    ImagePtr image = rgbImage(3, 1, 4);
    setPixel<float>(*image, 0, 0, 1.5f, -0.2f, 0.5f);
    setPixel<float>(*image, 1, 0, 3.0f, 0.25f, 1.0f);
    setPixel<float>(*image, 2, 0, 0.0f, 0.0f, 0.0f);
    BasicStatistics stats;
    computeImageStatistics(*image, stats, 1, 2);
    const int bins = BasicStatistics::kHistogramBins;
    EXPECT_EQ(stats.histograms[49152], 1);
    EXPECT_EQ(stats.histograms[65535], 1);
    EXPECT_EQ(stats.histograms[0], 1);
    EXPECT_EQ(stats.histograms[size_t(bins + 0)], 2);
    EXPECT_EQ(stats.histograms[size_t(bins + 8192)], 1);
    EXPECT_EQ(stats.histograms[size_t(2 * bins + 16384)], 1);
    EXPECT_EQ(stats.histograms[size_t(2 * bins + 32768)], 1);
}

TEST(ImageStatistics, UniformGreyTileIsBrightAndQuiet)
{
    ImagePtr image = rgbImage(64, 64, 1);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            setPixel<unsigned char>(*image, x, y, 128, 128, 128);
    BasicStatistics stats;
    EXPECT_EQ(computeImageStatistics(*image, stats, 1, 2), 4096);
    EXPECT_EQ(stats.values[9], 4096.0f);
    EXPECT_EQ(stats.values[13], 0.0f);
    EXPECT_EQ(stats.values[15], 0.0f);
    EXPECT_EQ(stats.values[16], 0.0f);
    const int n = BasicStatistics::kMeasureBins;
    for (int block = 0; block < 4; ++block) {
        const float entries = block < 2 ? 2.0f * 63 * 63 : 58.0f * 58;
        EXPECT_EQ(stats.measures[size_t(block * n)], entries) << block;
        EXPECT_EQ(stats.measures[size_t(block * n + 999)], entries) << block;
    }
}

TEST(ImageStatistics, BlockAnalysisFillsBandMeasuresUnlessCapacityIsShort)
{
    ImagePtr image = noisyFloatTile(150, 100, 3);
    BasicStatistics stats;
    computeImageStatistics(*image, stats, 2, 2);
    EXPECT_EQ(stats.levels, 2);
    for (int i = 30; i < 40; ++i)
        EXPECT_GT(stats.values[size_t(i)], 0.0f) << i;
    for (int i = 40; i < 61; ++i)
        EXPECT_EQ(stats.values[size_t(i)], 0.0f) << i;
    // 128 x 100 block: 2 x 127 x 99 gradients, 122 x 94 noise points.
    const int n = BasicStatistics::kMeasureBins;
    EXPECT_EQ(stats.measures[999], 2.0f * 127 * 99);
    EXPECT_EQ(stats.measures[size_t(2 * n + 999)], 122.0f * 94);
    float counted = 0;
    for (int i = 0; i < 999; ++i)
        counted += stats.measures[size_t(2 * n + i)];
    EXPECT_EQ(counted, 122.0f * 94);

    BasicStatistics small(39, 2);
    computeImageStatistics(*image, small, 2, 2);
    EXPECT_EQ(small.levels, 0); // 3 x 2 + 34 = 40 entries are needed
    EXPECT_EQ(small.measures[999], 0.0f);
}

TEST(ImageStatistics, ConcurrentTilesGiveTheSerialResults)
{
    std::vector<ImagePtr> tiles;
    for (int i = 0; i < 4; ++i)
        tiles.push_back(noisyFloatTile(128, 96, 10 + i));
    std::vector<BasicStatistics> serial(4), parallel(4);
    for (int i = 0; i < 4; ++i)
        computeImageStatistics(*tiles[size_t(i)], serial[size_t(i)], 1, 2);
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&, i] { computeImageStatistics(*tiles[size_t(i)], parallel[size_t(i)], 1, 2); });
    for (std::thread& t : threads)
        t.join();
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(parallel[size_t(i)].values, serial[size_t(i)].values);
        EXPECT_EQ(parallel[size_t(i)].measures, serial[size_t(i)].measures);
    }
}

TEST(ImageStatistics, KeyRangeDefaultsAndPoints)
{
    std::vector<int> bins(BasicStatistics::kHistogramBins, 0);
    std::array<float, 5> keyRange{};
    float black = -1, white = -1;
    keyRangeFromHistogram(bins.data(), 0, keyRange, black, white);
    EXPECT_EQ(keyRange, (std::array<float, 5>{0.0f, 1.0f, 0.5f, 0.3f, 0.7f}));
    EXPECT_EQ(black, 0.0f);
    EXPECT_EQ(white, 1.0f);

    // 1000 pixels: 10 at 0.125, 980 at 0.5, 10 at 0.75.
    bins[4096] = 10;
    bins[16384] = 980;
    bins[24576] = 10;
    keyRangeFromHistogram(bins.data(), 1000, keyRange, black, white);
    EXPECT_EQ(black, 0.125f);
    EXPECT_EQ(white, 0.75f);
    EXPECT_EQ(keyRange, (std::array<float, 5>{0.125f, 0.75f, 0.5f, 0.5f, 0.5f}));
}

TEST(ImageStatistics, MeasurePercentilesLayout)
{
    std::vector<float> measures(4 * 1000, 0.0f);
    measures[2000 + 3] = 5;
    measures[2000 + 10] = 5;
    measures[2000 + 999] = 10;
    measures[3000 + 7] = 4; // counted but no entry total: only first and last
    std::vector<float> out = {9.0f};
    measurePercentiles(measures, out);
    ASSERT_EQ(out.size(), 28u);
    const std::vector<float> gradient = {0, 0, 0, 0, 0, 0, 1};
    EXPECT_EQ(std::vector<float>(out.begin(), out.begin() + 7), gradient);
    EXPECT_EQ(std::vector<float>(out.begin() + 14, out.begin() + 21),
              (std::vector<float>{0.0003f, 0.0003f, 0.0003f, 0.0003f, 0.001f, 0.001f, 0.001f}));
    EXPECT_EQ(out[17], 0.0003f); // the luminance-noise median the denoiser reads
    EXPECT_EQ(std::vector<float>(out.begin() + 21, out.end()), (std::vector<float>{0.0007f, 0, 0, 0, 0, 0, 0.0007f}));
}

TEST(ImageStatistics, SelectMedianAndHelpers)
{
    std::vector<float> four = {4.0f, 1.0f, 3.0f, 2.0f};
    EXPECT_EQ(selectMedian(four.data(), 4), 2.0f);
    std::vector<float> five = {5.0f, 1.0f, 4.0f, 2.0f, 3.0f};
    EXPECT_EQ(selectMedian(five.data(), 5), 3.0f);
    const std::vector<float> square = {1, 5, 2, 3}; // rows (1, 5) (2, 3)
    EXPECT_EQ(averageOfMaxima(square.data(), 2, 1), 4.0f);
    EXPECT_EQ(averageOfMaxima(square.data(), 2, 2), 3.5f);
    EXPECT_EQ(averageOfMaxima(square.data(), 2, 3), 3.75f);
    const std::vector<float> values = {1, 3, 100};
    EXPECT_FLOAT_EQ(deviationBelow(values.data(), 3, 50.0f), 1.0f);
    EXPECT_EQ(deviationBelow(values.data(), 3, 0.5f), 0.0f);
}

TEST(ImageStatistics, InterScaleProductsPairFineWithCoarse)
{
    std::vector<float> plane(16 * 16, 0.0f);
    WaveletTransform2D t(plane.data(), plane.data(), 16, 16, 2, 0, 4, 1.0f);
    t.forward(1);
    // Horizontal detail: fine block rows 0..7, columns 8..15; coarse rows 0..3, columns 4..7.
    t.work[0 * 16 + 8] = 2.0f; // fine (0, 0)
    t.work[0 * 16 + 9] = 3.0f; // fine (0, 1)
    t.work[0 * 16 + 4] = 5.0f; // coarse (0, 0)
    t.work[0 * 16 + 5] = -1.0f; // coarse (0, 1)
    std::vector<float> products;
    interScaleProducts(t, products, 1);
    ASSERT_EQ(products.size(), 64u);
    EXPECT_EQ(products[0], 10.0f);
    EXPECT_EQ(products[1], 3.0f * 0.5f * (5.0f - 1.0f));
    interScaleProducts(t, products, 4);
    EXPECT_TRUE(products.empty());
}

TEST(ImageStatistics, PrintedStatisticsUseTheFixedFormats)
{
    const float matrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const float white[3] = {0.5f, 0.6f, 0.7f};
    std::vector<float> percentiles(28, 0.0f);
    percentiles[2] = 0.001f;
    percentiles[3] = 0.002f;
    percentiles[4] = 0.003f;
    const std::string text
        = formatStatistics(matrix, white, {0, 1, 0.5f, 0.3f, 0.7f}, percentiles, 1.25f, 0.5f, 5500.0f, 10.0f);
    EXPECT_EQ(text.rfind("Stats of the image: color matrix:   \n 1.0000 0.0000 0.0000 \n", 0), 0u);
    EXPECT_NE(text.find("white:\t\t0.5000 0.6000 0.7000 \n"), std::string::npos);
    EXPECT_NE(text.find("Temp and Tint:\t5500.00, 10.00 \n"), std::string::npos);
    EXPECT_NE(text.find("Grad Lum:\tlow = 0.00100, high = 0.00300, ave = 0.00200 \n"), std::string::npos);
    EXPECT_NE(text.find("Noise Color:\tlow = 0.00000, high = 0.00000, ave = 0.00000 \n\n"), std::string::npos);
}
