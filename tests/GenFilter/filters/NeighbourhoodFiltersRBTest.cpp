#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <QTemporaryDir>

#include "GenFilter/filters/CircularFilterRB.h"
#include "GenFilter/filters/EdgeFilterRB.h"
#include "GenFilter/filters/MorphologyFilterRB.h"
#include "GenFilter/filters/SigmaFilterRB.h"
#include "GenFilter/filters/SpatialFilterRB2d.h"
#include "RollingFilterFixtures.h"

namespace {

std::unique_ptr<KSImageBuffer> plane(const IntRect& bounds, float v = 0.0f)
{
    auto b = rb::image(4, 1, false, bounds);
    for (int y = bounds.top; y < bounds.bottom; ++y)
        for (int x = bounds.left; x < bounds.right; ++x)
            rb::set(*b, x, y, 0, v);
    return b;
}

// The whole pass of a filter from input into a new plane of the same bounds.
std::unique_ptr<KSImageBuffer> filtered(SpatialFilterRB& filter, KSImageBuffer& input)
{
    auto out = plane(input.bounds, -7.0f);
    EXPECT_TRUE(filter.bindImages(&input, out.get()));
    EXPECT_TRUE(filter.run());
    return out;
}

int cells(const SpatialFilterRB& filter)
{
    int n = 0;
    for (float w : filter.kernel())
        n += w > 0.0f ? 1 : 0;
    return n;
}

} // namespace

TEST(CircularFilterRB, DiscFootprints)
{
    struct Case
    {
        float diameter;
        int cells, window;
    };
    const Case cases[] = {{-3, 1, 1}, {1, 1, 1},  {2, 5, 3},  {2.5f, 5, 3}, {3, 9, 3},   {4, 13, 5},
                          {5, 21, 5}, {6, 29, 7}, {7, 37, 7}, {9, 69, 9},   {11, 97, 11}};
    auto input = plane(IntRect(0, 0, 30, 20), 0.5f);
    for (const Case& c : cases) {
        MeanFilterRB filter(c.diameter);
        EXPECT_EQ(filter.rows(), c.window) << c.diameter;
        EXPECT_EQ(filter.columns(), c.window) << c.diameter;
        EXPECT_EQ(cells(filter), c.cells) << c.diameter;
        auto out = plane(input->bounds);
        ASSERT_TRUE(filter.bindImages(input.get(), out.get()));
        filter.buildOffsets();
        EXPECT_EQ(filter.offsetCount(), c.cells) << c.diameter;
    }
}

// A flat region gives its value from every statistic, a variance near 0 and a finite,
// non-negative deviation; around a lone bright sample the order statistics differ as they should.
TEST(CircularFilterRB, StatisticsOfFlatAndSpikedRegions)
{
    const IntRect bounds(0, 0, 24, 18);
    bool negativeVarianceSeen = false;
    for (int k = 0; k < 40; ++k) {
        const float v = 0.1f + 0.0137f * float(k);
        auto flat = plane(bounds, v);
        MeanFilterRB mean(11);
        MedianFilterRB median(11);
        MinimumFilterRB minimum(11);
        MaximumFilterRB maximum(11);
        VarianceFilterRB variance(11);
        StdevFilterRB deviation(11);
        for (SpatialFilterRB* f : {static_cast<SpatialFilterRB*>(&median), static_cast<SpatialFilterRB*>(&minimum),
                                   static_cast<SpatialFilterRB*>(&maximum)})
            EXPECT_EQ(rb::get(*filtered(*f, *flat), 12, 9, 0), v);
        EXPECT_NEAR(rb::get(*filtered(mean, *flat), 12, 9, 0), v, 1e-6f);
        const float var = rb::get(*filtered(variance, *flat), 12, 9, 0);
        EXPECT_NEAR(var, 0.0f, 1e-5f);
        negativeVarianceSeen = negativeVarianceSeen || var < 0.0f;
        const float sd = rb::get(*filtered(deviation, *flat), 12, 9, 0);
        EXPECT_TRUE(std::isfinite(sd) && sd >= 0.0f) << v;
    }
    EXPECT_TRUE(negativeVarianceSeen) << "no flat value rounds the variance below 0";

    auto spiked = plane(bounds, 0.25f);
    rb::set(*spiked, 10, 8, 0, 1.0f);
    MedianFilterRB median(3);
    MinimumFilterRB minimum(3);
    MaximumFilterRB maximum(3);
    MeanFilterRB mean(3);
    EXPECT_EQ(rb::get(*filtered(median, *spiked), 10, 8, 0), 0.25f);
    EXPECT_EQ(rb::get(*filtered(minimum, *spiked), 10, 8, 0), 0.25f);
    EXPECT_EQ(rb::get(*filtered(maximum, *spiked), 11, 9, 0), 1.0f);
    EXPECT_EQ(rb::get(*filtered(maximum, *spiked), 12, 8, 0), 0.25f);
    EXPECT_NEAR(rb::get(*filtered(mean, *spiked), 9, 7, 0), (8 * 0.25f + 1.0f) / 9.0f, 1e-6f);
}

