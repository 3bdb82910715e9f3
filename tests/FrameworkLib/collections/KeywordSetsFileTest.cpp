#include <gtest/gtest.h>

#include "FrameworkLib/collections/KeywordSetsFile.h"

namespace {

VirtualPath kw(const QStringList& levels)
{
    return VirtualPath(VirtualPath::KeywordScheme, levels);
}

TEST(KeywordSetsFile, ExportsSortedTextAndOrderedJson)
{
    const VirtualPathList keywords{kw({"Animals", "Dog"}), kw({"Animals", "Cat"}), kw({"Places"})};
    EXPECT_EQ(KeywordSetsFile::keywordsToText("Set", keywords), QByteArray("Animals\n\tCat\n\tDog\nPlaces\n"));
    EXPECT_EQ(KeywordSetsFile::keywordsToJson("Set", keywords),
              QByteArray(R"({"keywords":[["Animals","Dog"],["Animals","Cat"],["Places"]],"name":"Set"})"));
    // Letter case is significant: two lines, upper case first.
    EXPECT_EQ(KeywordSetsFile::keywordsToText("Set", {kw({"Animals", "dog"}), kw({"Animals", "Dog"})}),
              QByteArray("Animals\n\tDog\n\tdog\n"));
    EXPECT_EQ(KeywordSetsFile::keywordsToText("Set", {}), QByteArray());
}

TEST(KeywordSetsFile, TextImportFollowsIndentationAndSkipsBadLines)
{
    struct Case
    {
        const char* name;
        QStringList lines;
        VirtualPathList keywords;
        int skipped;
    };
    const QList<Case> cases{
        {"nested",
         {"Animals", "\tCat", "\t\tKitten", "\tDog", "Places"},
         {kw({"Animals"}), kw({"Animals", "Cat"}), kw({"Animals", "Cat", "Kitten"}), kw({"Animals", "Dog"}),
          kw({"Places"})},
         0},
        {"two levels deeper starts at the top", {"Animals", "\t\tDog"}, {kw({"Animals"}), kw({"Dog"})}, 0},
        {"blank lines", {"Animals", "", "  \t ", "\tDog"}, {kw({"Animals"}), kw({"Animals", "Dog"})}, 2},
        {"a bar in a level", {"a|b", "Places", "\tx|y", "\tParis"}, {kw({"Places"}), kw({"Places", "Paris"})}, 2},
    };
    for (const Case& c : cases) {
        int skipped = 0;
        EXPECT_EQ(KeywordSetsFile::decodeText(c.lines, &skipped), c.keywords) << c.name;
        EXPECT_EQ(skipped, c.skipped) << c.name;
    }
    // What the export writes reads back, ancestors included.
    const VirtualPathList keywords{kw({"Animals", "Dog"}), kw({"Places", "Paris", "Louvre"})};
    const QStringList lines = KeywordSetsFile::textLines(KeywordSetsFile::keywordsToText("S", keywords));
    EXPECT_EQ(KeywordSetsFile::decodeText(lines),
              VirtualPathList({kw({"Animals"}), kw({"Animals", "Dog"}), kw({"Places"}), kw({"Places", "Paris"}),
                               kw({"Places", "Paris", "Louvre"})}));
    EXPECT_EQ(KeywordSetsFile::textLines("a\r\n\tb\n"), QStringList({"a", "\tb"}));
    // A NUL inside a level (a JSON string may hold one) does not end the document early.
    const QString withNul = QStringLiteral("A") + QChar(0) + QStringLiteral("B");
    const VirtualPathList nulKeywords{kw({withNul}), kw({"Places"})};
    EXPECT_EQ(
        KeywordSetsFile::decodeText(KeywordSetsFile::textLines(KeywordSetsFile::keywordsToText("S", nulKeywords))),
        nulKeywords);
}

TEST(KeywordSetsFile, SetsFileAndOneSetDocumentsAreChecked)
{
    QList<KeywordSetsFile::Set> sets;
    int skipped = 0;
    ASSERT_TRUE(KeywordSetsFile::decode(R"({"sets":[
        {"name":"Animals","keywords":[["Animals","","Dog"],"Cat",["a|b"],[]]},
        {"name":"Animals","keywords":[["Other"]]},
        {"name":"","keywords":[["X"]]},
        {"keywords":[["Y"]]}, 7]})",
                                        &sets, &skipped));
    ASSERT_EQ(sets.size(), 1);
    EXPECT_EQ(sets.first().name, QStringLiteral("Animals"));
    EXPECT_EQ(sets.first().keywords, VirtualPathList({kw({"Animals", "Dog"})}));
    EXPECT_GE(skipped, 3);
    sets.clear();
    EXPECT_FALSE(KeywordSetsFile::decode("[1]", &sets));
    EXPECT_FALSE(KeywordSetsFile::decode("{", &sets));
    EXPECT_TRUE(KeywordSetsFile::decode("{}", &sets));
    EXPECT_TRUE(sets.isEmpty());

    // The same sets give the same bytes, whatever order the registry hands them in.
    const VirtualPathsPreset a(VirtualPath::KeywordScheme, "a", {kw({"x"})});
    const VirtualPathsPreset b(VirtualPath::KeywordScheme, "b", {kw({"y"})});
    EXPECT_EQ(KeywordSetsFile::encode({a, b}), KeywordSetsFile::encode({b, a}));
    EXPECT_EQ(KeywordSetsFile::encode({a}), QByteArray(R"({"sets":[{"keywords":[["x"]],"name":"a"}]})"));

    KeywordSetsFile::Set set;
    EXPECT_FALSE(KeywordSetsFile::decodeSet(R"({"keywords":[["x"]]})", &set));
    EXPECT_FALSE(KeywordSetsFile::decodeSet(R"({"name":"","keywords":[["x"]]})", &set));
    EXPECT_FALSE(KeywordSetsFile::decodeSet("not json", &set));
    EXPECT_FALSE(KeywordSetsFile::decodeSet(QByteArray(KeywordSetsFile::maxSize + 1, ' '), &set));
    ASSERT_TRUE(KeywordSetsFile::decodeSet(R"({"name":"N","keywords":[["x"],"y",["p|q"]]})", &set));
    EXPECT_EQ(set.keywords, VirtualPathList({kw({"x"})}));
}

TEST(KeywordSetsFile, ExportFileNameIsOnePathComponent)
{
    const QList<QPair<QString, QString>> cases{
        {"Animals", "Animals.txt"},
        {"a/b", "a_b.txt"},
        {"../..", ".._...txt"},
        {"..", "Keywords.txt"},
        {".", "Keywords.txt"},
        {"", "Keywords.txt"},
        {QString("a") + QChar(0) + "b", "a_b.txt"},
        {"back\\slash", "back_slash.txt"},
    };
    for (const auto& c : cases) {
        const QString name = KeywordSetsFile::exportFileName(c.first, "txt");
        EXPECT_EQ(name, c.second) << c.first.toStdString();
        EXPECT_FALSE(name.contains('/'));
        EXPECT_FALSE(name.contains(QChar(0)));
    }
}

} // namespace
