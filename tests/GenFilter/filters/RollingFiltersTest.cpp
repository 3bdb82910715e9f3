#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "GenFilter/filters/EdgeFilterRB.h"
#include "GenFilter/filters/MorphologyFilterRB.h"
#include "GenFilter/filters/RollingFilterRows.h"
#include "GenFilter/filters/SeparableFilterRB.h"
#include "RollingFilterFixtures.h"

namespace {

std::unique_ptr<KSImageBuffer> floatPlane(const IntRect& bounds)
{
    return rb::image(4, 1, false, bounds);
}

// The stamped form of the dilation: every positive sample within the K × K window stamps its
// element weight, the largest wins over the centre sample; borders folded.
float stampedDilation(const KSImageBuffer& in, const std::vector<float>& element, int n, int x, int y)
{
    const IntRect& b = in.bounds;
    const int c = n / 2;
    float best = rb::get(in, x, y, 0);
    for (int r = 0; r < n; ++r)
        for (int q = 0; q < n; ++q) {
            const float v = rb::get(in, rb::fold(x + q - c, b.left, b.right), rb::fold(y + r - c, b.top, b.bottom), 0);
            const float w = element[size_t(r) * size_t(n) + size_t(q)];
            if (v > 0.0f && w > best)
                best = w;
        }
    return best;
}

// The feeding protocol: upstream produces the downstream's padded rows, and each full
// downstream window yields one row of rect.
std::vector<float> chain(KSImageBuffer& image, SpatialFilterRB& up, SpatialFilterRB& down, const IntRect& rect,
                         bool separableDownstream)
{
    std::vector<float> result;
    EXPECT_TRUE(down.setOutputRect(rect));
    EXPECT_TRUE(up.feedInto(&image, &down));
    int received = 0;
    int produced = 0;
    bool first = true;
    for (int s = 0; produced < rect.Height(); ++s) {
        EXPECT_TRUE(up.loadNextRow(0));
        if (s >= up.rows() - 1) {
            EXPECT_TRUE(up.setOutputRow(down.row(down.current())));
            EXPECT_TRUE(up.filterRow());
            ++received;
        }
        if (received >= down.rows()) {
            if (first && separableDownstream) {
                EXPECT_TRUE(static_cast<SeparableFilterRB&>(down).filterPrimedRows());
            }
            first = false;
            EXPECT_TRUE(down.filterRow());
            result.insert(result.end(), down.outputRow(), down.outputRow() + rect.Width());
            ++produced;
            down.advanceSourceRow();
        }
        up.rotate();
        up.advanceSourceRow();
        down.rotate();
    }
    return result;
}

} // namespace

TEST(GaussianFilterRB, KernelsFromSigma)
{
    struct Case
    {
        int maxSize;
        float sx, sy;
        int columns, rows;
        std::vector<float> firstWeights; // of the horizontal kernel, up to the centre
    };
    const std::vector<Case> cases = {
        {21, 0.0f, 0.0f, 3, 3, {0.10651f, 0.78699f}},
        {11, 1.0f, 1.0f, 7, 7, {0.00443f, 0.05401f, 0.24204f, 0.39905f}},
        {31, 2.5f, 2.5f, 15, 15, {}},
        {21, 3.0f, 3.0f, 19, 19, {}},
        {21, 3.5f, 3.5f, 21, 21, {}},
        {21, 9.0f, 9.0f, 21, 21, {}},
        {22, 9.0f, 9.0f, 21, 21, {}},
        {21, 1.0f, 2.0f, 7, 13, {}},
        {21, std::numeric_limits<float>::quiet_NaN(), 0.5f, 3, 3, {}},
    };
    for (const auto& c : cases) {
        GaussianFilterRB filter(c.maxSize, c.sx, c.sy);
        EXPECT_EQ(filter.columns(), c.columns) << c.sx;
        EXPECT_EQ(filter.rows(), c.rows) << c.sy;
        EXPECT_EQ(filter.current(), c.rows - 1);
        for (size_t k = 0; k < c.firstWeights.size(); ++k)
            EXPECT_NEAR(filter.horizontalKernel()[k], c.firstWeights[k], 5e-6) << k;
        float sum = 0.0f;
        for (float w : filter.horizontalKernel())
            sum += w;
        EXPECT_NEAR(sum, 1.0f, 1e-6f);
    }
    EXPECT_NEAR(GaussianFilterRB(31, 2.5f, 2.5f).horizontalKernel()[7], 0.15998f, 5e-6);
    const GaussianFilterRB wide(21, 9.0f, 9.0f);
    EXPECT_NEAR(wide.horizontalKernel()[10], 0.05856f, 5e-6);
    // Capped taps keep the sigma: weight ratio exp(−(i − 10)² / 162).
    EXPECT_NEAR(wide.horizontalKernel()[0] / wide.horizontalKernel()[10], std::exp(-100.0 / 162.0), 1e-6);
}

