#include <gtest/gtest.h>

#include <cstring>

#include "FrameworkLib/lenscorrection/LensCorrection.h"
#include "FrameworkLib/lenscorrection/LensCorrectionDefaults.h"
#include "FrameworkLib/lenscorrection/LensCorrectionPipeline.h"
#include "FrameworkLib/lenscorrection/LensfunCorrector.h"
#include "FrameworkLib/mediaitems/MediaItem.h"
#include "FrameworkLib/mediaitems/MediaParams.h"
#include "FrameworkLib/render/ProgressAbortDelegate.h"
#include "FrameworkLib/settings/ParameterKey.h"
#include "kslib/KSImage.h"

namespace {

MediaParams manualParams()
{
    MediaParams p;
    p.setValue(paramKey("LCep"), 3);
    p.setValue(paramKey("LMdb"), 60);
    p.setValue(paramKey("LCec"), 3);
    p.setValue(paramKey("LMcr"), 40);
    p.setValue(paramKey("LCev"), 3);
    p.setValue(paramKey("LMvc"), 150);
    return p;
}

std::shared_ptr<KSImageBuffer> sourceImage(const IntRect& rect)
{
    auto img
        = std::make_shared<Image<unsigned short>>(PixelOrganization(ColorModelRGB, 3, true, kColorSpaceNone), rect);
    img->maxValue = 32768;
    for (int y = rect.top; y < rect.bottom; ++y)
        for (int x = rect.left; x < rect.right; ++x)
            for (int c = 0; c < 4; ++c)
                img->PixelPtr(x, y)[c] = (unsigned short)((x * 131 + y * 71 + c * 977) % 32768);
    return img;
}

std::shared_ptr<LensCorrection> manualCorrection()
{
    return LensCorrection::fromCropFactor(1.5, 0, 0, 0);
}

bool sameBytes(const KSImageBuffer& a, const KSImageBuffer& b)
{
    for (int y = a.bounds.top; y < a.bounds.bottom; ++y)
        if (std::memcmp(a.PixelAddress(a.bounds.left, y), b.PixelAddress(a.bounds.left, y),
                        size_t(a.bounds.Width()) * size_t(a.pixelBytes))
            != 0)
            return false;
    return true;
}

TEST(LensCorrectionPipeline, WhetherCorrectionIsNeeded)
{
    const struct
    {
        int enabled; // -1: not set
        int ep, ev, ec;
        bool needed;
    } cases[] = {{-1, 0, 0, 0, true}, {0, 1, 1, 1, false}, {1, 2, 2, 2, false},
                 {1, 2, 0, 2, true},  {1, 3, 2, 2, true},  {-1, 2, 2, 1, true}};
    for (const auto& c : cases) {
        MediaParams p;
        if (c.enabled >= 0)
            p.setValue(paramKey("LCel"), c.enabled == 1);
        p.setValue(paramKey("LCep"), c.ep);
        p.setValue(paramKey("LCev"), c.ev);
        p.setValue(paramKey("LCec"), c.ec);
        EXPECT_EQ(isLensCorrectionNeeded(p), c.needed) << c.enabled << c.ep << c.ev << c.ec;
    }
}

TEST(LensCorrectionPipeline, DefaultModesByFileType)
{
    const struct
    {
        const char* file;
        int ep, ev, ec; // before
        int wantEp, wantEv, wantEc;
    } cases[] = {{"a.CR2", 0, 0, 0, 1, 2, 2},
                 {"a.dng", 0, 0, 0, 1, 2, 2},
                 {"a.jpg", 0, 0, 0, 2, 2, 2},
                 {"a.jpg", 1, 3, 0, 1, 3, 2},
                 {"a.nef", 3, 1, 3, 3, 1, 3}};
    for (const auto& c : cases) {
        const MediaItem item(std::make_shared<MediaItem::Data>(
            MediaItem::ImageItemType, QUuid::createUuid(), QStringLiteral("/photos/"), QString::fromLatin1(c.file)));
        MediaParams p;
        p.setValue(paramKey("LCep"), c.ep);
        p.setValue(paramKey("LCev"), c.ev);
        p.setValue(paramKey("LCec"), c.ec);
        setDefaultLensCorrectionModesForItem(item, p);
        EXPECT_EQ(p.value(paramKey("LCep")).toInt(), c.wantEp) << c.file;
        EXPECT_EQ(p.value(paramKey("LCev")).toInt(), c.wantEv) << c.file;
        EXPECT_EQ(p.value(paramKey("LCec")).toInt(), c.wantEc) << c.file;
    }
}

TEST(LensCorrectionPipeline, EmptyCorrectionReturnsTheSourceItself)
{
    const auto source = sourceImage(IntRect(0, 0, 8, 6));
    EXPECT_EQ(runLensCorrection(source, source->bounds, manualParams(), 4, nullptr, nullptr, nullptr), source);
}

TEST(LensCorrectionPipeline, TilesGiveOneImageOfTheSourcesShape)
{
    const IntRect rect(10, 20, 83, 61);
    const auto source = sourceImage(rect);
    const MediaParams params = manualParams();

    // The corrector on its own, once over the whole image.
    const auto direct = manualCorrection();
    direct->corrector->configure(params, rect);
    Image<unsigned short> expected(source->organization, rect);
    ASSERT_TRUE(direct->corrector->correct(*source, expected));

    for (int tiles : {1, 4, 16, 5000}) {
        const auto out = runLensCorrection(source, rect, params, tiles, manualCorrection(), nullptr, nullptr);
        ASSERT_TRUE(out) << tiles;
        EXPECT_EQ(out->bounds, rect);
        EXPECT_EQ(out->sampleBytes, 2);
        EXPECT_EQ(out->maxValue, 32768);
        EXPECT_TRUE(out->organization.hasOpacity);
        EXPECT_TRUE(sameBytes(expected, *out)) << tiles << " tiles";
    }
}

TEST(LensCorrectionPipeline, AbortOrARecordThatCannotResampleGivesNoImage)
{
    const auto source = sourceImage(IntRect(0, 0, 40, 30));
    auto aborted = std::make_shared<ProgressAbortDelegate>();
    aborted->setAborted(true);
    EXPECT_FALSE(runLensCorrection(source, source->bounds, manualParams(), 4, manualCorrection(), nullptr, aborted));

    // Without a corrector the record's own resampler runs, which takes no float samples.
    auto floats = std::make_shared<Image<float>>(PixelOrganization(ColorModelRGB, 3, false, kColorSpaceNone),
                                                 IntRect(0, 0, 40, 30));
    floats->Fill(0.5f, floats->bounds);
    const auto record = LensCorrection::fromPolynomial({35, 1.5f, -0.05f, 0, 0, 1});
    EXPECT_FALSE(runLensCorrection(floats, floats->bounds, manualParams(), 4, record, nullptr, nullptr));
    // ... and 16-bit ones, each task on its own copy: tiles agree with one whole pass.
    const auto one = runLensCorrection(source, source->bounds, manualParams(), 1, record, nullptr, nullptr);
    const auto many = runLensCorrection(source, source->bounds, manualParams(), 16, record, nullptr, nullptr);
    ASSERT_TRUE(one && many);
    EXPECT_TRUE(sameBytes(*one, *many));
    EXPECT_FALSE(record->radiusTableReady);
}

} // namespace
