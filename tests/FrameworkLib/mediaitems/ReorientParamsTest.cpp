#include <gtest/gtest.h>

#include "FrameworkLib/core/Service.h"
#include "FrameworkLib/mediaitems/ImageMediaItem.h"
#include "FrameworkLib/mediaitems/ItemCropConversions.h"
#include "FrameworkLib/mediaitems/MediaParams.h"
#include "FrameworkLib/mediaitems/MediaParamsHistory.h"
#include "FrameworkLib/mediaitems/ReorientHooks.h"
#include "FrameworkLib/settings/ParameterKey.h"
#include "FrameworkLib/util/ValueConversions.h"

namespace {
// Records every hook call as "<hook>@<layer>".
struct RecordingHooks
{
    QStringList calls;
    std::shared_ptr<ReorientHooks> hooks = std::make_shared<ReorientHooks>();
    Service<ReorientHooks>::ScopedOverride installed{hooks};
    RecordingHooks()
    {
        ReorientHooks& h = *hooks;
        h.spotFixes = [this](MediaParams& p, const ReorientFlags& f, Vector2<int> size) {
            calls
                << QStringLiteral("spots@%1 %2x%3 %4").arg(p.currentLayer()).arg(size.x).arg(size.y).arg(f.rotateRight);
        };
        h.strokes = [this](MediaParams& p, const ReorientFlags&) {
            calls << QStringLiteral("strokes@%1").arg(p.currentLayer());
        };
        h.texturePlacement = [this](MediaParams& p, const ReorientFlags&) {
            calls << QStringLiteral("texture@%1").arg(p.currentLayer());
        };
        h.regions = [this](MediaParams& p, const ReorientFlags&) {
            calls << QStringLiteral("regions@%1").arg(p.currentLayer());
        };
        h.overlayTextures = [this](MediaParams& p, const ReorientFlags&) {
            calls << QStringLiteral("overlay@%1").arg(p.currentLayer());
        };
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
    EXPECT_EQ(rec.calls,
              QStringList({"spots@0 300x200 1", "strokes@0", "texture@0", "overlay@0", "strokes@1", "texture@1",
                           "regions@1", "overlay@1"}));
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

namespace {

const int kCrRt = paramKey("CrRt");

// A 600x400 image item at orientation u whose history holds the working parameters and
// three steps, each with two layers, gradient regions on layer 1 and the crop of 'crop'.
ImageMediaItem itemWithHistory(int u, const QString& crop)
{
    ImageMediaItem item(QUuid::createUuid(), QStringLiteral("/p"), QStringLiteral("a.jpg"));
    item.setProperty(MediaItemPropertyID::MPR_UncroppedDimensions, QSize(600, 400));
    item.setProperty(MediaItemPropertyID::MPR_Orientation, u);
    MediaParams p;
    p.setCurrentLayerCreating(1);
    p.setValueInLayer(1, paramKey("BKre"), QStringLiteral("regions"));
    p.setValue(kCrRt, crop);
    MediaParamsHistory h(p, QStringLiteral("Step 1"));
    h.pushCurrent(0, QStringLiteral("Step 2"));
    h.pushCurrent(0, QStringLiteral("Step 3"));
    item.setHistory(h);
    ImageMediaItem::imageData(item)->payload.dimensions = QSize(300, 200);
    return item;
}

QString flagText(const ReorientFlags& f)
{
    return QStringLiteral("%1%2%3%4")
        .arg(f.rotateRight ? "R" : "", f.rotateLeft ? "L" : "", f.flipHorizontal ? "H" : "", f.flipVertical ? "V" : "");
}

} // namespace

TEST(ReorientParams, HistoryTransformedOnlyForATurnOrAMirror)
{
    struct Case
    {
        int u, c;
        const char* flags;
    };
    const Case cases[] = {{1, 6, "R"}, {1, 8, "L"}, {1, 2, "H"}, {1, 4, "V"}, {1, 3, ""},
                          {1, 1, ""},  {0, 6, "R"}, {0, 1, ""},  {6, 3, "R"}, {1, 5, ""}};
    for (const Case& k : cases) {
        RecordingHooks rec;
        QStringList seen;
        rec.hooks->spotFixes = [&](MediaParams&, const ReorientFlags& f, Vector2<int> size) {
            seen << QStringLiteral("%1 %2x%3").arg(flagText(f)).arg(size.x).arg(size.y);
        };
        const ImageMediaItem item = itemWithHistory(k.u, QStringLiteral("{0,0.1,0.2,0.6,0.7}"));
        const MediaParamsHistory before = item.history();
        const MediaParamsHistory after = reorientParamsHistory(item, k.c);
        if (QLatin1String(k.flags).isEmpty()) {
            EXPECT_TRUE(seen.isEmpty()) << k.u << "->" << k.c;
            EXPECT_TRUE(after == before) << k.u << "->" << k.c;
        } else {
            // The working parameters and the three steps, with the cropped size.
            const QString expected = QStringLiteral("%1 300x200").arg(QLatin1String(k.flags));
            EXPECT_EQ(seen, QStringList({expected, expected, expected, expected})) << k.u << "->" << k.c;
            EXPECT_FALSE(after == before) << k.u << "->" << k.c;
        }
        // The item's own history is never changed.
        EXPECT_EQ(item.history().currentMediaParams().value(kCrRt).toString(), "{0,0.1,0.2,0.6,0.7}");
        EXPECT_EQ(item.history().mediaParams(0).value(kCrRt).toString(), "{0,0.1,0.2,0.6,0.7}");
    }
}

TEST(ReorientParams, HistoryVisitsEveryStateAndLayer)
{
    RecordingHooks rec;
    const ImageMediaItem item = itemWithHistory(1, QStringLiteral("{0,0.1,0.2,0.9,0.7}"));
    ASSERT_EQ(item.history().currentMediaParams().currentLayer(), 1);
    ASSERT_EQ(item.history().history().entries.size(), 3);

    const MediaParamsHistory after = reorientParamsHistory(item, 6);
    const QStringList oneState
        = {"strokes@0", "texture@0", "overlay@0", "strokes@1", "texture@1", "regions@1", "overlay@1"};
    // Spot fixes act on the layer that is current in each state when it is called.
    QStringList expected = QStringList({"spots@1 300x200 1"}) + oneState;
    QVector<int> layers;
    for (const auto& e : item.history().history().entries) {
        expected += QStringList({QStringLiteral("spots@%1 300x200 1").arg(e.params.currentLayer())}) + oneState;
        layers << e.params.currentLayer();
    }
    EXPECT_EQ(rec.calls, expected);

    // The crop turns over the full 600x400 size in every state; descriptions and layers stay.
    EXPECT_EQ(after.currentMediaParams().currentLayer(), 1);
    EXPECT_EQ(after.currentMediaParams().value(kCrRt).toString(), "{0,0.3,0.1,0.8,0.9}");
    const MediaParamsHistory::History steps = after.history();
    ASSERT_EQ(steps.entries.size(), 3);
    const QStringList descriptions = {"Step 1", "Step 2", "Step 3"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(steps.entries[i].description, descriptions[i]);
        EXPECT_EQ(steps.entries[i].params.value(kCrRt).toString(), "{0,0.3,0.1,0.8,0.9}") << i;
        EXPECT_EQ(steps.entries[i].params.currentLayer(), layers[i]) << i;
    }
    EXPECT_EQ(steps.index, 2);
}

TEST(ReorientParams, HistoryOfANonImageItemIsUnchanged)
{
    RecordingHooks rec;
    const MediaItem none;
    EXPECT_TRUE(reorientParamsHistory(none, 6) == none.history());
    EXPECT_TRUE(rec.calls.isEmpty());
}