TEST(GaussianFilterRB, MatchesTheTwoDimensionalCorrelationWithFoldedBorders)
{
    const IntRect bounds(5, -3, 37, 20);
    auto input = floatPlane(bounds);
    rb::fillNoise(*input, 7);
    auto output = floatPlane(bounds);
    GaussianFilterRB filter(21, 1.5f, 2.5f);
    ASSERT_TRUE(filter.bindImages(input.get(), output.get()));
    ASSERT_TRUE(filter.run());
    const auto& h = filter.horizontalKernel();
    const auto& v = filter.verticalKernel();
    const int cx = int(h.size()) / 2;
    const int cy = int(v.size()) / 2;
    for (int y = bounds.top; y < bounds.bottom; ++y)
        for (int x = bounds.left; x < bounds.right; ++x) {
            double expected = 0.0;
            for (int r = 0; r < int(v.size()); ++r)
                for (int q = 0; q < int(h.size()); ++q)
                    expected += double(v[size_t(r)]) * h[size_t(q)]
                        * rb::get(*input, rb::fold(x + q - cx, bounds.left, bounds.right),
                                  rb::fold(y + r - cy, bounds.top, bounds.bottom), 0);
            ASSERT_NEAR(rb::get(*output, x, y, 0), expected, 2e-6) << x << "," << y;
        }
}

TEST(GaussianFilterRB, ConstantStaysConstantUpToTheBorders)
{
    auto input = rb::image(2, 1, false, IntRect(0, 0, 23, 17));
    for (int y = 0; y < 17; ++y)
        for (int x = 0; x < 23; ++x)
            rb::set(*input, x, y, 0, 20000);
    auto output = rb::image(2, 1, false, input->bounds);
    GaussianFilterRB filter(21, 3.5f, 3.5f);
    ASSERT_TRUE(filter.bindImages(input.get(), output.get()));
    ASSERT_TRUE(filter.run());
    for (int y = 0; y < 17; ++y)
        for (int x = 0; x < 23; ++x)
            EXPECT_NEAR(rb::get(*output, x, y, 0), 20000.0f, 1.0f);
}

TEST(RollingFilters, InPlaceEqualsSeparateOutput)
{
    struct Layout
    {
        int colours;
        bool alpha;
    };
    const std::vector<Layout> layouts = {{1, false}, {1, true}, {3, false}, {3, true}};
    const std::vector<IntRect> sizes
        = {IntRect(0, 0, 1, 1), IntRect(2, 3, 3, 10), IntRect(0, 0, 2, 2), IntRect(-4, 1, 9, 6), IntRect(0, 0, 31, 19)};
    for (int bytes : {1, 2, 4})
        for (const auto& layout : layouts)
            for (const auto& bounds : sizes)
                for (int kind = 0; kind < 3; ++kind) {
                    auto make = [&]() -> std::unique_ptr<SpatialFilterRB> {
                        if (kind == 0)
                            return std::make_unique<GaussianFilterRB>(21, 1.0f, 2.0f); // radius 3 by 6
                        if (kind == 1)
                            return std::make_unique<DilationFilterRB>(1.0f);
                        return std::make_unique<SobelFilterRB>();
                    };
                    auto source = rb::image(bytes, layout.colours, layout.alpha, bounds);
                    rb::fillNoise(*source, 11);
                    auto separate = rb::image(bytes, layout.colours, layout.alpha, bounds);
                    auto a = make();
                    ASSERT_TRUE(a->bindImages(source.get(), separate.get()));
                    ASSERT_TRUE(a->run());
                    auto view = KSImageBuffer::borrowedView(*source, bounds);
                    auto b = make();
                    ASSERT_TRUE(b->bindImages(source.get(), view.get()));
                    ASSERT_TRUE(b->run());
                    EXPECT_TRUE(rb::samePixels(*separate, *source))
                        << bytes << " bytes, " << layout.colours << (layout.alpha ? "+alpha " : " ") << bounds.Width()
                        << "x" << bounds.Height() << ", filter " << kind;
                }
}

