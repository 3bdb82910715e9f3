#include <gtest/gtest.h>

#include <limits>

#include <QDateTime>

#include "FrameworkLib/mediaitems/MediaItem.h"
#include "FrameworkLib/mediaitems/SearchValue.h"
#include "FrameworkLib/util/FolderString.h"
#include "FrameworkLib/virtualpaths/VirtualPaths.h"

namespace {

VirtualPath keyword(const QStringList& levels)
{
    return VirtualPath(VirtualPath::KeywordScheme, levels);
}

VirtualPaths pathsOf(std::initializer_list<VirtualPath> list)
{
    VirtualPaths paths;
    for (const VirtualPath& p : list)
        paths.insert(p);
    return paths;
}

} // namespace

TEST(SearchValueTest, HandleCopiesAndCompares)
{
    const SearchValue none;
    EXPECT_TRUE(none.isNull());
    EXPECT_FALSE(none.matches(QVariant(1)));
    EXPECT_TRUE(SearchValue(none).isNull());
    EXPECT_EQ(none, SearchValue());
    EXPECT_NE(none, SearchValue(SearchValueType::Undefined));

    const SearchValue hundred = SearchValue::number(100);
    const SearchValue copy = hundred;
    EXPECT_NE(copy.data(), hundred.data());
    EXPECT_EQ(copy, hundred);
    EXPECT_TRUE(copy.matches(QVariant(100)));
    EXPECT_FALSE(copy.matches(QVariant(101)));
    EXPECT_FALSE(copy.matches(QVariant::fromValue(VirtualPaths())));

    // "Is" and "is not" are different conditions, also for the pool's query equality.
    EXPECT_NE(SearchValue::simple(3, true), SearchValue::simple(3, false));
    EXPECT_FALSE(SearchValue::simple(3, true).matches(QVariant(3)));
    EXPECT_TRUE(SearchValue::simple(3, true).matches(QVariant(4)));

    auto caseSensitive = std::make_unique<SVDStringSet>(QSet<QString>{QStringLiteral("a")}, StringMatchMode::Equal);
    caseSensitive->caseSensitivity = Qt::CaseSensitive;
    EXPECT_NE(SearchValue(std::move(caseSensitive)),
              SearchValue(std::make_unique<SVDStringSet>(QSet<QString>{QStringLiteral("a")}, StringMatchMode::Equal)));
}

