#include <gtest/gtest.h>

#include "FrameworkLib/ParameterKey.h"
#include "FrameworkLib/mediaitems/MediaParams.h"
#include "FrameworkLib/util/ReorientHooks.h"
#include "FrameworkLib/util/ValueConversions.h"

namespace {
// Records every hook call as "<hook>@<layer>".
struct RecordingHooks
{
    QStringList calls;
    RecordingHooks()
    {
        auto& h = ReorientHooks::instance();
        h.spotFixes = [this](MediaParams& p, const ReorientFlags& f, Vector2<int> size) {
            calls << QStringLiteral("spots@%1 %2x%3 %4").arg(p.currentLayer()).arg(size.x).arg(size.y).arg(f.rotateRight);
        };
        h.strokes = [this](MediaParams& p, const ReorientFlags&) { calls << QStringLiteral("strokes@%1").arg(p.currentLayer()); };
        h.texturePlacement = [this](MediaParams& p, const ReorientFlags&) { calls << QStringLiteral("texture@%1").arg(p.currentLayer()); };
        h.regions = [this](MediaParams& p, const ReorientFlags&) { calls << QStringLiteral("regions@%1").arg(p.currentLayer()); };
        h.overlayTextures = [this](MediaParams& p, const ReorientFlags&) { calls << QStringLiteral("overlay@%1").arg(p.currentLayer()); };
    }
    ~RecordingHooks()
    {
        auto& h = ReorientHooks::instance();
        h.spotFixes = nullptr;
        h.strokes = h.texturePlacement = h.regions = h.overlayTextures = nullptr;
    }
};
} // namespace

TEST(ReorientParams, VisitsEveryLayerAndTurnsTheCrop)
{
    RecordingHooks rec;
    MediaParams p;
    p.setCurrentLayerCreating(1);
    ASSERT_EQ(p.layerCount(), 2);
    p.setValueInLayer(1, paramKey("BKre"), QStringLiteral("regions"));
    p.setValue(paramKey("CrRt"), QStringLiteral("{0,0.1,0.2,0.9,0.7}"));
    p.setCurrentLayer(0);

    ReorientFlags f;
    f.rotateRight = true;
    const MediaParams out = reorientParams(p, Vector2<int>(300, 200), Vector2<int>(600, 400), f);
    EXPECT_EQ(rec.calls, QStringList({"spots@0 300x200 1", "strokes@0", "texture@0", "overlay@0", "strokes@1",
                                      "texture@1", "regions@1", "overlay@1"}));
    EXPECT_EQ(p.currentLayer(), 0);
    EXPECT_EQ(out.valueInLayer(paramKey("CrRt"), 1).toString(), "{0,0.3,0.1,0.8,0.9}");
}

TEST(ReorientParams, CropAbsentIsNotWritten)
{
    MediaParams p;
    applyTurnOrFlipToCrop(p, true, false, false, false, Vector2<int>(600, 400));
    EXPECT_FALSE(p.isSet(paramKey("CrRt")));
    p.setValue(paramKey("CrRt"), QStringLiteral("{5,0.1,0.2,0.6,0.7}"));
    applyTurnOrFlipToCrop(p, false, false, true, false, Vector2<int>(600, 400));
    EXPECT_TRUE(p.value(paramKey("CrRt")).toString().startsWith("{-5,"));
}