TEST(RollingFilters, TileInPlaceEqualsTileIntoItsOwnBuffer)
{
    // The mask blur: a view of one tile of the mask, blurred in place, reading the mask around it.
    const IntRect maskBounds(0, 0, 40, 30);
    for (const IntRect& tile : {IntRect(10, 8, 26, 20), IntRect(24, 18, 40, 30), IntRect(0, 0, 16, 9)}) {
        auto mask = rb::image(2, 1, false, maskBounds);
        rb::fillNoise(*mask, 3);
        auto separate = rb::image(2, 1, false, tile);
        GaussianFilterRB a(21, 3.5f, 3.5f);
        ASSERT_TRUE(a.bindImages(mask.get(), separate.get()));
        ASSERT_TRUE(a.run());
        auto view = KSImageBuffer::borrowedView(*mask, tile);
        GaussianFilterRB b(21, 3.5f, 3.5f);
        ASSERT_TRUE(b.bindImages(mask.get(), view.get()));
        ASSERT_TRUE(b.run());
        EXPECT_TRUE(rb::samePixels(*separate, *view));
    }
}

TEST(SobelFilterRB, StepEdgeAndThresholds)
{
    // Vertical step from 0 to 1 between columns 4 and 5.
    const IntRect bounds(0, 0, 10, 6);
    auto step = floatPlane(bounds);
    for (int y = 0; y < 6; ++y)
        for (int x = 5; x < 10; ++x)
            rb::set(*step, x, y, 0, 1.0f);
    struct Case
    {
        int filter; // 0 magnitude, else binary with threshold t
        float t;
        float atEdge; // columns 4 and 5
    };
    const std::vector<Case> cases = {{0, 0, 4.0f}, {1, 2.0f, 1.0f}, {1, 2.5f, 1.0f}, {1, 4.0f, 0.0f}};
    for (const auto& c : cases) {
        std::unique_ptr<SpatialFilterRB> filter;
        if (c.filter == 0)
            filter = std::make_unique<SobelFilterRB>();
        else
            filter = std::make_unique<BinarySobelFilterRB>(c.t);
        auto output = floatPlane(bounds);
        ASSERT_TRUE(filter->bindImages(step.get(), output.get()));
        ASSERT_TRUE(filter->run());
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 10; ++x)
                EXPECT_EQ(rb::get(*output, x, y, 0), (x == 4 || x == 5) ? c.atEdge : 0.0f)
                    << "t " << c.t << " at " << x << "," << y;
    }
    // A flat image has no gradient, up to its edges.
    auto flat = floatPlane(bounds);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 10; ++x)
            rb::set(*flat, x, y, 0, 0.3f);
    auto output = floatPlane(bounds);
    SobelFilterRB sobel;
    ASSERT_TRUE(sobel.bindImages(flat.get(), output.get()));
    ASSERT_TRUE(sobel.run());
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 10; ++x)
            EXPECT_EQ(rb::get(*output, x, y, 0), 0.0f);
    // Before a 3 × 3 window is set, a gradient row is refused.
    EdgeFilterRB bare;
    EXPECT_FALSE(bare.filterRow());
}

TEST(DilationFilterRB, StampsTheGaussianElement)
{
    const IntRect bounds(0, 0, 15, 15);
    auto input = floatPlane(bounds);
    rb::set(*input, 7, 7, 0, 0.5f);
    rb::set(*input, 1, 13, 0, 2.0f); // larger than any stamp: keeps its own value
    rb::set(*input, 13, 1, 0, -0.5f); // no positive sample near: keeps its own value
    auto output = floatPlane(bounds);
    DilationFilterRB filter(1.0f);
    EXPECT_EQ(filter.rows(), 7);
    ASSERT_TRUE(filter.bindImages(input.get(), output.get()));
    ASSERT_TRUE(filter.run());
    const float e = std::exp(-0.5f);
    EXPECT_EQ(rb::get(*output, 7, 7, 0), 1.0f);
    EXPECT_NEAR(rb::get(*output, 8, 7, 0), 0.6065f, 1e-4);
    EXPECT_NEAR(rb::get(*output, 7, 6, 0), e, 1e-7);
    EXPECT_NEAR(rb::get(*output, 6, 8, 0), std::exp(-1.0f), 1e-7);
    EXPECT_GT(rb::get(*output, 10, 10, 0), 0.0f); // three rows and three columns away
    EXPECT_EQ(rb::get(*output, 11, 7, 0), 0.0f); // four columns away
    EXPECT_EQ(rb::get(*output, 7, 3, 0), 0.0f);
    EXPECT_EQ(rb::get(*output, 1, 13, 0), 2.0f);
    EXPECT_EQ(rb::get(*output, 13, 1, 0), -0.5f);
}