TEST(SearchValueTest, MatchingPerKind)
{
    const SearchValue range = SearchValue::range(5, 6, true, true, true, false);
    EXPECT_TRUE(range.matches(5));
    EXPECT_TRUE(range.matches(5.9));
    EXPECT_FALSE(range.matches(6.0));
    EXPECT_FALSE(range.matches(4.9));
    EXPECT_TRUE(SearchValue::range({}, {}, false, false, false, false).matches(QStringLiteral("x")));

    SVDIntSet ints;
    ints.values = {1, 3};
    EXPECT_TRUE(ints.matches(3));
    EXPECT_FALSE(ints.matches(2));
    EXPECT_FALSE(ints.matches(QStringLiteral("x")));
    // Floating candidates count only when finite, whole and in range.
    for (const QVariant& miss : {QVariant(std::numeric_limits<double>::quiet_NaN()), QVariant(1e10), QVariant(3.7),
                                 QVariant(1.0f + 1e10f), QVariant(qlonglong(1) << 32 | 3)})
        EXPECT_FALSE(ints.matches(miss)) << miss.toString().toStdString();
    for (const QVariant& hit : {QVariant(3), QVariant(3.0), QVariant(3.0f), QVariant(qulonglong(3))})
        EXPECT_TRUE(ints.matches(hit)) << hit.toString().toStdString();
    ints.negated = true;
    EXPECT_TRUE(ints.matches(2));
    EXPECT_FALSE(ints.matches(3));
    EXPECT_FALSE(ints.matches(QStringLiteral("x")));

    const SVDPaths equal({QStringLiteral("/photos/2016")}, SetMatchMode::All, StringMatchMode::Equal);
    // Equal names one folder exactly; another letter case is another folder.
    EXPECT_TRUE(equal.matches(QStringLiteral("/photos/2016/")));
    EXPECT_FALSE(equal.matches(QStringLiteral("/Photos/2016/")));
    EXPECT_TRUE(SVDPaths({QStringLiteral("/photos/2016")}, SetMatchMode::All, StringMatchMode::NotEqual)
                    .matches(QStringLiteral("/Photos/2016/")));
    EXPECT_TRUE(SVDPaths({QStringLiteral("/photos/")}, SetMatchMode::All, StringMatchMode::StartsWith)
                    .matches(QStringLiteral("/Photos/2016/")));
    EXPECT_FALSE(equal.matches(QStringLiteral("/photos/2016/trip")));
    const SVDPaths starts({QStringLiteral("/photos/2016")}, SetMatchMode::All, StringMatchMode::StartsWith);
    EXPECT_TRUE(starts.matches(QVariant::fromValue(FolderString(QStringLiteral("/photos/2016/trip/")))));
    EXPECT_TRUE(SVDPaths({}, SetMatchMode::All, StringMatchMode::Equal).matches(QStringLiteral("/x/")));
    EXPECT_FALSE(SVDPaths({}, SetMatchMode::Any, StringMatchMode::Equal).matches(QStringLiteral("/x/")));

    const VirtualPath animals = keyword({QStringLiteral("animals")});
    const VirtualPath dogs = keyword({QStringLiteral("animals"), QStringLiteral("dogs")});
    const QVariant tagged = QVariant::fromValue(pathsOf({dogs}));
    const QVariant untagged = QVariant::fromValue(VirtualPaths());
    EXPECT_TRUE(SVDVirtualPaths(pathsOf({animals}), SetMatchMode::Any).matches(tagged));
    EXPECT_FALSE(SVDVirtualPaths(pathsOf({animals}), SetMatchMode::None).matches(tagged));
    EXPECT_FALSE(SVDVirtualPaths(pathsOf({animals}), SetMatchMode::Any).matches(untagged));
    EXPECT_TRUE(SVDVirtualPaths(pathsOf({animals}), SetMatchMode::None).matches(untagged));
    EXPECT_FALSE(SVDVirtualPaths(pathsOf({dogs}), SetMatchMode::All).matches(QVariant::fromValue(pathsOf({animals}))));

    EXPECT_TRUE(SVDFullText(QStringLiteral("rist")).matches(QStringLiteral("Christmas tree")));
    EXPECT_FALSE(SVDFullText(QStringLiteral("tree xmas")).matches(QStringLiteral("Christmas tree")));
    EXPECT_TRUE(SVDFullText(QString()).matches(QStringLiteral("anything")));
    EXPECT_FALSE(SVDFullText(QStringLiteral("1")).matches(1));

    SVDBool noKeywords;
    noKeywords.mode = BoolMatchMode::Empty;
    KeywordPaths some;
    some.insert(animals);
    EXPECT_TRUE(noKeywords.matches(QVariant::fromValue(KeywordPaths())));
    EXPECT_FALSE(noKeywords.matches(QVariant::fromValue(some)));
    EXPECT_FALSE(noKeywords.matches(true));

    const SVDStringSet contains({QStringLiteral("/a/b"), QStringLiteral("/c/d")}, StringMatchMode::Contains);
    EXPECT_TRUE(contains.matches(QStringLiteral("/x/A/B/y")));
    EXPECT_FALSE(contains.matches(QVariant::fromValue(FolderString(QStringLiteral("/a/b/")))));
    const SVDStringSet notEqual({QStringLiteral("a"), QStringLiteral("b")}, StringMatchMode::NotEqual);
    EXPECT_TRUE(notEqual.matches(QStringLiteral("a"))); // at least one string differs
}