// Ramps on the squared gradient of a vertical step of height d (m = 16 d²).
TEST(ThresholdSobelFilterRB, RampsOnTheSquaredMagnitude)
{
    struct Case
    {
        float high, width, step, expected;
    };
    const Case cases[] = {
        {4, 2, 0.25f, 0.0f}, // m = 1
        {4, 2, std::sqrt(3.0f) / 4.0f, 0.5f}, // m = 3
        {4, 2, std::sqrt(5.0f) / 4.0f, 1.0f}, // m = 5
        {4, 0, 0.5f, 1.0f}, // m = high with no ramp
        {4, 0, 0.25f, 0.0f},
        {4, -3, 0.6f, 1.0f}, // a negative width counts as none
    };
    for (const Case& c : cases) {
        auto image = plane(IntRect(0, 0, 8, 5));
        for (int y = 0; y < 5; ++y)
            for (int x = 4; x < 8; ++x)
                rb::set(*image, x, y, 0, c.step);
        ThresholdSobelFilterRB filter;
        filter.setThresholds(c.high, c.width);
        const auto out = filtered(filter, *image);
        EXPECT_NEAR(rb::get(*out, 3, 2, 0), c.expected, 1e-5f) << c.high << " " << c.width << " " << c.step;
        EXPECT_EQ(rb::get(*out, 1, 2, 0), 0.0f);
    }
}

TEST(SpatialFilterRB2d, KernelsAndRefusals)
{
    auto image = plane(IntRect(0, 0, 12, 9), 0.4f);
    rb::set(*image, 6, 4, 0, 1.0f);
    auto out = plane(image->bounds);

    SpatialFilterRB2d none;
    EXPECT_FALSE(none.bindImages(image.get(), out.get())); // no kernel
    EXPECT_FALSE(none.setOutputRect(IntRect(0, 0, 10, 10)));

    SpatialFilterRB2d box;
    ASSERT_TRUE(box.setBoxKernel(2, 3)); // 3 × 3
    EXPECT_EQ(box.columns(), 3);
    EXPECT_NEAR(rb::get(*filtered(box, *image), 5, 3, 0), (8 * 0.4f + 1.0f) / 9.0f, 1e-6f);

    SpatialFilterRB2d laplacian;
    ASSERT_TRUE(laplacian.setLaplacianKernel());
    const auto edges = filtered(laplacian, *image);
    EXPECT_NEAR(rb::get(*edges, 6, 4, 0), 8.0f * 0.6f, 1e-5f);
    EXPECT_NEAR(rb::get(*edges, 5, 4, 0), -0.6f, 1e-6f);
    EXPECT_NEAR(rb::get(*edges, 1, 1, 0), 0.0f, 1e-6f);

    SpatialFilterRB2d line;
    for (float angle : {-1.0f, 91.0f, std::numeric_limits<float>::quiet_NaN()})
        EXPECT_FALSE(line.setLineKernel(angle, 7.0f)) << angle;
    EXPECT_TRUE(line.kernel().empty());
    for (float angle : {0.0f, 30.0f, 90.0f}) {
        ASSERT_TRUE(line.setLineKernel(angle, 7.0f)) << angle;
        float sum = 0.0f;
        for (float w : line.kernel())
            sum += w;
        EXPECT_NEAR(sum, 1.0f, 1e-5f);
    }
    EXPECT_EQ(line.rows(), 7); // 90°: a vertical line
    EXPECT_EQ(line.columns(), 1);

    SpatialFilterRB2d gauss;
    EXPECT_FALSE(gauss.setGaussianKernel(0.0f, 1.0f));
    ASSERT_TRUE(gauss.setGaussianKernel(1.0f, 0.0f));
    EXPECT_EQ(gauss.rows(), 7);
    EXPECT_EQ(gauss.kernelLength(), 0.01f);
    EXPECT_NEAR(gauss.kernel()[24] / gauss.kernel()[25], std::exp(0.5f), 1e-5f);
    EXPECT_NEAR(rb::get(*filtered(gauss, *plane(IntRect(0, 0, 12, 9), 0.3f)), 0, 0, 0), 0.3f, 1e-6f);
}

