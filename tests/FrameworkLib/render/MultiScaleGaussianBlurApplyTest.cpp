#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "kslib/KSImage.h"
#include "kslib/KSTypeDefinitions.h"
#include "kslib/MultiScaleGaussianBlur.h"

namespace {

struct Boundaries : ProgressUpdateSink
{
    void SetProgress(double v) override { values.push_back(v); }
    std::vector<double> values;
};

template <typename T> void fill(SingleChannelImage<T>& img, T v)
{
    for (int y = img.bounds.top; y < img.bounds.bottom; ++y)
        for (int x = img.bounds.left; x < img.bounds.right; ++x)
            *img.SamplePtr(x, y) = v;
}

} // namespace

TEST(MultiScaleGaussianBlurApply, MarginsAndKernels)
{
    struct Case
    {
        float sigma;
        int margin;
    };
    for (const Case& c : {Case{1.0f, 3}, Case{3.0f, 20}, Case{10.0f, 64}, Case{10.92f, 68}})
        EXPECT_EQ(MultiScaleGaussianBlur::requiredMargin(c.sigma), c.margin) << c.sigma;
    MultiScaleGaussianBlur blur;
    blur.configure(IntRect(0, 0, 10, 10), 1, 10.0f, 1.0f);
    EXPECT_EQ(blur.expansionX.factor, 4);
    EXPECT_EQ(blur.fullKernelX.tapCount, 25);
    EXPECT_EQ(blur.reducedKernelX.tapCount, 11);
    EXPECT_EQ(blur.expansionX.table->bounds, IntRect(0, 0, 16, 4));
    EXPECT_EQ(blur.expansionY.factor, 1);
    EXPECT_EQ(blur.reducedKernelY.tapCount, 7);
    blur.reset();
    blur.reset();
    EXPECT_EQ(blur.reducedKernelX.tapCount, 0);
}

TEST(MultiScaleGaussianBlurApply, ProgressSplitForSigmaTen)
{
    SingleChannelImage<float> img(IntRect(0, 0, 1000, 1000));
    fill(img, 0.5f);
    MultiScaleGaussianBlur blur;
    blur.configure(IntRect(0, 0, 1000, 1000), 1, 10.0f, 10.0f);
    Boundaries sink;
    DummyAbortTester never;
    blur.apply(img, never, sink, 0.0, 1.0);
    // The reduced blur's first report sits at the first boundary, the upsampling's at the second.
    auto nearest = [&](double v) {
        double best = 1e9;
        for (double x : sink.values)
            best = std::min(best, std::fabs(x - v));
        return best;
    };
    EXPECT_LT(nearest(0.2677), 1e-4);
    EXPECT_LT(nearest(0.3148), 1e-4);
    EXPECT_DOUBLE_EQ(sink.values.back(), 1.0);
    for (size_t i = 1; i < sink.values.size(); ++i)
        ASSERT_GE(sink.values[i], sink.values[i - 1] - 1e-12);
    EXPECT_NEAR(*img.SamplePtr(0, 0), 0.5f, 1e-5);
    EXPECT_NEAR(*img.SamplePtr(500, 999), 0.5f, 1e-5);
}

TEST(MultiScaleGaussianBlurApply, ConstantStaysAndTinySigmaIsIdentity)
{
    for (float sigma : {0.005f, 1.0f, 3.0f, 7.0f}) {
        SingleChannelImage<unsigned short> img(IntRect(3, 4, 83, 64));
        fill(img, (unsigned short)20000);
        *img.SamplePtr(40, 30) = 30000;
        MultiScaleGaussianBlur blur;
        blur.configure(img.bounds, 1, sigma, sigma);
        DummyAbortTester never;
        DummyProgressUpdateSink none;
        blur.apply(img, never, none, 0.0, 1.0);
        EXPECT_EQ(*img.SamplePtr(3, 4), 20000) << sigma;
        EXPECT_EQ(*img.SamplePtr(82, 63), 20000) << sigma;
        if (sigma < 0.01f)
            EXPECT_EQ(*img.SamplePtr(40, 30), 30000);
        else
            EXPECT_LT(*img.SamplePtr(40, 30), 30000);
    }
}

TEST(MultiScaleGaussianBlurApply, MatchesDirectGaussian)
{
    // An impulse blurred with a factor of 4 against the plain separable Gaussian.
    const float sigma = 6.0f;
    SingleChannelImage<float> img(IntRect(0, 0, 121, 121));
    fill(img, 0.0f);
    *img.SamplePtr(60, 60) = 1.0f;
    MultiScaleGaussianBlur blur;
    blur.configure(img.bounds, 1, sigma, sigma);
    DummyAbortTester never;
    DummyProgressUpdateSink none;
    blur.apply(img, never, none, 0.0, 1.0);
    double sum = 0;
    for (int y = 0; y < 121; ++y)
        for (int x = 0; x < 121; ++x)
            sum += *img.SamplePtr(x, y);
    EXPECT_NEAR(sum, 1.0, 5e-3);
    const double peak = 1.0 / (2 * M_PI * sigma * sigma);
    EXPECT_NEAR(*img.SamplePtr(60, 60), peak, peak * 0.1);
    const double at6 = peak * std::exp(-36.0 / (2 * sigma * sigma));
    EXPECT_NEAR(*img.SamplePtr(66, 60), at6, peak * 0.05);
}
