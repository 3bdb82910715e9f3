#include "GenFilter/filters/BasicDetailComboStage.h"

#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include "FrameworkLib/render/ActiveItemRenderCacheInterface.h"
#include "FrameworkLib/render/ProductPipelineFactories.h"
#include "FrameworkLib/settings/ParameterKey.h"
#include "GenFilter/filters/BasicPanelStage.h"
#include "GenFilter/filters/TempTintDetailStage.h"
#include "StageTestSupport.h"

using namespace stagetest;

namespace {

class RecordingSink : public ProgressUpdateSink
{
public:
    void SetProgress(double fraction) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        values.push_back(fraction);
    }
    std::mutex mutex;
    std::vector<double> values;
};

// A ProPhoto float ramp that brightens to the right, the same on every row.
std::shared_ptr<KSImageBuffer> ramp()
{
    auto image = floatImage(IntRect(0, 0, 48, 12), 3, false, kColorSpaceProPhoto);
    image->maxValue = 1;
    fillFloat(*image, [](int x, int, int c) { return float(x) / 47.0f * (c == 1 ? 0.8f : 0.6f); });
    return image;
}

void setUp(Render& r, const std::shared_ptr<KSImageBuffer>& input)
{
    r.params.input = r.params.sourceView = input;
    r.params.outputRegion = r.params.outputBounds = input->bounds;
    r.params.parameters.setValue(paramKey("CFch"), -100);
    r.params.parameters.setValue(paramKey("CFbw"), 60);
}

// A pipeline whose statistics describe a darker picture than the one rendered, so that a
// stage that does not read them renders differently.
std::shared_ptr<ProductRenderPipeline> pipelineWithStatistics()
{
    auto pipeline = std::make_shared<ProductRenderPipeline>();
    pipeline->statistics.assign(1, GlobalStatistics());
    GlobalStatistics& s = pipeline->statistics.front();
    s.sampleCount = 100;
    s.histogram[size_t(3) * GlobalStatistics::kHistogramBins + 4000] = 100;
    s.whiteLevel = 0.06f;
    return pipeline;
}

} // namespace

// The combo gives what the white balance and detail stage followed by the basic panel of the
// same pipeline give, with the progress of the first in the first half and of the second
// in the second half.
TEST(BasicDetailComboStage, RunsTheWhiteBalanceThenTheBasicPanelOfItsPipeline)
{
    const auto pipeline = pipelineWithStatistics();
    ActiveItemRenderCacheInterface cache;

    Render byHand(2);
    setUp(byHand, ramp());
    byHand.params.stageOutputRect = byHand.params.outputRegion;
    TempTintDetailStage tempTint(pipeline.get(), 0, false);
    ASSERT_EQ(tempTint.Process(byHand.params, nullptr, cache), kKSResultSuccess);
    ASSERT_TRUE(byHand.params.output);
    byHand.params.input = byHand.params.output;
    byHand.params.output.reset();
    BasicPanelStage panel(pipeline.get(), 0);
    ASSERT_EQ(panel.Process(byHand.params, nullptr, cache), kKSResultSuccess);
    ASSERT_TRUE(byHand.params.output);

    Render combined(2);
    setUp(combined, ramp()); // only the output region: the stage rectangle follows it
    BasicDetailComboStage combo(pipeline.get());
    EXPECT_EQ(combo.name, QStringLiteral("BasicDetailCombo"));
    auto sink = std::make_shared<RecordingSink>();
    ASSERT_EQ(combo.Process(combined.params, sink, cache), kKSResultSuccess);
    ASSERT_TRUE(combined.params.output);

    const KSImageBuffer& a = *byHand.params.output;
    const KSImageBuffer& b = *combined.params.output;
    ASSERT_EQ(b.bounds, a.bounds);
    ASSERT_EQ(b.sampleBytes, 4);
    for (int y = a.bounds.top; y < a.bounds.bottom; ++y)
        for (int x = a.bounds.left; x < a.bounds.right; ++x)
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(floatPixel(b, x, y)[c], floatPixel(a, x, y)[c]) << x << "," << y << " " << c;

    // The same render without the pipeline's statistics differs: the panel read them.
    Render alone(2);
    setUp(alone, ramp());
    BasicDetailComboStage orphan(nullptr);
    ASSERT_EQ(orphan.Process(alone.params, nullptr, cache), kKSResultSuccess);
    ASSERT_TRUE(alone.params.output);
    bool differs = false;
    for (int x = a.bounds.left; x < a.bounds.right && !differs; ++x)
        differs = floatPixel(*alone.params.output, x, 5)[1] != floatPixel(a, x, 5)[1];
    EXPECT_TRUE(differs);

    ASSERT_FALSE(sink->values.empty());
    bool firstHalf = false, secondHalf = false;
    for (double v : sink->values) {
        EXPECT_GE(v, 0.0);
        EXPECT_LE(v, 1.0 + 1e-9);
        firstHalf = firstHalf || (v > 0.0 && v <= 0.5);
        secondHalf = secondHalf || v > 0.5;
    }
    EXPECT_TRUE(firstHalf);
    EXPECT_TRUE(secondHalf);
}

// A failing first stage ends the combo with its result; the basic panel never runs.
TEST(BasicDetailComboStage, AFailedWhiteBalanceStopsBeforeTheBasicPanel)
{
    CapturedLog log;
    Render r(2);
    r.params.outputRegion = IntRect(0, 0, 8, 8);
    BasicDetailComboStage combo(nullptr);
    ActiveItemRenderCacheInterface cache;
    EXPECT_EQ(combo.Process(r.params, nullptr, cache), kKSResultFailure);
    EXPECT_FALSE(r.params.output);
    EXPECT_EQ(log.count("TempTintDetail: no input image"), 1);
    EXPECT_EQ(log.count("BasicPanel:"), 0);
}