TEST(ErosionFilterRB, ConstantTimesTheCornerWeight)
{
    ErosionFilterRB erosion(1.0f); // 7 × 7, corner at distance² 18
    const auto out = filtered(erosion, *plane(IntRect(0, 0, 15, 10), 0.8f));
    for (const auto& p : {std::pair<int, int>{0, 0}, {7, 5}, {14, 9}})
        EXPECT_NEAR(rb::get(*out, p.first, p.second, 0), 0.8f * std::exp(-9.0f), 1e-9f);
}

// The framework's rows that callers fill themselves, and its diagnostics.
TEST(SpatialFilterRB, PushedRowsSourcesAndDiagnostics)
{
    SpatialFilterRB2d filter;
    ASSERT_TRUE(filter.setBoxKernel(5, 1));
    EXPECT_FALSE(filter.setWidth(5)); // not wider than the window
    ASSERT_TRUE(filter.setWidth(6)); // padded rows of 10
    const float values[6] = {1, 2, 3, 4, 5, 6};
    ASSERT_TRUE(filter.pushRow(values, 2, 6));
    const std::vector<float> expected = {3, 2, 1, 2, 3, 4, 5, 6, 5, 4};
    EXPECT_EQ(std::vector<float>(filter.row(filter.current()), filter.row(filter.current()) + 10), expected);
    EXPECT_FALSE(filter.pushRow(values, 5, 6));
    EXPECT_FALSE(filter.pushRow(values, -1, 6));
    ASSERT_TRUE(filter.filterRow());
    float copy[6];
    EXPECT_TRUE(filter.copyOutputRow(copy, 6));
    EXPECT_NEAR(copy[0], (3 + 2 + 1 + 2 + 3) / 5.0f, 1e-6f);
    EXPECT_FALSE(filter.copyOutputRow(copy, 7));
    filter.setCurrent(9);
    EXPECT_EQ(filter.current(), 0);
    filter.advanceCurrent();
    EXPECT_EQ(filter.current(), 0); // one row: wraps at once
    EXPECT_FALSE(filter.setSourceRow(-1));

    // Radius 2 at the bottom: rows below come from saved copies of rows bottom − 2, − 3.
    auto image = plane(IntRect(0, 0, 8, 8));
    SpatialFilterRB2d box;
    ASSERT_TRUE(box.setBoxKernel(5, 5));
    auto out = plane(image->bounds);
    ASSERT_TRUE(box.bindImages(image.get(), out.get()));
    SpatialFilterRB::RowSource source;
    ASSERT_TRUE(box.rowSource(8, source));
    EXPECT_EQ(source.servedFromMirror, 0);
    EXPECT_EQ(source.imageRow, 6);
    ASSERT_TRUE(box.rowSource(5, source));
    EXPECT_EQ(source.savedToMirror, 1);
    EXPECT_EQ(source.leftPad, 2);
    EXPECT_EQ(source.rightPad, 2);
    EXPECT_EQ(source.count, 8);
    EXPECT_FALSE(box.rowSource(10, source));
    EXPECT_TRUE(box.isInputChannel(0));
    EXPECT_FALSE(box.isOutputChannel(1));

    // Dumps go only to the file the caller opened.
    EXPECT_FALSE(box.dumpRows());
    QTemporaryDir dir;
    const std::string path = dir.filePath(QStringLiteral("rows.txt")).toStdString();
    ASSERT_TRUE(box.openDiagnostics(path.c_str(), "w"));
    ASSERT_TRUE(box.prime(0));
    ASSERT_TRUE(box.dumpRows());
    box.closeDiagnostics();
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 6u); // five slots and an empty line
    EXPECT_EQ(lines[0].size(), 12u * 8u);
    EXPECT_TRUE(lines[5].empty());
}