TEST(DilationFilterRB, TwoPassesAgreeWithTheStampedElement)
{
    for (float sigma : {0.7f, 1.0f, 2.5f, 3.17f, 10.2f}) {
        const IntRect bounds(-3, 2, 77, 61);
        auto input = floatPlane(bounds);
        rb::Noise noise(5);
        for (int y = bounds.top; y < bounds.bottom; ++y)
            for (int x = bounds.left; x < bounds.right; ++x) {
                const float r = noise.next();
                rb::set(*input, x, y, 0, r < 0.02f ? 1.0f : (r < 0.04f ? 1.3f : (r < 0.1f ? 0.2f : 0.0f)));
            }
        auto output = floatPlane(bounds);
        DilationFilterRB filter(sigma);
        ASSERT_TRUE(filter.bindImages(input.get(), output.get()));
        ASSERT_TRUE(filter.run());
        float worst = 0.0f;
        for (int y = bounds.top; y < bounds.bottom; ++y)
            for (int x = bounds.left; x < bounds.right; ++x)
                worst = std::max(worst,
                                 std::fabs(rb::get(*output, x, y, 0)
                                           - stampedDilation(*input, filter.kernel(), filter.rows(), x, y)));
        EXPECT_LE(worst, 1.2e-7f) << "sigma " << sigma;
    }
}

TEST(RollingFilters, BinarySobelFeedsItsRowsIntoTheNextFilter)
{
    const IntRect bounds(0, 0, 48, 40);
    auto image = floatPlane(bounds);
    rb::Noise noise(9);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 48; ++x)
            rb::set(*image, x, y, 0, noise.next() < 0.5f ? 0.0f : 0.25f);
    // The reference: the edge mask written out, then filtered as an image.
    auto edges = floatPlane(bounds);
    BinarySobelFilterRB sobel(0.6f);
    ASSERT_TRUE(sobel.bindImages(image.get(), edges.get()));
    ASSERT_TRUE(sobel.run());

    for (const IntRect& rect : {IntRect(10, 8, 30, 28), IntRect(0, 0, 48, 40), IntRect(20, 25, 48, 40)})
        for (int downstream = 0; downstream < 2; ++downstream) {
            std::unique_ptr<SpatialFilterRB> down;
            std::unique_ptr<SpatialFilterRB> reference;
            if (downstream == 0) {
                down = std::make_unique<DilationFilterRB>(1.5f);
                reference = std::make_unique<DilationFilterRB>(1.5f);
            } else {
                down = std::make_unique<GaussianFilterRB>(21, 2.0f, 2.0f);
                reference = std::make_unique<GaussianFilterRB>(21, 2.0f, 2.0f);
            }
            BinarySobelFilterRB up(0.6f);
            const std::vector<float> chained = chain(*image, up, *down, rect, downstream == 1);
            auto expected = floatPlane(rect);
            ASSERT_TRUE(reference->bindImages(edges.get(), expected.get()));
            ASSERT_TRUE(reference->run());
            ASSERT_EQ(chained.size(), size_t(rect.Width()) * size_t(rect.Height()));
            size_t k = 0;
            for (int y = rect.top; y < rect.bottom; ++y)
                for (int x = rect.left; x < rect.right; ++x, ++k)
                    ASSERT_EQ(chained[k], rb::get(*expected, x, y, 0))
                        << "downstream " << downstream << " at " << x << "," << y;
        }
}

TEST(RollingFilterRows, VectorPathsEqualScalarBitForBit)
{
    rb::Noise noise(21);
    std::vector<float> data(4096);
    for (float& v : data)
        v = noise.next() * 4.0f - 1.5f;
    for (int n : {1, 3, 4, 7, 8, 13, 64})
        for (int taps : {1, 3, 7, 21}) {
            const float* weights = data.data() + 3000;
            std::vector<float> a(static_cast<size_t>(n)), b(static_cast<size_t>(n));
            rollingrows::correlateRow(data.data() + 5, weights, taps, a.data(), n);
            rollingrows::correlateRowScalar(data.data() + 5, weights, taps, b.data(), n);
            EXPECT_EQ(0, std::memcmp(a.data(), b.data(), sizeof(float) * size_t(n)));
            std::vector<const float*> rows;
            for (int r = 0; r < taps; ++r)
                rows.push_back(data.data() + 100 * r);
            rollingrows::weightedRowSum(rows.data(), 3, weights, taps, a.data(), n);
            rollingrows::weightedRowSumScalar(rows.data(), 3, weights, taps, b.data(), n);
            EXPECT_EQ(0, std::memcmp(a.data(), b.data(), sizeof(float) * size_t(n)));
            const float* centre = data.data() + 2000;
            rollingrows::weightedRowMax(rows.data(), data.data() + 3500, taps, centre, a.data(), n);
            rollingrows::weightedRowMaxScalar(rows.data(), data.data() + 3500, taps, centre, b.data(), n);
            EXPECT_EQ(0, std::memcmp(a.data(), b.data(), sizeof(float) * size_t(n)));
        }
}
