#include <gtest/gtest.h>

#include "FrameworkLib/mediaitems/MediaParams.h"
#include "GenFilter/filters/ClarityRoutines.h"
#include "GenFilter/filters/EdgeAwareFilter.h"
#include "GenFilter/filters/FinishingParams.h"
#include "kslib/KSImage.h"
#include "kslib/KSTypeDefinitions.h"

using namespace FinishingParams;

namespace {

class RecordingSink : public ProgressUpdateSink
{
public:
    void SetProgress(double f) override { last = f; }
    double last = -1.0;
};

MediaParams clarity(int slider)
{
    MediaParams p;
    p.setValue(CFcl.key, slider);
    return p;
}

} // namespace

TEST(Clarity, WorkedStrengthsRadiiAndRanges)
{
    struct Case
    {
        int slider;
        bool raw;
        float amount, strength, rangeSigma, radiusSmall;
    };
    const Case cases[] = {
        {0, true, 5.0f, 10.4f, 0.232f, 2.5f},
        {100, false, 100.0f, 84.0f, 0.84f, 50.0f},
        {-100, false, -100.0f, -52.0f, 0.84f, 50.0f},
        {-1000, true, -100.0f, -52.0f, 0.84f, 50.0f}, // a hostile slider is limited
    };
    for (const Case& c : cases) {
        const MediaParams p = clarity(c.slider);
        const float amount = clarityAmount(p, c.raw);
        EXPECT_FLOAT_EQ(amount, c.amount) << c.slider;
        EXPECT_NEAR(clarityStrength(amount * 0.8f, 100.0f), c.strength, 1e-4f) << c.slider;
        EXPECT_FLOAT_EQ(clarityRadius(p, c.raw, 1.0f), c.radiusSmall) << c.slider;
        EXPECT_FLOAT_EQ(clarityRadius(p, c.raw, 0.5f), c.radiusSmall);

        Image<float> tile(PixelOrganization(ColorModelRGB, 3, false), IntRect(0, 0, 4, 4));
        std::fill(tile.Data(), tile.Data() + 48, 0.5f);
        EdgeAwareFilterParams record;
        record.computeFalloffTable();
        ASSERT_TRUE(applyClarityCurve(record, tile, tile, 0, 0, amount * 0.8f, 3.0f, 0.0, 1.0));
        EXPECT_NEAR(record.rangeSigma, c.rangeSigma, 1e-6f);
        EXPECT_EQ(record.spatialSigma, 3.0f);
    }
    EXPECT_FLOAT_EQ(clarityRadius(clarity(0), true, 4.0f), 2.0f); // 2.5 / 4 is below the floor
    EXPECT_FLOAT_EQ(clarityRadius(clarity(100), false, 4.0f), 12.5f);
    EXPECT_FLOAT_EQ(detailSizeFactor(IntRect(0, 0, 7000, 3000), 0.5f), 1.0f);
    EXPECT_FLOAT_EQ(detailSizeFactor(IntRect(0, 0, 1400, 700), 2.0f), 10.0f);
}

TEST(Clarity, TileSkipsWritesAndClamps)
{
    const IntRect r(0, 0, 16, 16);
    Image<float> source(PixelOrganization(ColorModelRGB, 3, false, 1103), r);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            for (int c = 0; c < 3; ++c)
                source.PixelPtr(x, y)[c] = x < 8 ? 0.02f : 0.98f;
    DummyAbortTester abort;

    Image<float> untouched(source.organization, r);
    std::fill(untouched.Data(), untouched.Data() + 16 * 16 * 3, 7.0f);
    RecordingSink sink;
    clarityTile(clarity(0), 1.0f, &abort, sink, source, untouched, r, false);
    EXPECT_EQ(untouched.Data()[0], 7.0f);
    EXPECT_EQ(sink.last, 1.0);
    MediaParams off = clarity(100);
    off.setValue(BScn, false);
    clarityTile(off, 1.0f, &abort, sink, source, untouched, r, false);
    EXPECT_EQ(untouched.Data()[0], 7.0f);

    Image<float> out(source.organization, r);
    std::fill(out.Data(), out.Data() + 16 * 16 * 3, 7.0f);
    const IntRect work(2, 2, 14, 14);
    clarityTile(clarity(100), 1.0f, &abort, sink, source, out, work, false);
    EXPECT_EQ(out.PixelPtr(0, 0)[0], 7.0f); // outside the work rect
    float lo = 1.0f, hi = 0.0f;
    for (int y = work.top; y < work.bottom; ++y)
        for (int x = work.left; x < work.right; ++x) {
            lo = std::min(lo, out.PixelPtr(x, y)[0]);
            hi = std::max(hi, out.PixelPtr(x, y)[0]);
        }
    EXPECT_EQ(lo, 0.0f); // the contrast at the edge is pushed past 0 and 1 and clamped
    EXPECT_EQ(hi, 1.0f);
}

TEST(Clarity, OutOfMemoryReachesTheTask)
{
    const IntRect r(0, 0, 64, 64);
    Image<float> source(PixelOrganization(ColorModelRGB, 3, false, 1103), r);
    std::fill(source.Data(), source.Data() + 64 * 64 * 3, 0.5f);
    Image<float> out(source.organization, r);
    std::fill(out.Data(), out.Data() + 64 * 64 * 3, 7.0f);
    DummyAbortTester abort;
    DummyProgressUpdateSink sink;
    const size_t limit = KSImageBuffer::AllocationLimit();
    KSImageBuffer::SetAllocationLimit(1024);
    EXPECT_THROW(clarityTile(clarity(50), 1.0f, &abort, sink, source, out, r, false), std::bad_alloc);
    KSImageBuffer::SetAllocationLimit(limit);
    EXPECT_EQ(out.Data()[0], 7.0f);
}