TEST(SigmaFilterRB, KeepsOutliersAndEdgesAndRefusesAnEmptyBand)
{
    const float sigma[3] = {0.1f, 0.1f, 0.1f};
    EXPECT_EQ(SigmaFilterRB(1, 1, sigma).rows(), 3);
    EXPECT_EQ(SigmaFilterRB(2, 0, sigma).rows(), 3);
    EXPECT_EQ(SigmaFilterRB(2, 0, sigma).iterations(), 1);
    EXPECT_EQ(SigmaFilterRB(4, 1, sigma).rows(), 5);
    EXPECT_EQ(cells(SigmaFilterCircRB(1, sigma, 7.0f)), 37);

    auto image = plane(IntRect(0, 0, 16, 10), 0.2f);
    for (int y = 0; y < 10; ++y)
        for (int x = 8; x < 16; ++x)
            rb::set(*image, x, y, 0, 0.7f + 0.001f * float(x % 3)); // a step with a little texture
    rb::set(*image, 3, 4, 0, 0.9f); // a lone outlier
    for (int kind = 0; kind < 2; ++kind) {
        std::unique_ptr<SpatialFilterRB> filter;
        if (kind == 0)
            filter = std::make_unique<SigmaFilterRB>(5, 3, sigma);
        else
            filter = std::make_unique<SigmaFilterCircRB>(3, sigma, 5.0f);
        const auto out = filtered(*filter, *image);
        EXPECT_EQ(rb::get(*out, 3, 4, 0), 0.9f) << kind;
        EXPECT_NEAR(rb::get(*out, 7, 4, 0), 0.2f, 1e-6f) << kind;
        EXPECT_NEAR(rb::get(*out, 8, 4, 0), 0.701f, 1.5e-3f) << kind;
        EXPECT_NEAR(rb::get(*out, 1, 1, 0), 0.2f, 1e-6f) << kind;
    }

    SigmaFilterCircRB single(3, sigma, 1.5f);
    const auto same = filtered(single, *image);
    EXPECT_TRUE(rb::samePixels(*same, *image));

    const float empty[3] = {0.0f, 0.1f, 0.1f};
    const float nan[3] = {std::numeric_limits<float>::quiet_NaN(), 0.1f, 0.1f};
    for (const float* s : {empty, nan}) {
        SigmaFilterRB square(3, 1, s);
        auto out = plane(image->bounds, -7.0f);
        ASSERT_TRUE(square.bindImages(image.get(), out.get()));
        EXPECT_FALSE(square.run());
        EXPECT_EQ(rb::get(*out, 5, 5, 0), -7.0f);
    }
}

// Every disc statistic and the disc sigma filter equal the column-by-column sums in table order
// over the folded neighbourhood, bit for bit, in the four-column paths and the tail alike.
TEST(CircularFilterRB, ColumnsEqualTableOrderSums)
{
    const IntRect bounds(3, -2, 16, 7); // 13 columns: three groups of four and a tail
    auto input = rb::image(4, 1, false, bounds);
    rb::fillNoise(*input, 5);
    const float d = 5.0f;
    MeanFilterRB mean(d);
    VarianceFilterRB variance(d);
    MinimumFilterRB minimum(d);
    MaximumFilterRB maximum(d);
    const float sigma[3] = {0.3f, 0.3f, 0.3f};
    SigmaFilterCircRB sigmaFilter(2, sigma, d);
    const int n = mean.rows();
    const int c = n / 2;
    auto window = [&](int x, int y) {
        std::vector<float> v;
        for (int r = 0; r < n; ++r)
            for (int q = 0; q < n; ++q)
                if (mean.kernel()[size_t(r) * size_t(n) + size_t(q)] > 0.0f)
                    v.push_back(rb::get(*input, rb::fold(x + q - c, bounds.left, bounds.right),
                                        rb::fold(y + r - c, bounds.top, bounds.bottom), 0));
        return v;
    };
    const auto meanOut = filtered(mean, *input);
    const auto varianceOut = filtered(variance, *input);
    const auto minimumOut = filtered(minimum, *input);
    const auto maximumOut = filtered(maximum, *input);
    const auto sigmaOut = filtered(sigmaFilter, *input);
    for (int y = bounds.top; y < bounds.bottom; ++y)
        for (int x = bounds.left; x < bounds.right; ++x) {
            const std::vector<float> v = window(x, y);
            const float count = float(v.size());
            float s1 = 0.0f, s2 = 0.0f, lo = 1e30f, hi = -1e30f;
            for (float s : v) {
                s1 += s;
                s2 += s * s;
                lo = s < lo ? s : lo;
                hi = s > hi ? s : hi;
            }
            const float m = s1 / count;
            ASSERT_EQ(rb::get(*meanOut, x, y, 0), m) << x << "," << y;
            ASSERT_EQ(rb::get(*varianceOut, x, y, 0), s2 / count - m * m) << x << "," << y;
            ASSERT_EQ(rb::get(*minimumOut, x, y, 0), lo);
            ASSERT_EQ(rb::get(*maximumOut, x, y, 0), hi);
            float e = v[v.size() / 2]; // the centre cell
            for (int pass = 0; pass < 2; ++pass) {
                float sum = 0.0f, k = 0.0f;
                for (float s : v)
                    if (-sigma[0] < s - e && s - e < sigma[0]) {
                        sum += s;
                        k += 1.0f;
                    }
                e = sum / k;
            }
            ASSERT_EQ(rb::get(*sigmaOut, x, y, 0), e) << x << "," << y;
        }
}
