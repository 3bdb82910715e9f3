#include <gtest/gtest.h>

#include "FrameworkLib/virtualpaths/VirtualPaths.h"

namespace {

VirtualPath read(const char* text)
{
    return VirtualPath(QString::fromUtf8(text));
}

VirtualPaths holding(std::initializer_list<VirtualPath> members)
{
    VirtualPaths paths;
    for (const VirtualPath& p : members)
        paths.insert(p);
    return paths;
}

} // namespace

TEST(VirtualPaths, ContainsAnswersEachFlag)
{
    const VirtualPath parent = read("kywd:||keyword");
    const VirtualPath child = read("kywd:||keyword|sub-keyword");
    const VirtualPath shorter(VirtualPath::KeywordScheme, QStringLiteral("keywor"));
    const VirtualPath capital(VirtualPath::KeywordScheme, QStringLiteral("Keyword"));
    struct Case
    {
        const char* name;
        VirtualPaths set;
        VirtualPath asked;
        bool exact, ancestor, descendant; // flags 1, 2, 4
    };
    const Case cases[] = {
        {"holds the parent", holding({parent}), child, false, true, false},
        {"holds the child", holding({child}), parent, false, false, true},
        {"holds the path itself", holding({child}), child, true, false, false},
        {"shorter level is no ancestor", holding({shorter}), child, false, false, false},
        {"shorter level is no descendant", holding({child}), shorter, false, false, false},
        {"letter case matters", holding({capital}), child, false, false, false},
        {"empty member", holding({read("kywd:||")}), child, false, false, false},
        {"empty path asked", holding({child}), read("kywd:||"), false, false, false},
        {"other scheme only", holding({read("coll:||keyword")}), child, false, false, false},
        {"no sets at all", VirtualPaths(), child, false, false, false},
        {"data part is part of the prefix", holding({read("kywd:||keyword;d")}), child, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.set.contains(c.asked, VirtualPaths::ContainsExact), c.exact);
        EXPECT_EQ(c.set.contains(c.asked, VirtualPaths::ContainsAncestor), c.ancestor);
        EXPECT_EQ(c.set.contains(c.asked, VirtualPaths::ContainsDescendant), c.descendant);
        EXPECT_EQ(c.set.containsAncestorOf(c.asked), c.ancestor);
        EXPECT_EQ(c.set.containsDescendantOf(c.asked), c.descendant);
        EXPECT_EQ(c.set.contains(c.asked, 7), c.exact || c.ancestor || c.descendant);
        EXPECT_FALSE(c.set.contains(c.asked, 0));
    }
}

TEST(VirtualPaths, ContainsMatchingLooksOnlyAtTheSchemeOfThePath)
{
    const VirtualPaths set = holding({read("kywd:||a|b"), read("coll:||c")});
    int calls = 0;
    const auto sameLength = [&calls](const VirtualPath& path, const VirtualPath& member) {
        ++calls;
        return path.fragments().size() == member.fragments().size();
    };
    EXPECT_TRUE(set.containsMatching(read("kywd:||x|y"), sameLength));
    EXPECT_FALSE(set.containsMatching(read("kywd:||x"), sameLength));
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(set.containsMatching(read("fldr:|||x|"), sameLength));
    EXPECT_EQ(calls, 2);
}

TEST(VirtualPaths, GroupsBySchemeAndRefusesInvalidPaths)
{
    VirtualPaths set;
    EXPECT_TRUE(set.insert(read("kywd:||animals|lion")));
    EXPECT_FALSE(set.insert(read("kywd:||animals|lion|")));
    EXPECT_FALSE(set.insert(read("xxxx:||a")));
    EXPECT_FALSE(set.insert(VirtualPath()));
    EXPECT_TRUE(set.insert(read("fldr:|||home|")));
    EXPECT_EQ(set.keywordPaths().size(), 1);
    EXPECT_TRUE(set.collectionPaths().isEmpty());
    EXPECT_EQ(set.paths(VirtualPath::FolderScheme), VirtualPathSet{read("fldr:|||home|")});
    EXPECT_EQ(set.toSet().size(), 2);
    KeywordPaths keywords;
    EXPECT_FALSE(keywords.insert(read("coll:||a")));
    set.setKeywordPaths(keywords);
    EXPECT_EQ(set.toSet().size(), 1);
}

