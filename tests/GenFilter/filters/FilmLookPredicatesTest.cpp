#include <gtest/gtest.h>

#include "FrameworkLib/mediaitems/MediaParams.h"
#include "GenFilter/filters/FilmLookPredicates.h"
#include "GenFilter/filters/FinishingParams.h"

using namespace FinishingParams;

TEST(FilmLookPredicates, FocusBlurAndSpatialPass)
{
    MediaParams p;
    EXPECT_FALSE(isSpatialProcessingNeeded(p)); // focus on, nothing to do
    p.setValue(CFbo.key, 50);
    p.setValue(BWpu.key, 1.0);
    EXPECT_FLOAT_EQ(focusBlurAmount(p), 0.7f);
    p.setValue(BWpu.key, -5.0);
    EXPECT_FLOAT_EQ(focusBlurAmount(p), 0.5f); // the push is limited to its slider, 0..3
    p.setValue(CFbo.key, 0);
    p.setValue(BWpu.key, 1.5);
    EXPECT_FLOAT_EQ(focusBlurAmount(p), 0.3f);
    EXPECT_TRUE(isSpatialProcessingNeeded(p));

    MediaParams halation;
    halation.setValue(IRho.key, 20);
    EXPECT_TRUE(isSpatialProcessingNeeded(halation));
    halation.setValue(FOen, false);
    EXPECT_FALSE(isSpatialProcessingNeeded(halation)); // halation needs focus on for the pass
    MediaParams sharpen;
    sharpen.setValue(CFsa.key, std::numeric_limits<double>::quiet_NaN());
    EXPECT_FALSE(isSpatialProcessingNeeded(sharpen));
}

TEST(FilmLookPredicates, VignetteAndColourProcessing)
{
    MediaParams p;
    p.setValue(EXva.key, -30);
    EXPECT_TRUE(isVignetteNeeded(p));
    p.setValue(VGen, false);
    EXPECT_FALSE(isVignetteNeeded(p));

    MediaParams c;
    EXPECT_FALSE(isColorProcessingNeeded(c));
    c.setValue(paramKey("CLub"), 10);
    EXPECT_TRUE(isHueSatLumProcessingNeeded(c));
    EXPECT_TRUE(isColorProcessingNeeded(c));
    c.setValue(FiMO, kBlackAndWhiteMode);
    EXPECT_FALSE(isHueSatLumProcessingNeeded(c));
    EXPECT_FALSE(isColorProcessingNeeded(c));
    c.setValue(CFwa.key, 15);
    EXPECT_TRUE(isColorProcessingNeeded(c)); // warming decides in black and white
    c.setValue(CFen, false);
    EXPECT_FALSE(isColorProcessingNeeded(c));
}
