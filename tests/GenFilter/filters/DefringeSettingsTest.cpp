#include "GenFilter/filters/DefringeSettings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

TEST(DefringeSettings, DefaultsAndClamps)
{
    DefringeSettings settings;
    EXPECT_EQ(settings.parent(), nullptr);
    ASSERT_TRUE(settings.fromJsonString(QStringLiteral("{}")));
    EXPECT_EQ(settings.saturation(), 0.2);
    EXPECT_EQ(settings.sensitivity(), 0.2);
    EXPECT_EQ(settings.size(), 3.0);
    EXPECT_EQ(settings.radialWeight(), 0.0);
    EXPECT_FALSE(settings.isEnabled());
    EXPECT_EQ(settings.entryCount(), 0);
    EXPECT_FALSE(settings.object().value(QStringLiteral("temporaryEntry")).toBool());

    ASSERT_TRUE(settings.fromJsonString(QStringLiteral(
        R"({"enabled":true,"saturation":1.5,"sensitivity":-1,"size":40,"radialWeight":"x",
            "entries":[{"hue":400,"hueShift":-45,"hueRange":90},{},7,{"hue":-3,"hueShift":31,"isActive":false}]})")));
    EXPECT_TRUE(settings.isEnabled());
    EXPECT_EQ(settings.saturation(), 1.0);
    EXPECT_EQ(settings.sensitivity(), 0.0);
    EXPECT_EQ(settings.size(), 10.0);
    EXPECT_EQ(settings.radialWeight(), 0.0); // not a number: the default
    ASSERT_EQ(settings.entryCount(), 3); // the number is no entry
    EXPECT_EQ(settings.entryHue(0), 360.0);
    EXPECT_EQ(settings.entryHueShift(0), -30.0);
    EXPECT_EQ(settings.entryHueRange(0), 60.0);
    EXPECT_TRUE(settings.isEntryActive(1));
    EXPECT_EQ(settings.entryHue(1), 0.0);
    EXPECT_EQ(settings.entryHueShift(1), 0.0);
    EXPECT_EQ(settings.entryHueRange(1), 10.0);
    EXPECT_FALSE(
        settings.object().value(QStringLiteral("entries")).toArray().at(1).toObject().value("isStandard").toBool());
    EXPECT_FALSE(settings.isEntryActive(2));
    EXPECT_EQ(settings.entryHue(2), 0.0);
    EXPECT_EQ(settings.entryHueShift(2), 30.0);
    for (int i : {-1, 3}) {
        EXPECT_FALSE(settings.isEntryActive(i));
        EXPECT_EQ(settings.entryHue(i), -1.0);
        EXPECT_EQ(settings.entryHueShift(i), -1.0);
        EXPECT_EQ(settings.entryHueRange(i), -1.0);
    }

    // What it wrote reads back the same.
    DefringeSettings again;
    ASSERT_TRUE(again.fromJsonString(settings.toJsonString()));
    EXPECT_EQ(again.object(), settings.object());
}

TEST(DefringeSettings, RefusesWhatIsNoObjectAndCapsTheEntries)
{
    DefringeSettings settings;
    ASSERT_TRUE(settings.fromJsonString(QStringLiteral(R"({"size":5})")));
    for (const char* text : {"", "not json", "[1,2]", "{\"size\":", "7"}) {
        EXPECT_FALSE(settings.fromJsonString(QString::fromUtf8(text))) << text;
        EXPECT_EQ(settings.size(), 5.0) << text;
    }

    QJsonArray many;
    for (int i = 0; i < 10000; ++i)
        many.append(QJsonObject{{QStringLiteral("hue"), i % 360}});
    const QJsonObject big{{QStringLiteral("enabled"), true}, {QStringLiteral("entries"), many}};
    ASSERT_TRUE(settings.fromJsonString(QString::fromUtf8(QJsonDocument(big).toJson())));
    EXPECT_EQ(settings.entryCount(), DefringeSettings::kMaximumEntries);
    EXPECT_EQ(settings.entryHue(31), 31.0);
}
