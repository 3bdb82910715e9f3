#include <gtest/gtest.h>

#include "FrameworkLib/lensprofiles/LensProfileDatabase.h"
#include "FrameworkLib/lensprofiles/LensfunStrCmp.h"

namespace {

QSet<QString> split(const QString& text)
{
    QSet<QString> words{"left over"};
    LensfunFuzzyStrCmp::Split(text, words);
    return words;
}

QSet<QString> set(const QStringList& list)
{
    return QSet<QString>(list.begin(), list.end());
}

} // namespace

TEST(LensfunFuzzyStrCmp, SplitsIntoWordSets)
{
    EXPECT_EQ(split("   \t  my words"), set({"my", "words"}));
    EXPECT_EQ(split(" MixEd-Word   third/qwerty123 a f + *"),
              set({"mixed", "word", "third", "qwerty", "123", "a", "+", "*"}));
    EXPECT_EQ(split("Nikon AF-S DX NIKKOR 16-80mm f/2.8-4E ED VR Lens"),
              set({"nikon", "af", "s", "dx", "nikkor", "16", "80", "mm", "2.8", "4", "e", "ed", "vr", "lens"}));
    EXPECT_EQ(split("Fujifilm 16501109 XF 100-400mm f/4.5-5.6 R LM OIS wr Lens"),
              set({"fujifilm", "16501109", "xf", "100", "400", "mm", "4.5", "5.6", "r", "lm", "ois", "wr", "lens"}));
    EXPECT_EQ(split("Canon EF 8-15mm f/4L Fisheye USM Ultra-Wide Zoom Lens"),
              set({"canon", "ef", "8", "15", "mm", "4", "l", "fisheye", "usm", "ultra", "wide", "zoom", "lens"}));
    EXPECT_EQ(split("2,8 3.5. x.y -- $a+b"), set({"2", "8", "3.5.", "x", "y", "--", "$a+b"}));
    EXPECT_TRUE(split("").isEmpty());
    EXPECT_TRUE(split(" - / f F ").isEmpty());
}

TEST(LensfunFuzzyStrCmp, ScoresWordSets)
{
    for (const QString name :
         {"Nikon AF-S DX NIKKOR 16-80mm f/2.8-4E ED VR Lens",
          "Fujifilm 16501109 XF 100-400mm f/4.5-5.6 R LM OIS wr Lens",
          "Canon EF 8-15mm f/4L Fisheye USM Ultra-Wide Zoom Lens", "Nikon AF Zoom-Nikkor 18-35mm f/3.5-4.5D IF-ED"})
        EXPECT_EQ(LensfunFuzzyStrCmp(name, true).ComputeModelMatchScore(name, {}), 100) << name.toStdString();
    const QString fuji = "FinePix S5500 & compatibles (Standard)";
    EXPECT_EQ(LensfunFuzzyStrCmp("FinePix S100FS", true).FuzzyWordCompare(fuji), 0);
    EXPECT_EQ(LensfunFuzzyStrCmp("FinePix S100FS", false).FuzzyWordCompare(fuji), 44);
    EXPECT_EQ(LensfunFuzzyStrCmp(fuji, false).FuzzyWordCompare("FinePix S100FS"), 44);
    // Every word required: extra words lower the score, a missing one or a longer pattern zeroes it.
    EXPECT_EQ(LensfunFuzzyStrCmp("a b", true).FuzzyWordCompare("b a c"), 80);
    EXPECT_EQ(LensfunFuzzyStrCmp("a b c", true).FuzzyWordCompare("a b"), 0);
    EXPECT_EQ(LensfunFuzzyStrCmp("", false).FuzzyWordCompare(""), 0);
    EXPECT_EQ(LensfunFuzzyStrCmp("", false).FuzzyWordCompare("a"), 0);
    EXPECT_EQ(LensfunFuzzyStrCmp("a", false).FuzzyWordCompare(" - / "), 0);
    EXPECT_EQ(LensfunFuzzyStrCmp("Zoom LENS lens", true).FuzzyWordCompare("lens zoom"), 100);
    // The per-language names: the best, stopping at 100.
    const LensfunFuzzyStrCmp cmp("fixed lens", false);
    EXPECT_EQ(cmp.ComputeModelMatchScore("other", {{"en", "fixed lens"}, {"de", "fixed"}}), 100);
    EXPECT_EQ(cmp.ComputeModelMatchScore("lens x y", {{"de", "fixed"}}), 66);
}

TEST(LensMatcher, MountsOfThePatternAndTheirCompatibles)
{
    XML::Lens lens;
    lens.model = "Lens 50mm";
    lens.mounts = QStringList{"A", "B"};
    const LensMatcher alone(nullptr, &lens, true);
    EXPECT_EQ(alone.patternMounts, set({"A", "B"}));
    EXPECT_TRUE(alone.compatMounts.isEmpty());
    EXPECT_EQ(alone.modelCompare.words(), set({"lens", "50", "mm"}));

    LensProfileDatabase store("matcher", nullptr);
    store.open(":memory:");
    MountLinks links;
    links.compatsByMount.insert("A", {"B", "C"});
    links.compatsByMount.insert("B", {"D"});
    ASSERT_TRUE(store.addMounts(links));
    const LensMatcher withStore(&store, &lens, false);
    EXPECT_EQ(withStore.compatMounts, set({"C", "D"}));
}
