#include <gtest/gtest.h>

#include <QDataStream>
#include <QDebug>

#include "FrameworkLib/mediaitems/DisplayParams.h"
#include "FrameworkLib/mediaitems/MediaParamsLayer.h"
#include "FrameworkLib/settings/ParameterKey.h"

#include <cstring>

TEST(DisplayParamsTest, NewValueSharesDefaultsAndReadsNormalMode)
{
    const DisplayParams a, b;
    EXPECT_EQ(a.value(paramKey("BKpm")).toInt(), paramKey("BKpp"));
    EXPECT_EQ(a.value(paramKey("PDls")).toInt(), 0);
    EXPECT_FALSE(a.value(paramKey("CrRt")).isValid());
    EXPECT_TRUE(a.sharesGlobalWith(b));
    EXPECT_TRUE(a.sharesWatermarksWith(b));
    EXPECT_FALSE(a.sharesPreviewWith(b));
    quint32 black, white;
    std::memcpy(&black, &a.global().clipBlackThreshold, 4);
    std::memcpy(&white, &a.global().clipWhiteThreshold, 4);
    EXPECT_EQ(black, 0x3B008081u);
    EXPECT_EQ(white, 0x3F7F7F7Fu);
    EXPECT_TRUE(a.global().grain);
    EXPECT_FALSE(a.global().outputLayer);
}

TEST(DisplayParamsTest, ModeKeyTable)
{
    struct Case
    {
        const char* key;
        quint32 mode;
        const char* keyBack;
    };
    const Case cases[] = {
        {"BKpp", 0, "BKpp"},    {"BKpd", 1, "BKpd"},    {"BKpv", 32, "BKpv"},   {"LyMk", 64, "LyMk"},
        {"PVob", 128, "PVob"},  {"PVow", 256, "PVow"},  {"PVbo", 384, "PVbo"},  {"PVsb", 512, "PVsb"},
        {"PVsw", 1024, "PVsw"}, {"PVsm", 2048, "PVsm"}, {"PVsr", 4096, "PVsr"}, {"PVsa", 8192, "PVsa"},
        {"PVit", 0, "BKpp"},    {"Junk", 0, "BKpp"},
    };
    for (const Case& c : cases) {
        const int key = parameterKeyFromText(QLatin1String(c.key));
        EXPECT_EQ(PreviewDisplayParams::displayModeFromKey(key), c.mode) << c.key;
        EXPECT_EQ(PreviewDisplayParams::displayModeKey(c.mode), parameterKeyFromText(QLatin1String(c.keyBack)))
            << c.key;
    }
    EXPECT_EQ(PreviewDisplayParams::displayModeKey(0x4000), paramKey("PVit"));
    EXPECT_EQ(PreviewDisplayParams::displayModeKey(3), paramKey("BKpp"));
}

TEST(DisplayParamsTest, TakeFromLayerCopiesOnWriteAndRemovesEntries)
{
    DisplayParams a;
    const DisplayParams b = a;
    EXPECT_TRUE(a.sharesPreviewWith(b));
    QMap<int, QVariant> values{{paramKey("BKpm"), paramKey("PVbo")}, {paramKey("PDls"), 2}, {paramKey("CFsa"), 1.0}};
    a.takeFromLayer(values);
    EXPECT_EQ(values.size(), 1);
    EXPECT_EQ(a.preview().displayMode, 384u);
    EXPECT_EQ(a.preview().layerToShow, 2);
    EXPECT_EQ(b.preview().displayMode, 0u);
    EXPECT_FALSE(a.sharesPreviewWith(b));

    QMap<int, QVariant> pvit{{paramKey("BKpm"), paramKey("PVit")}};
    a.takeFromLayer(pvit);
    EXPECT_EQ(a.preview().displayMode, 0u);
    EXPECT_EQ(a.value(paramKey("BKpm")).toInt(), paramKey("BKpp"));
}

TEST(DisplayParamsTest, DetachKeepsOutputSharpeningShared)
{
    const DisplayParams a;
    DisplayParams b = a;
    b.detach();
    EXPECT_FALSE(b.sharesGlobalWith(a));
    EXPECT_FALSE(b.sharesPreviewWith(a));
    EXPECT_FALSE(b.sharesWatermarksWith(a));
    EXPECT_TRUE(b.sharesOutputSharpeningWith(a));
    b.globalForWrite().grain = false;
    EXPECT_TRUE(a.global().grain);
}

TEST(DisplayParamsTest, HashBytesHoldModeAndGrainOnly)
{
    DisplayParams a, b;
    b.previewForWrite().layerToShow = 3;
    EXPECT_EQ(a.hashBytes(), b.hashBytes());
    a.previewForWrite().displayMode = 128;
    QByteArray expected;
    QDataStream(&expected, QIODevice::WriteOnly) << qint32(128) << true;
    EXPECT_EQ(a.hashBytes(), expected);
}

TEST(DisplayParamsTest, OutputSharpeningTables)
{
    const QMap<int, float> radius = printSharpeningRadiusByMediaType();
    EXPECT_EQ(radius.value(0), 3.25f);
    EXPECT_EQ(radius.value(1), 2.25f);
    EXPECT_EQ(radius.value(2), 1.75f);
    EXPECT_EQ(radius.value(3), 0.0f);
    EXPECT_EQ(defaultPrintSharpeningMediaType(), 2);
    EXPECT_EQ(printSharpeningAmountName(2), QStringLiteral("Medium"));
    EXPECT_TRUE(printSharpeningAmountName(4).isNull());
    EXPECT_EQ(printSharpeningMediaName(1), QStringLiteral("Luster"));
    EXPECT_TRUE(printSharpeningMediaName(-1).isNull());
    EXPECT_EQ(displayParamsKeyName(paramKey("PDls")), QStringLiteral("keyPreviewDisplayLayerToShow"));
    EXPECT_EQ(displayParamsKeyName(paramKey("CrRt")), QStringLiteral("Unknown"));
}

TEST(DisplayParamsTest, DebugFormShowsModeFlags)
{
    PreviewDisplayParams p;
    p.displayMode = 384;
    QString text;
    QDebug(&text) << p;
    EXPECT_TRUE(text.contains(QStringLiteral("display mode: QFlags(0x80|0x100)"))) << qPrintable(text);
}
