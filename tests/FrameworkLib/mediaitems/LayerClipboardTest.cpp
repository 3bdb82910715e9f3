#include <gtest/gtest.h>

#include "FrameworkLib/mediaitems/FillMaskSolid.h"
#include "FrameworkLib/mediaitems/LayerClipboard.h"
#include "FrameworkLib/mediaitems/StrokeList.h"
#include "FrameworkLib/settings/ParameterKey.h"

namespace {

MediaParamsLayer layerWith(const QString& name, const QString& uuid, bool withMask)
{
    MediaParamsLayer layer(2);
    layer.name = name;
    layer.nameIsDefault = false;
    layer.uuid = uuid;
    layer.values.insert(paramKey("CFex"), 0.5);
    layer.values.insert(paramKey("LyIn"), 40);
    layer.values.insert(paramKey("pLUU"), uuid);
    if (withMask) {
        StrokeList strokes(false);
        strokes.append(QVariant::fromValue(FillMaskSolid(60)));
        layer.values.insert(paramKey("BRst"), QVariant::fromValue(strokes));
    }
    return layer;
}

} // namespace

TEST(LayerClipboard, FreshClipboardHoldsNothing)
{
    LayerClipboard clipboard;
    EXPECT_FALSE(clipboard.hasMask());
    EXPECT_FALSE(clipboard.hasAdjustments());
    EXPECT_FALSE(clipboard.mask().isValid());
}

// A layer never painted copies as a new layer's mask; adjustments never carry the mask or
// the source layer's identity key, but keep the record's name and uuid.
TEST(LayerClipboard, CopiesLeaveOutMaskAndIdentity)
{
    LayerClipboard clipboard;
    clipboard.copyLayer(layerWith(QStringLiteral("Sky"), QStringLiteral("u-1"), false));
    ASSERT_TRUE(clipboard.hasMask());
    const StrokeList mask = clipboard.mask().value<StrokeList>();
    EXPECT_TRUE(mask.isEmpty());
    EXPECT_TRUE(mask.isUntouched());

    ASSERT_TRUE(clipboard.hasAdjustments());
    clipboard.copyAdjustments(layerWith(QStringLiteral("Sky"), QStringLiteral("u-1"), true));
    const MediaParamsLayer& copied = clipboard.adjustments();
    EXPECT_EQ(copied.values.keys(), (QList<int>{paramKey("CFex"), paramKey("LyIn")}));
    EXPECT_EQ(copied.name, QStringLiteral("Sky"));
    EXPECT_FALSE(copied.nameIsDefault);
    EXPECT_EQ(copied.uuid, QStringLiteral("u-1"));
}

// The halves are independent, and later edits of the source do not reach the copies.
TEST(LayerClipboard, MaskOfOneLayerBesideAdjustmentsOfAnother)
{
    LayerClipboard clipboard;
    MediaParamsLayer a = layerWith(QStringLiteral("A"), QStringLiteral("a"), true);
    clipboard.copyMask(a);
    clipboard.copyAdjustments(layerWith(QStringLiteral("B"), QStringLiteral("b"), false));
    a.values.insert(paramKey("BRst"), QVariant::fromValue(StrokeList(true)));
    a.values.insert(paramKey("CFex"), 1.5);

    const StrokeList mask = clipboard.mask().value<StrokeList>();
    EXPECT_EQ(mask.items().size(), 1);
    EXPECT_FALSE(mask.isUntouched());
    EXPECT_EQ(clipboard.adjustments().name, QStringLiteral("B"));
    EXPECT_EQ(clipboard.adjustments().values.value(paramKey("CFex")).toDouble(), 0.5);
}
