#include <gtest/gtest.h>

#include "FrameworkLib/mediaitems/MediaParamsLayer.h"
#include "FrameworkLib/settings/ParameterKey.h"
#include "FrameworkLib/settings/ParameterRegistry.h"
#include "TestParameters.h"

class ParameterRegistryTest : public ::testing::Test
{
protected:
    void SetUp() override { declareTestParameters(); }
};

TEST_F(ParameterRegistryTest, KeysAreFourCharacterCodes)
{
    EXPECT_EQ(paramKey("FiMO"), 1181306191);
    EXPECT_EQ(paramKey("e4cf"), 1697932134);
}

TEST_F(ParameterRegistryTest, UndeclaredKeyHasNoDefinition)
{
    const int key = paramKey("Zzzz");
    EXPECT_EQ(ParameterRegistry::valueType(key), 0);
    EXPECT_TRUE(ParameterRegistry::name(key).isNull());
    EXPECT_FALSE(ParameterRegistry::defaultValue(key).isValid());
    EXPECT_TRUE(ParameterRegistry::isSettingParameter(key));
    EXPECT_FALSE(ParameterRegistry::isDefined(key));
    EXPECT_TRUE(ParameterRegistry::groupMembers(paramKey("Nogr")).isEmpty());
}

TEST_F(ParameterRegistryTest, DeclaredKeysAnswerTheirDefinition)
{
    EXPECT_EQ(ParameterRegistry::valueType(paramKey("FiMO")), int(QMetaType::Int));
    EXPECT_EQ(ParameterRegistry::defaultValue(paramKey("FiMO")).toInt(), paramKey("e4cf"));
    EXPECT_EQ(ParameterRegistry::name(paramKey("RndS")), QStringLiteral("Random Seed"));
    EXPECT_EQ(ParameterRegistry::valueType(paramKey("BRst")), 127);
    EXPECT_TRUE(ParameterRegistry::isDescribedByValue(paramKey("PRbr")));
    EXPECT_FALSE(ParameterRegistry::isDescribedByValue(paramKey("CFsa")));
    const QList<int> keys = ParameterRegistry::definedKeys();
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    EXPECT_TRUE(keys.contains(paramKey("SEna")));
}

TEST_F(ParameterRegistryTest, SettingRulesFollowFilterCodes)
{
    struct Case
    {
        const char* key;
        int filterCode;
        bool expected;
    };
    const int fmaf = paramKey("FMAF");
    const Case cases[] = {
        {"CrRt", fmaf, false},
        {"CrRt", 0, false},
        {"CrRt", paramKey("e4bw"), false},
        {"CrAr", fmaf, true},
        {"CrAr", paramKey("e4cf"), true},
        {"SEus", 0, true},
        {"SEus", paramKey("e4cf"), true}, // rule 5
        {"SEna", 0, false},
        {"SEna", paramKey("e4cf"), false}, // rules 1 and 4
        {"Zzzz", fmaf, false}, // some key was declared under that code
        {"Zzzz", paramKey("Nofi"), true},
    };
    for (const Case& c : cases) {
        const int key = parameterKeyFromText(QLatin1String(c.key));
        EXPECT_EQ(ParameterRegistry::isSettingParameterOf(key, c.filterCode), c.expected) << c.key;
    }
    EXPECT_FALSE(ParameterRegistry::isSettingParameter(paramKey("CrRt")));
    EXPECT_TRUE(ParameterRegistry::isSettingParameter(paramKey("CrAr")));
}

TEST_F(ParameterRegistryTest, RedeclarationOverwritesButKeepsGroupPosition)
{
    const ParameterRegistry::ScopedOverride keepRegistry;
    const int group = paramKey("Tgrp");
    ParameterRegistry::define(paramKey("Tk01"), QMetaType::Int, 1, QStringLiteral("First"), 0, group, true, false);
    ParameterRegistry::define(paramKey("Tk02"), QMetaType::Int, 2, QStringLiteral("Second"), 0, group, true, false);
    ParameterRegistry::define(paramKey("Tk01"), QMetaType::Double, 5.5, QStringLiteral("Again"), 0, group, true, false);
    EXPECT_EQ(ParameterRegistry::defaultValue(paramKey("Tk01")), QVariant(5.5));
    EXPECT_EQ(ParameterRegistry::name(paramKey("Tk01")), QStringLiteral("Again"));
    EXPECT_EQ(ParameterRegistry::groupMembers(group), (QList<int>{paramKey("Tk01"), paramKey("Tk02")}));
}

// Thousands of keys (the index grows several times), keys sharing their low bytes, negative keys:
// every lookup answers the table's own entry, and the restored table no longer knows the test's keys.
TEST_F(ParameterRegistryTest, LookupsAnswerEveryEntryThroughGrowthAndRestore)
{
    const int kept = paramKey("FiMO");
    const ParameterDefinition* keptBefore = ParameterRegistry::definition(kept);
    ASSERT_NE(keptBefore, nullptr);
    QList<int> added;
    {
        const ParameterRegistry::ScopedOverride keepRegistry;
        for (int i = 0; i < 3000; ++i) {
            const int key = i % 3 == 0 ? int(0x54000000u | quint32(i)) // same high bytes, low bytes differ
                : i % 3 == 1           ? int(quint32(i) << 20) // low bytes all zero
                                       : -(i + 1);
            if (ParameterRegistry::isDefined(key))
                continue;
            ParameterRegistry::define(key, QMetaType::Int, i, QString::number(i), 0, paramKey("Tgrp"), true, false);
            added.append(key);
        }
        const std::map<int, ParameterDefinition>& table = ParameterRegistry::definitions();
        for (const auto& entry : table)
            ASSERT_EQ(ParameterRegistry::definition(entry.first), &entry.second) << entry.first;
        for (const int key : added)
            EXPECT_EQ(ParameterRegistry::defaultValue(key).toInt(), ParameterRegistry::name(key).toInt());
        EXPECT_EQ(ParameterRegistry::definition(int(0x54000000u | 3001u)), nullptr);
        EXPECT_EQ(ParameterRegistry::definition(-3001), nullptr);
    }
    for (const int key : added)
        ASSERT_FALSE(ParameterRegistry::isDefined(key)) << key;
    EXPECT_EQ(ParameterRegistry::definition(kept), &ParameterRegistry::definitions().at(kept));
    EXPECT_EQ(ParameterRegistry::defaultValue(kept).toInt(), paramKey("e4cf"));
}
