#include <gtest/gtest.h>

#include <QJsonObject>

#include "FrameworkLib/mediaitems/MediaParamsLayer.h"
#include "FrameworkLib/mediaitems/StrokeList.h"
#include "FrameworkLib/settings/ParameterKey.h"
#include "TestParameters.h"

class MediaParamsLayerTest : public ::testing::Test
{
protected:
    void SetUp() override { declareTestParameters(); }
};

TEST_F(MediaParamsLayerTest, NewLayerHasGeneratedName)
{
    const MediaParamsLayer l(0);
    EXPECT_EQ(l.name, QStringLiteral("Layer 1"));
    EXPECT_TRUE(l.nameIsDefault);
    EXPECT_TRUE(l.values.isEmpty());
    EXPECT_TRUE(l.uuid.isNull());
    EXPECT_EQ(l.displayName(), QStringLiteral("Layer 1"));
    EXPECT_TRUE(MediaParamsLayer().name.isNull());
}

TEST_F(MediaParamsLayerTest, DisplayNameAndModifiedMark)
{
    MediaParamsLayer named(0);
    named.name = QStringLiteral("Sky");
    named.nameIsDefault = false;
    named.values = {{paramKey("SEna"), QStringLiteral("Warm")}, {paramKey("SEmo"), true}};
    EXPECT_EQ(named.displayName(), QStringLiteral("Sky"));

    MediaParamsLayer preset(0);
    preset.values = {{paramKey("SEna"), QStringLiteral("Warm")}, {paramKey("SEmo"), true}};
    EXPECT_EQ(preset.displayName(), QStringLiteral("Warm (modified)"));

    MediaParamsLayer categoryOnly(0);
    categoryOnly.values = {{paramKey("SEca"), QStringLiteral("Films")}};
    EXPECT_EQ(categoryOnly.displayName(), QStringLiteral("New Preset"));

    MediaParamsLayer brush(0);
    brush.values = {{paramKey("PRbr"), QStringLiteral("Custom dodge")}, {paramKey("SEmo"), false}};
    EXPECT_TRUE(brush.isModified());
    brush.values = {{paramKey("PRbr"), QStringLiteral("Dodge")}, {paramKey("SEmo"), true}, {paramKey("SEna"), "x"}};
    EXPECT_FALSE(brush.isModified());
}

TEST_F(MediaParamsLayerTest, AdjustmentsIgnoreMaskPresetTextsAndAttributes)
{
    MediaParamsLayer::Values values{{paramKey("BRst"), QVariant::fromValue(StrokeList())},
                                    {paramKey("SEna"), QStringLiteral("x")},
                                    {paramKey("pLUU"), QStringLiteral("u")}};
    EXPECT_FALSE(MediaParamsLayer::hasAdjustments(values));
    values.insert(paramKey("SEmo"), true);
    EXPECT_TRUE(MediaParamsLayer::hasAdjustments(values));
}

TEST_F(MediaParamsLayerTest, EquivalenceFillsDefaults)
{
    MediaParamsLayer a(0), b(0);
    a.values.insert(paramKey("CFte"), 0.0);
    EXPECT_TRUE(a.isEquivalent(b));
    EXPECT_TRUE(b.isEquivalent(a));
    EXPECT_FALSE(a == b);
    b.uuid = QStringLiteral("other");
    b.nameIsDefault = false;
    EXPECT_TRUE(a.isEquivalent(b));
    b.values.insert(paramKey("CFte"), 1.5);
    EXPECT_FALSE(a.isEquivalent(b));
    b.values.clear();
    b.name = QStringLiteral("Other");
    EXPECT_FALSE(a.isEquivalent(b));
}

TEST_F(MediaParamsLayerTest, AttributesAndKeyText)
{
    MediaParamsLayer l(0);
    EXPECT_TRUE(l.setAttribute(paramKey("pLNa"), QStringLiteral("Sky")));
    EXPECT_EQ(l.name, QStringLiteral("Sky"));
    EXPECT_TRUE(l.nameIsDefault);
    EXPECT_FALSE(l.setAttribute(paramKey("FiMO"), 1));
    QJsonObject o{{QStringLiteral("pLNa"), QStringLiteral("old")}, {QStringLiteral("x"), 1}};
    l.writeAttributes(o);
    EXPECT_EQ(o.value(QStringLiteral("pLNa")).toString(), QStringLiteral("Sky"));
    EXPECT_EQ(o.value(QStringLiteral("pLUU")).toString(), QString(""));
    EXPECT_TRUE(o.value(QStringLiteral("pLNA")).toBool());
    EXPECT_EQ(o.value(QStringLiteral("x")).toInt(), 1);

    EXPECT_EQ(parameterKeyText(paramKey("FiMO")), QStringLiteral("FiMO"));
    EXPECT_EQ(parameterKeyText(0x00414243), QString());
    EXPECT_EQ(parameterKeyText(0x41420000), QStringLiteral("AB"));
    EXPECT_EQ(parameterKeyFromText(QStringLiteral("FiMO")), 1181306191);
    EXPECT_EQ(parameterKeyFromText(QStringLiteral("AB")), 0x41420000);
    EXPECT_EQ(parameterKeyFromText(QString::fromUtf8("\xc3\xbf")), int(0xff000000u)); // U+00FF is one byte
    EXPECT_EQ(parameterKeyFromText(QString::fromUtf8("A\xc4\x80")), 0); // U+0100 is no key
    EXPECT_EQ(parameterKeyFromText(QStringLiteral("FiMOx")), 0);
    EXPECT_EQ(parameterKeyFromText(QString()), 0);
}