TEST(SearchValueTest, TextFormReadsAsStored)
{
    struct Case
    {
        const char* text;
        const char* writtenBack;
    };
    const Case cases[] = {
        {"r@/(i , i)", "r@/(i , i)"},
        {"r@/[i , i]", "r@/[i , i]"},
        {"r@/[int:2,int:4]", "r@/[int:2 , int:4]"},
        {"r@/[int:2 , int:4 , int:6]", "r@/(i , i)"},
        // Bounds are read trimmed: the blank before "i)" does not make a set bound.
        {"r@/(int:3, i)", "r@/(int:3 , i)"},
        {"c@c:z/sky", "c@c:q/sky"},
        {"c@c/sky", "c@c:q/"},
        {"c@C:s/Sky", "c@C:s/Sky"},
        {"b@e/y", "b@e/Y"},
        {"b@i/N", "b@i/N"},
        {"b@i", "b@i/Y"},
        {"d@!/3\t1", "d@!/1\t3"},
        // Unreadable elements are skipped, never read as 0 or as an empty path.
        {"d@_/x\t2\t", "d@_/2"},
        {"a@int:1\tbogus\tQSize:1x2", "a@int:1"},
        {"v@a/kywd:||a\tnot a path\tkywd:||a", "v@a/kywd:||a|"},
        {"s@", "s@_/:"},
        {"q@/sky", "u@"},
        // Empty payloads are empty lists, not one empty (or zero) element.
        {"d@_/", "d@_/"},
        {"e@c:q/", "e@c:q/"},
        {"v@y/", "v@y/"},
        {"f@n:e/", "f@n:e/"},
        {"a@", "a@"},
        {"f@y:z/a\tb", "f@y:q/a\tb"},
        {"x@/Two words", "x@/Two words"},
        {"x@no slash", "x@/"},
        {"s@_/VirtualPath:kywd:||a|", "s@_/:"},
        {"s@_/MediaItemsQuery:x", "s@_/:"},
        {"s@_/double:nan", "s@_/:"},
        {"s@!/bool:yes", "s@!/bool:true"},
    };
    for (const Case& c : cases) {
        const SearchValue v = SearchValue::fromString(QString::fromUtf8(c.text));
        EXPECT_EQ(v.toString(), QString::fromUtf8(c.writtenBack)) << c.text;
        EXPECT_EQ(SearchValue::fromString(v.toString()), v) << c.text;
    }
    EXPECT_TRUE(SearchValue::fromString(QString()).isNull());
    EXPECT_TRUE(SearchValue::fromString(QStringLiteral("s")).isNull());

    const SearchValue emptySet = SearchValue::fromString(QStringLiteral("d@_/"));
    EXPECT_TRUE(emptySet.as<SVDIntSet>()->values.isEmpty());
    EXPECT_FALSE(emptySet.matches(0)); // an empty set matches no pick flag
    const SearchValue openLower = SearchValue::fromString(QStringLiteral("r@/[i , int:3)"));
    EXPECT_FALSE(openLower.as<SVDRange>()->hasMin);
    EXPECT_TRUE(openLower.as<SVDRange>()->includeMin);
}

TEST(SearchValueTest, TypedValuesAreWhitelisted)
{
    EXPECT_EQ(valueFromText(QStringLiteral("int:3")), QVariant(3));
    EXPECT_EQ(valueFromText(QStringLiteral("QTime:07:24:42")).toTime(), QTime(7, 24, 42));
    EXPECT_EQ(valueFromText(QStringLiteral("QString:a:b")), QVariant(QStringLiteral("a:b")));
    EXPECT_EQ(valueFromText(QStringLiteral("qlonglong:-5")).userType(), QMetaType::LongLong);
    for (const char* text : {"3", "MediaItemPtr:x", "VirtualPaths:", "QSize:1x2", "float:inf", ":3", "QVariantList:"})
        EXPECT_FALSE(valueFromText(QString::fromUtf8(text)).isValid()) << text;
    EXPECT_EQ(valueToText(QVariant()), QStringLiteral(":"));
    EXPECT_EQ(valueToText(QVariant(2.8f)), QStringLiteral("float:") + QVariant(2.8f).toString());
    EXPECT_EQ(valueFromText(valueToText(QVariant(2.8f))), QVariant(2.8f));
    const float big = std::numeric_limits<float>::max();
    EXPECT_EQ(valueFromText(valueToText(QVariant(big))), QVariant(big));
}
