#include <gtest/gtest.h>

#include <algorithm>

#include <QSet>
#include <QVariant>

#include "FrameworkLib/util/FilePathString.h"
#include "FrameworkLib/util/FolderString.h"
#include "FrameworkLib/virtualpaths/VirtualPaths.h"

namespace {

QString s(const char* text)
{
    return QString::fromUtf8(text);
}

VirtualPath read(const char* text)
{
    return VirtualPath(s(text));
}

VirtualPath keyword(const char* fragment)
{
    return VirtualPath(VirtualPath::KeywordScheme, s(fragment));
}

} // namespace

TEST(VirtualPath, ReadsTextForms)
{
    struct Case
    {
        const char* text;
        bool valid, null, empty;
        VirtualPath::Scheme scheme;
        QStringList fragments;
        int dataKind;
        const char* dataValue;
        const char* written; // nullptr: a null text form
    };
    const QStringList none;
    const Case cases[] = {
        {"kywd:", false, true, true, VirtualPath::UnknownScheme, none, 0, "", nullptr},
        {"", false, true, true, VirtualPath::UnknownScheme, none, 0, "", nullptr},
        {":||People|", false, true, true, VirtualPath::UnknownScheme, none, 0, "", nullptr},
        {"kywd:||", true, false, true, VirtualPath::KeywordScheme, none, 0, "", "kywd:||"},
        {"kywd:||People > family",
         true,
         false,
         false,
         VirtualPath::KeywordScheme,
         {"People > family"},
         0,
         "",
         "kywd:||People > family|"},
        {"kywd:||People > family|",
         true,
         false,
         false,
         VirtualPath::KeywordScheme,
         {"People > family"},
         0,
         "",
         "kywd:||People > family|"},
        {"kywd:||keyword|sub-keyword",
         true,
         false,
         false,
         VirtualPath::KeywordScheme,
         {"keyword", "sub-keyword"},
         0,
         "",
         "kywd:||keyword|sub-keyword|"},
        {"kywd:||keyword||sub-keyword|",
         true,
         false,
         false,
         VirtualPath::KeywordScheme,
         {"keyword", "sub-keyword"},
         0,
         "",
         "kywd:||keyword|sub-keyword|"},
        {"kywd:||keyword|sub-keyword;data",
         true,
         false,
         false,
         VirtualPath::KeywordScheme,
         {"keyword", "sub-keyword"},
         1,
         "data",
         "kywd:||keyword|sub-keyword;data|"},
        {"kywd:||keyword|sub-keyword;data|",
         true,
         false,
         false,
         VirtualPath::KeywordScheme,
         {"keyword", "sub-keyword"},
         1,
         "data",
         "kywd:||keyword|sub-keyword;data|"},
        // Data with a ":/" not preceded by a lone "?" stays plain text.
        {"coll:||a;x?:/q|", true, false, false, VirtualPath::CollectionScheme, {"a"}, 1, "x?:/q", "coll:||a;x?:/q|"},
        {"coll:||a;?:/rating>2|",
         true,
         false,
         false,
         VirtualPath::CollectionScheme,
         {"a"},
         2,
         "rating>2",
         "coll:||a;?:/rating>2|"},
        {"coll:||default;?:/|",
         true,
         false,
         true,
         VirtualPath::CollectionScheme,
         {"default"},
         2,
         "",
         "coll:||default;?:/|"},
        // Capital scheme letters: the same scheme, written in lower case; levels keep their case.
        {"KYWD:||Lion", true, false, false, VirtualPath::KeywordScheme, {"Lion"}, 0, "", "kywd:||Lion|"},
        {"CoLl:||Trips|", true, false, false, VirtualPath::CollectionScheme, {"Trips"}, 0, "", "coll:||Trips|"},
        {"XxXx:||a|b;c|", false, false, true, VirtualPath::UnknownScheme, none, 0, "", "xxxx:||"},
        // Texts the earlier text-only form wrote: the same levels, read back with the closing "|".
        {"kywd:||animals|lion",
         true,
         false,
         false,
         VirtualPath::KeywordScheme,
         {"animals", "lion"},
         0,
         "",
         "kywd:||animals|lion|"},
        {"coll:||public|best",
         true,
         false,
         false,
         VirtualPath::CollectionScheme,
         {"public", "best"},
         0,
         "",
         "coll:||public|best|"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const VirtualPath p = read(c.text);
        EXPECT_EQ(p.isValid(), c.valid);
        EXPECT_EQ(p.isNull(), c.null);
        EXPECT_EQ(p.isEmpty(), c.empty);
        EXPECT_EQ(p.schemeType(), c.scheme);
        EXPECT_EQ(p.fragments(), c.fragments);
        EXPECT_EQ(p.data().kind, c.dataKind);
        EXPECT_EQ(p.data().value, s(c.dataValue));
        EXPECT_EQ(p.isQuery(), c.dataKind == VirtualPath::Data::QueryData);
        if (c.written) {
            EXPECT_EQ(p.toString(), s(c.written));
            EXPECT_EQ(VirtualPath(p.toString()), p);
        } else {
            EXPECT_TRUE(p.toString().isNull());
        }
        EXPECT_EQ(p.hash(), c.valid ? qHash(p.toString(), 0) : 0u);
    }
}

TEST(VirtualPath, BuiltPathsAreSanitizedAndWritten)
{
    struct Case
    {
        VirtualPath::Scheme scheme;
        QStringList fragments;
        const char* data;
        const char* written;
    };
    const Case cases[] = {
        {VirtualPath::KeywordScheme, {"People > family"}, "", "kywd:||People > family|"},
        {VirtualPath::KeywordScheme, {";People"}, "", "kywd:||People|"},
        {VirtualPath::KeywordScheme, {";People > family "}, "", "kywd:||People > family|"},
        {VirtualPath::KeywordScheme, {"keyword", "sub-keyword"}, "", "kywd:||keyword|sub-keyword|"},
        {VirtualPath::KeywordScheme, {"keyword", "sub-keyword"}, "data", "kywd:||keyword|sub-keyword;data|"},
        {VirtualPath::CollectionScheme, {"default"}, "?:/", "coll:||default;?:/|"},
        {VirtualPath::FolderScheme, {"", "home", "a|b"}, "", "fldr:|||home|a/b|"},
        // Folder paths never carry data: it would come back inside the last level.
        {VirtualPath::FolderScheme, {"", "home"}, "data", "fldr:|||home|"},
        {VirtualPath::UnknownScheme, {"a"}, "", "unkn:||"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        const VirtualPath p(c.scheme, c.fragments, VirtualPath::Data::fromString(s(c.data)));
        EXPECT_EQ(p.toString(), s(c.written));
        EXPECT_EQ(p.isValid(), c.scheme != VirtualPath::UnknownScheme);
        EXPECT_EQ(VirtualPath(p.toString()), p);
    }
}

TEST(VirtualPath, EqualityOrderAndHashFollowTheExactTextForm)
{
    const VirtualPath cow = keyword("cow");
    const VirtualPath Cow = keyword("Cow");
    EXPECT_NE(cow, Cow);
    EXPECT_TRUE(Cow < cow);
    EXPECT_FALSE(QSet<VirtualPath>{cow}.contains(Cow));
    EXPECT_TRUE(QSet<VirtualPath>{cow}.contains(read("kywd:||cow")));
    EXPECT_NE(read("kywd:||a;data"), read("kywd:||a"));
    EXPECT_TRUE(cow == s("kywd:||cow|"));
    EXPECT_TRUE(cow != s("kywd:||Cow|"));
    EXPECT_EQ(qHash(cow, 7), cow.hash() ^ 7u);
    EXPECT_EQ(qHash(read("xxxx:||a"), 7), 7u);
    EXPECT_EQ(qHash(VirtualPath(), 0), 0u);
}

TEST(VirtualPath, DisplayFormAndBack)
{
    const VirtualPath p = read("kywd:||People > family");
    EXPECT_EQ(p.displayString(), s("People &#x3e family"));
    const VirtualPath back = VirtualPath::fromDisplayString(p.displayString(), VirtualPath::KeywordScheme);
    EXPECT_EQ(back.fragments(), QStringList{s("People > family")});
    EXPECT_EQ(back, p);
    EXPECT_EQ(read("kywd:||Animals|Big > cats").displayString(), s("Animals > Big &#x3e cats"));
    EXPECT_EQ(VirtualPath::fromDisplayString(s("Animals > Big &#x3e cats"), VirtualPath::KeywordScheme),
              read("kywd:||Animals|Big > cats"));
    EXPECT_EQ(read("kywd:||a ;b").displayString(VirtualPath::SanitizeDisplay), s("a"));
}

TEST(VirtualPath, FoldersRoundTrip)
{
    const char* const folders[] = {"/",
                                   "/Users/none",
                                   "//Network/Shared",
                                   "////Network/Shared/../Not Shared",
                                   "C:/|",
                                   " ",
                                   "",
                                   "/|Users/none|",
                                   "//Net|work/Shared|",
                                   "/home/me/a;b/",
                                   "/home/me/x;?:/y|/"};
    for (const char* text : folders) {
        SCOPED_TRACE(text);
        const FolderString folder(withTrailingSlash(s(text)));
        const VirtualPath p(folder);
        EXPECT_TRUE(p.isValid());
        EXPECT_EQ(p.schemeType(), VirtualPath::FolderScheme);
        EXPECT_EQ(p.toFolder().toString(), folder.toString());
        const VirtualPath back(p.toString());
        EXPECT_EQ(back, p);
        EXPECT_EQ(back.toFolder().toString(), folder.toString());
    }
    struct Written
    {
        const char* folder;
        const char* text;
    };
    const Written written[] = {
        {"/", "fldr:|||"},
        {"", "fldr:||"},
        {"/Users/none/", "fldr:|||Users|none|"},
        {"//Net|work/Shared|/", "fldr:||||Net/work|Shared/|"},
        {"/home/me/a;b/", "fldr:|||home|me|a;b|"},
    };
    for (const Written& w : written)
        EXPECT_EQ(VirtualPath(FolderString(s(w.folder))).toString(), s(w.text)) << w.folder;
    EXPECT_TRUE(VirtualPath(FolderString(QString())).toFolder().toString().isEmpty());
    EXPECT_TRUE(keyword("a").toFolder().toString().isNull());
    EXPECT_FALSE(read("fldr:||").toFolder().toString().isNull());
}

TEST(VirtualPath, DerivedPaths)
{
    const VirtualPath oldPrefix = read("kywd:||keyword");
    const VirtualPath newPrefix = read("kywd:||new|keyword");
    EXPECT_EQ(read("kywd:||keyword|sub-keyword").reparented(oldPrefix, newPrefix),
              read("kywd:||new|keyword|sub-keyword"));
    EXPECT_EQ(oldPrefix.reparented(oldPrefix, newPrefix), newPrefix);
    EXPECT_EQ(read("kywd:||keywordX|sub").reparented(oldPrefix, newPrefix), read("kywd:||keywordX|sub"));
    EXPECT_EQ(read("coll:||keyword|sub").reparented(oldPrefix, newPrefix), read("coll:||keyword|sub"));
    EXPECT_EQ(read("kywd:||keyword|sub").reparented(VirtualPath(), newPrefix), read("kywd:||keyword|sub"));
    EXPECT_EQ(read("kywd:||").reparented(read("kywd:||"), newPrefix), read("kywd:||"));

    const VirtualPath withData = read("kywd:||a|b;data");
    EXPECT_EQ(withData.appended(s("c")), read("kywd:||a|b|c"));
    EXPECT_EQ(withData.reparented(read("kywd:||a"), read("kywd:||z")), read("kywd:||z|b"));
    EXPECT_EQ(withData.parent(), read("kywd:||a;data"));
    EXPECT_EQ(read("kywd:||a").parent(), read("kywd:||"));
    EXPECT_EQ(read("kywd:||").parent(), VirtualPath());
    EXPECT_EQ(keyword("a").appended(s(" ;b ")), read("kywd:||a|b"));

    EXPECT_EQ(withData.dataStripped(read("kywd:||a")), read("kywd:||a|b"));
    EXPECT_EQ(withData.dataStripped(read("kywd:||a|b|c")), withData);
    EXPECT_EQ(read("coll:||d;?:/").dataStripped(read("coll:||")), read("coll:||d;?:/"));
}

TEST(VirtualPath, CaseIgnoringListHelpers)
{
    QList<VirtualPath> list{keyword("Cow"), keyword("Horse"), keyword("cow")};
    EXPECT_TRUE(containsIgnoringCase(list, keyword("COW")));
    EXPECT_FALSE(containsIgnoringCase(list, keyword("Pig")));
    EXPECT_EQ(removeAllIgnoringCase(list, keyword("COW")), 2);
    EXPECT_EQ(list, QList<VirtualPath>{keyword("Horse")});
    EXPECT_EQ(removeAllIgnoringCase(list, keyword("COW")), 0);
}

TEST(VirtualPath, FragmentCheck)
{
    struct Case
    {
        const char* name;
        bool typed, stored;
    };
    const Case cases[] = {
        {"Lion", true, true}, {"Big > cats", true, true}, {"a|b", false, false},  {"", false, false},
        {"  ", false, false}, {"a;b", false, true},       {" Lion ", true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VirtualPath::isAcceptableFragment(s(c.name), VirtualPath::NameSource::Typed), c.typed) << c.name;
        EXPECT_EQ(VirtualPath::isAcceptableFragment(s(c.name), VirtualPath::NameSource::Stored), c.stored) << c.name;
    }
}

TEST(VirtualPath, SchemeTextsAndMetaType)
{
    EXPECT_EQ(VirtualPath::schemeString(VirtualPath::KeywordScheme), s("kywd"));
    EXPECT_EQ(VirtualPath::schemeString(0x61620000), s("ab"));
    EXPECT_EQ(VirtualPath::schemeString(0), QString());
    registerVirtualPathsMetaTypes();
    registerVirtualPathsMetaTypes();
    EXPECT_EQ(QMetaType::type("VirtualPath"), qMetaTypeId<VirtualPath>());
    EXPECT_EQ(QVariant::fromValue(keyword("Lion")).toString(), s("kywd:||Lion|"));
}

TEST(VirtualPath, SortByTextFormMatchesTheOrderOfPaths)
{
    // Prefixes of one another, equal texts, letter case, a NUL and the highest code unit: the
    // three-units-at-a-time sort must agree with operator< on all of them.
    QList<VirtualPath> paths;
    const char* const texts[] = {"kywd:||a",
                                 "kywd:||a|b",
                                 "kywd:||a|b",
                                 "kywd:||A",
                                 "kywd:||ab",
                                 "kywd:||abc|d",
                                 "kywd:||abc",
                                 "coll:||a",
                                 "coll:||a;?:/x",
                                 "fldr:|||",
                                 "fldr:||",
                                 "kywd:||",
                                 "kywd:||abcdefghij|k",
                                 "kywd:||abcdefghij|j"};
    for (const char* text : texts)
        paths << read(text);
    paths << VirtualPath(VirtualPath::KeywordScheme, QString(QChar(0)) + s("x"))
          << VirtualPath(VirtualPath::KeywordScheme, QString(QChar(0xFFFF)))
          << VirtualPath(VirtualPath::KeywordScheme, s("\xC3\xA9t\xC3\xA9")) << VirtualPath();
    for (int i = 0; i < 200; ++i)
        paths << VirtualPath(VirtualPath::CollectionScheme, QStringList{s("Trips"), QString::number((i * 37) % 101)});
    QList<VirtualPath> expected = paths;
    std::sort(expected.begin(), expected.end());
    sortByTextForm(paths);
    EXPECT_EQ(paths, expected);
}
