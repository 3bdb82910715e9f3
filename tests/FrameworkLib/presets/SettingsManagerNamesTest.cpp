#include <gtest/gtest.h>

#include "FrameworkLib/presets/SettingsManager.h"

TEST(SettingsManagerNames, EscapeTable)
{
    struct Case
    {
        const char* in;
        const char* out;
    } cases[] = {
        {"a\\b", "a-1-b"},
        {"a:b", "a-2-b"},
        {"a<b", "a-3-b"},
        {"a>b", "a-4-b"},
        {"a/b", "a-5-b"},
        {"a|b", "a-6-b"},
        {"a\"b", "a-7-b"},
        {"a*b", "a-8-b"},
        {"a?b", "a-9-b"},
        {"a'b", "a-10-b"},
        {"a  b", "a_b"},
        {"a   b", "a_ b"},
        {"a b", "a b"},
        {"plain", "plain"},
        // Control characters, NUL included, never reach a file name.
        {"a\tb\nc\x7f", "abc"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SettingsManager::escapeFileName(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
    EXPECT_EQ(SettingsManager::escapeFileName(QString(QChar(0)) + QStringLiteral("x")), QStringLiteral("x"));
}

TEST(SettingsManagerNames, FileNames)
{
    struct Case
    {
        const char* category;
        const char* name;
        const char* out;
    } cases[] = {
        {"", "  Warm  ", "Warm.f1s"},
        {"Film", " Warm ", "Film__Warm.f1s"},
        {" Film", "a/b:c?", " Film__a-5-b-2-c-9-.f1s"},
        {"My  Looks", "x", "My_Looks__x.f1s"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SettingsManager::settingFileName(QString::fromUtf8(c.category), QString::fromUtf8(c.name)),
                  QString::fromUtf8(c.out));

    // Long names stay within 255 bytes, keep their extension and are not cut inside a character.
    const QString longName = QString(200, QChar(0x00e9)); // two bytes each in UTF-8
    const QString file = SettingsManager::settingFileName(QStringLiteral("Cat"), longName);
    EXPECT_LE(file.toUtf8().size(), 255);
    EXPECT_TRUE(file.endsWith(QStringLiteral(".f1s")));
    EXPECT_TRUE(file.startsWith(QStringLiteral("Cat__")));
    EXPECT_EQ(QString::fromUtf8(file.toUtf8()), file);
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80").repeated(80);
    const QString emojiFile = SettingsManager::settingFileName(QString(), emoji);
    EXPECT_LE(emojiFile.toUtf8().size(), 255);
    EXPECT_FALSE(emojiFile.at(emojiFile.size() - 5).isHighSurrogate());
}

TEST(SettingsManagerNames, FoldersAndPaths)
{
    EXPECT_EQ(SettingsManager::settingFolder("/r", "Strovan", "Mode", true), "/r/Strovan/Recently Used/");
    EXPECT_EQ(SettingsManager::settingFolder("/r", "Strovan", "Strovan", false), "/r/Strovan/");
    EXPECT_EQ(SettingsManager::settingFolder("/r", "Strovan", "", false), "/r/Strovan/");
    EXPECT_EQ(SettingsManager::settingFolder("/r", "Strovan", "Mode", false), "/r/Strovan/Mode/");
    EXPECT_EQ(SettingsManager::presetFilePath("Film", "Warm", "/r", "Strovan", "", false), "/r/Strovan/Film__Warm.f1s");
}

TEST(SettingsManagerNames, DisplayNames)
{
    struct Case
    {
        const char* in;
        const char* out;
    } cases[] = {
        {"Film__Warm__Two", "Film > Warm__Two"},
        {"Preset: Film__Warm", "Film > Warm"},
        {"a-2-b-10-c-1-d", "a:b'c\\d"},
        {"a-3--4--5--6--7--8--9-", "a<>/|\"*?"},
        {"My_Looks", "My_Looks"},
        {"plain text", "plain text"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SettingsManager::presetDisplayName(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
    // A category holding "__" breaks at its first one.
    EXPECT_EQ(SettingsManager::presetDisplayName(SettingsManager::settingFileName("A__B", "C").chopped(4)), "A > B__C");
}

TEST(SettingsManagerNames, DisplayNamesUndoTheApostropheFirst)
{
    // Texts that two names escape to alike: the apostrophe's "-10-" is read before "-1-".
    struct Case
    {
        const char* in;
        const char* out;
    } ambiguous[] = {
        {"-1-10-10-", "-1'10-"}, // also what "\\10'" escapes to
        {"x-10-1-y", "x'1-y"}, // also what "x-10\\y" escapes to
    };
    for (const auto& c : ambiguous)
        EXPECT_EQ(SettingsManager::presetDisplayName(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;

    // Names with an apostrophe next to a 1 come back whole; undoing "-1-" first would not.
    const char* const names[] = {"x'1-y", "'1'", "Rock'1-2", "-1'"};
    for (const char* name : names) {
        const QString escaped = SettingsManager::settingFileName(QString(), QString::fromUtf8(name)).chopped(4);
        EXPECT_EQ(SettingsManager::presetDisplayName(escaped), QString::fromUtf8(name)) << name;
    }
}

TEST(SettingsManagerNames, TooltipWrap)
{
    const QString t39(39, QLatin1Char('x'));
    EXPECT_EQ(SettingsManager::wrapTooltip(t39), t39);
    const QString t40(40, QLatin1Char('x'));
    EXPECT_EQ(SettingsManager::wrapTooltip(t40), t40 + QLatin1Char(' '));

    const QString words = QStringLiteral("one two three four five six seven eight nine ten eleven twelve");
    EXPECT_EQ(SettingsManager::wrapTooltip(words),
              QStringLiteral("one two three four five six seven eight nine \nten eleven twelve "));
    // A word ending in a line feed takes no space after it and restarts the line count.
    EXPECT_EQ(SettingsManager::wrapTooltip(QStringLiteral("Based on Film | Warm\n\nApplied on: Monday 1 January 2024")),
              QStringLiteral("Based on Film | Warm\n\nApplied on: Monday 1 January 2024 "));
}