TEST(VirtualPaths, BuildsFromListUnderEachScheme)
{
    const VirtualPath folder = read("fldr:|||home|");
    const VirtualPath lion = read("kywd:||animals|lion");
    const VirtualPaths fromList(VirtualPathList{folder, lion, lion});
    EXPECT_EQ(fromList.paths(VirtualPath::FolderScheme), VirtualPathSet{folder});
    EXPECT_EQ(fromList.toSet(), (VirtualPathSet{folder, lion}));
    EXPECT_EQ(fromList.toList().size(), 2);
    EXPECT_EQ(VirtualPaths(VirtualPathSet{folder, lion}), fromList);
}

TEST(VirtualPaths, MatchesCriteriaInEachMode)
{
    const int below = VirtualPaths::ContainsExact | VirtualPaths::ContainsDescendant;
    const VirtualPath people = VirtualPath(VirtualPath::KeywordScheme, QStringLiteral("People"));
    const VirtualPath family = VirtualPath(VirtualPath::KeywordScheme, QStringList{"People", "family"});
    const VirtualPath friends = VirtualPath(VirtualPath::KeywordScheme, QStringLiteral("Friends"));
    const VirtualPaths none;
    const VirtualPaths item = holding({family});
    const struct
    {
        const char* name;
        VirtualPaths item;
        VirtualPaths criteria;
        int mode;
        bool matches;
    } cases[] = {
        {"both empty", none, none, VirtualPaths::MatchAll, true},
        {"no criteria", item, none, VirtualPaths::MatchAny, false},
        {"empty item, none", none, holding({people}), VirtualPaths::MatchNone, true},
        {"empty item, any", none, holding({people}), VirtualPaths::MatchAny, false},
        {"ancestor named", item, holding({people}), VirtualPaths::MatchAll, true},
        {"all of two", item, holding({people, friends}), VirtualPaths::MatchAll, false},
        {"any of two", item, holding({people, friends}), VirtualPaths::MatchAny, true},
        {"none of two", item, holding({people, friends}), VirtualPaths::MatchNone, false},
        {"none of other", item, holding({friends}), VirtualPaths::MatchNone, true},
        {"unknown mode", item, holding({people}), 7, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.item.matches(c.criteria, c.mode, below), c.matches) << c.name;
    // Without the descendant flag only the exact path counts.
    EXPECT_FALSE(item.matches(holding({people}), VirtualPaths::MatchAll, VirtualPaths::ContainsExact));
}

TEST(VirtualPaths, FromTextSplitsPathsAndLevels)
{
    const VirtualPath peopleFamily(VirtualPath::KeywordScheme, QStringList{"People", "family"});
    const VirtualPath friends(VirtualPath::KeywordScheme, QStringLiteral("Friends"));
    EXPECT_EQ(VirtualPaths::keywordsFromText(QStringLiteral(" People > family , Friends")),
              (VirtualPathSet{peopleFamily, friends}));
    EXPECT_TRUE(VirtualPaths::keywordsFromText(QStringLiteral(",;; ,")).isEmpty());
    EXPECT_TRUE(VirtualPaths::keywordsFromText(QStringLiteral(" > | ")).isEmpty());
    for (const char* text : {"People|family", "People>family", "People>>family", "People; "})
        EXPECT_EQ(VirtualPaths::keywordsFromText(QString::fromUtf8(text)).size(), 1) << text;
    for (const char* text : {"People|family", "People>family", "People>>family"})
        EXPECT_EQ(VirtualPaths::keywordsFromText(QString::fromUtf8(text)), VirtualPathSet{peopleFamily}) << text;
    const VirtualPathSet album = VirtualPaths::collectionsFromText(QStringLiteral("Trips>2016"));
    ASSERT_EQ(album.size(), 1);
    EXPECT_EQ(album.begin()->schemeType(), VirtualPath::CollectionScheme);
}

TEST(VirtualPaths, FlatKeywordsCollectNamesOnce)
{
    const VirtualPath family(VirtualPath::KeywordScheme, QStringList{"People", "family"});
    const VirtualPath friends(VirtualPath::KeywordScheme, QStringList{"People", "friends"});
    FlatKeywords flat(VirtualPathSet{family});
    flat.insert(friends);
    flat.insert(friends);
    flat.insert(VirtualPath(VirtualPath::CollectionScheme, QStringLiteral("Album")));
    flat.insert(VirtualPath());
    EXPECT_EQ(flat.paths(), (VirtualPathSet{family, friends}));
    EXPECT_EQ(flat.names(), (QSet<QString>{"People", "family", "friends"}));
    QStringList joined = flat.joinedNames(QStringLiteral(", ")).split(QStringLiteral(", "));
    joined.sort();
    EXPECT_EQ(joined, (QStringList{"People", "family", "friends"}));
}
