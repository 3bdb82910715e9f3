#include "FrameworkLib/mediapool/LoaderStatements.h"
#include "FrameworkLib/mediapool/MediaItemsPoolLoader.h"

#include "LoaderTestCatalogue.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include <algorithm>
#include <functional>

using loadertest::editId;
using loadertest::LoaderCatalogue;
using Conditions = MediaItemsPoolLoader::PropertyConditions;
using Outcome = MediaItemsPoolLoader::SearchOutcome;

namespace {

constexpr quint32 kStar = quint32(MediaItemPropertyID::MPR_StarRating);
constexpr quint32 kTitle = quint32(MediaItemPropertyID::MPR_Title);

// The fixture numbers of the edits found, sorted; "failed" when the search failed.
QString numbers(const Outcome& outcome)
{
    if (!outcome.ok)
        return QStringLiteral("failed");
    QList<int> found;
    for (const QUuid& id : outcome.ids)
        found << int(id.data1);
    std::sort(found.begin(), found.end());
    QStringList texts;
    for (int n : found)
        texts << QString::number(n);
    return texts.join(QLatin1Char(','));
}

SearchValue text(const QString& t, int mode)
{
    auto d = std::make_unique<SVDString>();
    d->text = t;
    d->mode = StringMatchMode(mode);
    return SearchValue(std::move(d));
}

SearchValue strings(const QStringList& list, int mode)
{
    auto d = std::make_unique<SVDStringSet>();
    d->strings = list;
    d->mode = StringMatchMode(mode);
    return SearchValue(std::move(d));
}

SearchValue simple(const QVariant& value, bool negated = false)
{
    return SearchValue::simple(value, negated);
}

SearchValue range(const QVariant& min, bool includeMin, const QVariant& max, bool includeMax)
{
    return SearchValue::range(min, max, min.isValid(), includeMin, max.isValid(), includeMax);
}

QDateTime utc(int day, int hour = 10)
{
    return QDateTime(QDate(2024, 5, day), QTime(hour, 0), Qt::UTC);
}

// Twenty edits in "/ph/a/" (1 to 10) and "/ph/B/" (11 to 20, 20 deleted), edit 21 a
// virtual copy of edit 1; attribute values linked to the media records, keywords and a
// collection in the second file.
class LoaderSearchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        c.folder(1, QStringLiteral("/ph/a/"));
        c.folder(2, QStringLiteral("/ph/B/"));
        for (int n = 1; n <= 20; ++n)
            c.item(n, n <= 10 ? 1 : 2, n == 3 ? QStringLiteral("aimg3.jpg") : QStringLiteral("img%1.jpg").arg(n),
                   QString(), n == 20);
        c.item(21, 1, QStringLiteral("img1.jpg"), QStringLiteral("0/5"), false, 1);
        c.exec(QStringLiteral("UPDATE MediaFiles SET FileName = 'IMG_1.jpg' WHERE Id = 1"));
        c.exec(QStringLiteral("UPDATE Edits SET Master = '%1' WHERE Id = '%2'")
                   .arg(editId(1).toString(), editId(21).toString()));
        c.exec(QStringLiteral("UPDATE Media SET CaptureTime = printf('2024-05-%02dT10:00:00.000Z', Id)"));
        c.exec(QStringLiteral("UPDATE Edits SET EditedCaptureTime = '2024-05-10T10:00:00.000Z' WHERE Id = '%1'")
                   .arg(editId(1).toString()));
        c.exec(QStringLiteral("UPDATE Edits SET HasEdits = 1 WHERE SearchId <= 5"));
        c.exec(QStringLiteral("UPDATE Edits SET Width = 90 WHERE SearchId = 6"));
        c.exec(QStringLiteral(
            "INSERT INTO AttributeValues (Id, AttribId, StrValue, IntValue, FloatValue) VALUES "
            "(1, 5, NULL, 1, NULL), (2, 5, NULL, 3, NULL), (3, 5, NULL, 5, NULL), "
            "(10, 2, 'Lake view', NULL, NULL), (11, 2, 'lake', NULL, NULL), (12, 2, '100% pure', NULL, NULL), "
            "(13, 2, '1000 islands', NULL, NULL), (14, 2, 'a_b', NULL, NULL), (15, 2, 'aXb', NULL, NULL), "
            "(20, 19, NULL, NULL, 2.8), (21, 19, NULL, NULL, 4.0), (30, 18, NULL, 100, NULL), "
            "(31, 18, NULL, 200, NULL)"));
        c.exec(QStringLiteral("INSERT INTO MediaAttribs (MediaId, ValueId) VALUES (1, 1), (2, 2), (3, 3), (4, 2), "
                              "(5, 2), (1, 10), (2, 11), (3, 12), (4, 13), (5, 14), (6, 15), (2, 20), (3, 21), "
                              "(2, 30), (4, 30), (5, 31)"));
        c.virtualPath(1, QStringLiteral("kywd:||animals|"));
        c.virtualPath(2, QStringLiteral("kywd:||animals|lion|"));
        c.virtualPath(3, QStringLiteral("kywd:||animalsX|"));
        c.virtualPath(4, QStringLiteral("kywd:||Mum's|"));
        c.virtualPath(5, QStringLiteral("coll:||Trips|"));
        for (const auto& link :
             {qMakePair(2, 1), qMakePair(2, 5), qMakePair(7, 2), qMakePair(8, 3), qMakePair(9, 4), qMakePair(4, 5)})
            c.file(link.first, link.second);
        loader = c.start();
    }

    // Runs a search on the loading thread.
    Outcome run(const std::function<Outcome(DBThread&)>& search)
    {
        Outcome outcome;
        c.onThread([&] { outcome = search(*c.thread()); });
        return outcome;
    }
    Outcome attributes(const Conditions& conditions, bool matchAll,
                       const LoaderSql::BoundStatement& statement = {LoaderSql::mediaAttributeEditsSql[0], {}})
    {
        LoaderSql::BoundStatement s = statement;
        if (!matchAll && statement.text == LoaderSql::mediaAttributeEditsSql[0])
            s.text = LoaderSql::mediaAttributeEditsSql[1];
        return run([&](DBThread& t) { return loader->searchAttributes(t, s, conditions, matchAll); });
    }

    LoaderCatalogue c;
    MediaItemsPoolLoader* loader = nullptr;
};

} // namespace

TEST(LoaderConditions, Texts)
{
    const LoaderSql::BoundClause star = LoaderSql::attributeCondition(0, kStar, 3, 5);
    EXPECT_EQ(star.text, QStringLiteral("(AttribId = :attrib0 AND IntValue >= :value0)"));
    ASSERT_EQ(star.bindings.size(), 2);
    EXPECT_EQ(star.bindings[0], qMakePair(QStringLiteral(":attrib0"), QVariant(qint64(5))));
    EXPECT_EQ(star.bindings[1], qMakePair(QStringLiteral(":value0"), QVariant(3)));
    EXPECT_EQ(LoaderSql::attributeCondition(1, kStar, 4, 2).text,
              QStringLiteral("(AttribId = :attrib1 AND IntValue < :value1)"));
    EXPECT_TRUE(LoaderSql::attributeCondition(0, kStar, true, 0).text.isEmpty());
    EXPECT_TRUE(LoaderSql::stringAttributeCondition(0, kTitle, QStringLiteral("x"), 6).text.isEmpty());

    const LoaderSql::BoundClause lake = LoaderSql::stringAttributeCondition(0, kTitle, QStringLiteral("lake"), 3);
    EXPECT_EQ(lake.text,
              QStringLiteral("(AttribId = :attrib0 AND foldcase(StrValue) NOT LIKE foldcase(:value0) ESCAPE '\\')"));
    EXPECT_EQ(lake.bindings[1].second.toString(), QStringLiteral("%lake%"));

    int counter = 0;
    EXPECT_EQ(
        LoaderSql::stringColumnCondition(QStringLiteral("FileName"), QStringLiteral("img"), 4, counter).bindings,
        (QList<QPair<QString, QVariant>>{qMakePair(QStringLiteral(":value0"), QVariant(QStringLiteral("img%")))}));
    const LoaderSql::BoundClause captured = LoaderSql::rangeColumnCondition(QStringLiteral("CaptureTime"), utc(2), true,
                                                                            true, utc(4), true, false, counter);
    EXPECT_EQ(captured.text, QStringLiteral("( CaptureTime >= :value1 AND CaptureTime < :value2 )"));
    EXPECT_EQ(captured.bindings[0].second, QVariant(QStringLiteral("2024-05-02T10:00:00.000Z")));
    EXPECT_EQ(LoaderSql::stringColumnCondition(QStringLiteral("FileName"), QStringLiteral("a"), 6, counter).text,
              QStringLiteral("foldcase(FileName) LIKE foldcase(:value3) ESCAPE '\\'"));
    EXPECT_TRUE(LoaderSql::rangeColumnCondition(QStringLiteral("C"), {}, false, false, {}, false, false, counter)
                    .text.isEmpty());
}

TEST_F(LoaderSearchTest, AttributeSearch)
{
    struct Case
    {
        const char* name;
        Conditions conditions;
        bool matchAll;
        const char* expected;
    };
    const float fStop = 2.8f; // as the parser gives it
    const Case cases[] = {
        {"star at least 3", {{MediaItemPropertyID::MPR_StarRating, range(3, true, {}, false)}}, true, "2,3,4,5"},
        {"star below 3", {{MediaItemPropertyID::MPR_StarRating, range({}, false, 3, false)}}, true, "1,21"},
        {"contains lake", {{MediaItemPropertyID::MPR_Title, text(QStringLiteral("lake"), 2)}}, true, "1,2,21"},
        {"no lake", {{MediaItemPropertyID::MPR_Title, text(QStringLiteral("lake"), 3)}}, true, "3,4,5,6"},
        {"literal percent", {{MediaItemPropertyID::MPR_Title, text(QStringLiteral("100%"), 2)}}, true, "3"},
        {"literal underscore", {{MediaItemPropertyID::MPR_Title, text(QStringLiteral("a_b"), 0)}}, true, "5"},
        {"plain text not equal",
         {{MediaItemPropertyID::MPR_Title, simple(QStringLiteral("lake"), true)}},
         true,
         "1,3,4,5,6,21"},
        {"one of two titles",
         {{MediaItemPropertyID::MPR_Title, strings({QStringLiteral("lake"), QStringLiteral("a_b")}, 0)}},
         true,
         "2,5"},
        {"float f-stop", {{MediaItemPropertyID::MPR_FStop, simple(fStop)}}, true, "2"},
        {"double f-stop above", {{MediaItemPropertyID::MPR_FStop, range(2.8, false, {}, false)}}, true, "3"},
        {"f-stop at most", {{MediaItemPropertyID::MPR_FStop, range({}, false, fStop, true)}}, true, "2"},
        // Single values counted and a multi-valued condition intersected.
        {"all of",
         {{MediaItemPropertyID::MPR_StarRating, simple(3)},
          {MediaItemPropertyID::MPR_ISO, simple(100)},
          {MediaItemPropertyID::MPR_Title, strings({QStringLiteral("lake"), QStringLiteral("1000 islands")}, 0)}},
         true,
         "2,4"},
        {"only multi-valued",
         {{MediaItemPropertyID::MPR_Title, strings({QStringLiteral("lake"), QStringLiteral("1000 islands")}, 0)},
          {MediaItemPropertyID::MPR_StarRating, range(1, false, {}, false)}},
         true,
         "2,4"},
        {"the same value twice",
         {{MediaItemPropertyID::MPR_ISO, simple(100)}, {MediaItemPropertyID::MPR_ISO, simple(100)}},
         true,
         "2,4"},
        {"any of",
         {{MediaItemPropertyID::MPR_ISO, simple(200)}, {MediaItemPropertyID::MPR_StarRating, simple(5)}},
         false,
         "3,5"},
        {"a value nobody has ends an all-of search",
         {{MediaItemPropertyID::MPR_ISO, simple(400)}, {MediaItemPropertyID::MPR_StarRating, simple(5)}},
         true,
         ""},
        {"left out of an any-of search",
         {{MediaItemPropertyID::MPR_ISO, simple(400)}, {MediaItemPropertyID::MPR_StarRating, simple(5)}},
         false,
         "3"},
    };
    for (const Case& k : cases)
        EXPECT_EQ(numbers(attributes(k.conditions, k.matchAll)), QString::fromUtf8(k.expected)) << k.name;
}

TEST_F(LoaderSearchTest, ConditionsWithoutSqlRunNothing)
{
    c.onThread([&] { EXPECT_TRUE(c.execOnThread(QStringLiteral("ALTER TABLE MediaAttribs RENAME TO MA2"))); });
    auto mode6 = text(QStringLiteral("x"), 6);
    SearchValue array(SearchValueType::Array);
    array.as<SVDArray>()->values << 1;
    const Conditions none = {{MediaItemPropertyID::MPR_Title, mode6},
                             {MediaItemPropertyID::MPR_StarRating, array},
                             {MediaItemPropertyID::MPR_StarRating, SearchValue(SearchValueType::Range)}};
    const Outcome outcome = attributes(none, true);
    EXPECT_TRUE(outcome.ok);
    EXPECT_TRUE(outcome.ids.isEmpty());

    const Conditions special = {{MediaItemPropertyID::MPR_IsCropped, simple(1)},
                                {MediaItemPropertyID::MPR_SearchReserved, simple(true)},
                                {MediaItemPropertyID::MPR_EditedCaptureTime, text(QStringLiteral("2024"), 2)}};
    c.onThread([&] { EXPECT_TRUE(c.execOnThread(QStringLiteral("ALTER TABLE Edits RENAME TO Edits2"))); });
    EXPECT_TRUE(run([&](DBThread& t) { return loader->searchCustomAttributes(t, special, true); }).ok);
}

// One edit carries two values and is filed under both paths of the scope: the joined
// rows repeat its values, which only a distinct count sees as two.
TEST_F(LoaderSearchTest, ScopedAllOfCountsDistinctValues)
{
    const Conditions both
        = {{MediaItemPropertyID::MPR_StarRating, simple(3)}, {MediaItemPropertyID::MPR_ISO, simple(100)}};
    EXPECT_EQ(numbers(attributes(both, true, LoaderSql::scopeStatement(2, 1, {}, {1}))), QStringLiteral("2"));
    EXPECT_EQ(numbers(attributes(both, true, LoaderSql::scopeStatement(2, 1, {}, {1, 5}))), QStringLiteral("2,4"));
    EXPECT_EQ(numbers(attributes(both, true, LoaderSql::scopeStatement(2, 0, {2}, {}))), QString());
    EXPECT_EQ(numbers(attributes(both, true, LoaderSql::scopeStatement(2, 2, {1}, {5}))), QStringLiteral("2,4"));
}

TEST_F(LoaderSearchTest, ColumnSearch)
{
    struct Case
    {
        const char* name;
        Conditions conditions;
        bool matchAll;
        const char* expected;
    };
    const Case cases[] = {
        {"starts with img",
         {{MediaItemPropertyID::MPR_FileName, text(QStringLiteral("img1"), 4)}},
         true,
         "10,11,12,13,14,15,16,17,18,19"},
        {"underscore is literal", {{MediaItemPropertyID::MPR_FileName, text(QStringLiteral("IMG_"), 4)}}, true, "1,21"},
        {"capture time range",
         {{MediaItemPropertyID::MPR_CaptureTime, range(utc(2), true, utc(4), false)}},
         true,
         "2,3"},
        {"file name never LIKE", {{MediaItemPropertyID::MPR_FileName, simple(QStringLiteral("img1%"))}}, true, ""},
        {"mode 6 as equal", {{MediaItemPropertyID::MPR_FileName, text(QStringLiteral("AIMG3.JPG"), 6)}}, true, "3"},
        {"all of across tables",
         {{MediaItemPropertyID::MPR_EditTime, SearchValue(SearchValueType::Bool)},
          {MediaItemPropertyID::MPR_CaptureTime, range(utc(1), true, utc(3), true)},
          {MediaItemPropertyID::MPR_FileName, text(QStringLiteral("img"), 4)}},
         true,
         "1,2,21"},
        {"any of",
         {{MediaItemPropertyID::MPR_FileName, text(QStringLiteral("aimg"), 4)},
          {MediaItemPropertyID::MPR_CaptureTime, simple(utc(2))}},
         false,
         "2,3"},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(
            numbers(run([&](DBThread& t) { return loader->searchColumnAttributes(t, k.conditions, k.matchAll); })),
            QString::fromUtf8(k.expected))
            << k.name;
    }
}

TEST_F(LoaderSearchTest, SpecialSearches)
{
    struct Case
    {
        const char* name;
        Conditions conditions;
        bool matchAll;
        const char* expected;
    };
    const Case cases[] = {
        // Edit 1 by its own time, edit 10 by its file's; edit 21 (the copy) has neither.
        {"edited capture time", {{MediaItemPropertyID::MPR_EditedCaptureTime, simple(utc(10))}}, true, "1,10"},
        {"edited capture time range",
         {{MediaItemPropertyID::MPR_EditedCaptureTime, range(utc(9), true, utc(11), false)}},
         true,
         "1,9,10"},
        {"no edits",
         {{MediaItemPropertyID::MPR_HasEdits, simple(false)}},
         true,
         "6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21"},
        {"copy and cropped",
         {{MediaItemPropertyID::MPR_IsVirtualCopy, simple(true)}, {MediaItemPropertyID::MPR_IsCropped, simple(true)}},
         false,
         "6,21"},
        {"copy and not cropped",
         {{MediaItemPropertyID::MPR_IsVirtualCopy, simple(true)}, {MediaItemPropertyID::MPR_IsCropped, simple(false)}},
         true,
         "21"},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(
            numbers(run([&](DBThread& t) { return loader->searchCustomAttributes(t, k.conditions, k.matchAll); })),
            QString::fromUtf8(k.expected))
            << k.name;
    }
}

TEST_F(LoaderSearchTest, VirtualPathAndFolderSearch)
{
    using M = MediaItemsPoolLoader;
    const LoaderSql::BoundStatement member{LoaderSql::virtualPathEditsSql[0], {}};
    const LoaderSql::BoundStatement notMember{LoaderSql::virtualPathEditsSql[1], {}};
    const LoaderSql::BoundStatement broken{QStringLiteral("SELECT nothing FROM nowhere"), {}};
    struct Case
    {
        const char* name;
        QStringList paths;
        LoaderSql::BoundStatement statement;
        M::MatchCollectionMode mode;
        const char* expected;
    };
    const Case cases[] = {
        {"subtree", {QStringLiteral("kywd:||animals|")}, member, M::MatchAll, "2,7"},
        {"apostrophe", {QStringLiteral("kywd:||Mum's|")}, member, M::MatchAll, "9"},
        {"every keyword", {QStringLiteral("kywd:||")}, member, M::MatchAll, "2,7,8,9"},
        {"all of", {QStringLiteral("kywd:||animals|"), QStringLiteral("coll:||Trips|")}, member, M::MatchAll, "2"},
        {"any of", {QStringLiteral("kywd:||animals|"), QStringLiteral("coll:||Trips|")}, member, M::MatchAny, "2,4,7"},
        // An absent path ends an all-of search before any membership statement runs.
        {"absent", {QStringLiteral("kywd:||animals|"), QStringLiteral("coll:||Gone|")}, broken, M::MatchAll, ""},
        {"none of",
         {QStringLiteral("kywd:||animals|"), QStringLiteral("coll:||Gone|")},
         notMember,
         M::MatchNone,
         "1,3,4,5,6,8,9,10,11,12,13,14,15,16,17,18,19,21"},
        {"none of nothing catalogued",
         {QStringLiteral("coll:||Gone|")},
         notMember,
         M::MatchNone,
         "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,21"},
    };
    for (const Case& k : cases) {
        QSet<VirtualPath> paths;
        for (const QString& p : k.paths)
            paths.insert(VirtualPath(p));
        EXPECT_EQ(numbers(run([&](DBThread& t) { return loader->searchVirtualPaths(t, k.statement, paths, k.mode); })),
                  QString::fromUtf8(k.expected))
            << k.name;
    }

    const auto folders = [](const QStringList& list, SetMatchMode set, StringMatchMode mode) {
        return qMakePair(MediaItemPropertyID::MPR_Path, SearchValue(std::make_unique<SVDPaths>(list, set, mode)));
    };
    const Conditions twoFolders = {folders({QStringLiteral("/ph/a/")}, SetMatchMode::All, StringMatchMode::Equal),
                                   folders({QStringLiteral("B")}, SetMatchMode::All, StringMatchMode::Contains)};
    EXPECT_EQ(numbers(run([&](DBThread& t) {
                  return loader->searchFolders(t, LoaderSql::folderPathEditsSql, twoFolders, false);
              })),
              QStringLiteral("1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21"));
    EXPECT_EQ(numbers(run([&](DBThread& t) {
                  return loader->searchFolders(t, LoaderSql::folderPathEditsSql, twoFolders, true);
              })),
              QString());
}

// Every family fails, rather than finding nothing or restricting nothing, when a
// statement it needs cannot run.
TEST_F(LoaderSearchTest, FailedStatementsFailTheSearch)
{
    c.onThread([&] {
        EXPECT_TRUE(c.execOnThread(QStringLiteral("PRAGMA foreign_keys = OFF")));
        for (const char* table : {"AttributeValues", "VirtualPathEdits", "RenderParams", "FolderEdits"})
            EXPECT_TRUE(c.execOnThread(QStringLiteral("DROP TABLE %1").arg(QLatin1String(table))));
    });
    const QSet<VirtualPath> keyword = {VirtualPath(QStringLiteral("kywd:||animals|"))};
    const auto folders = SearchValue(std::make_unique<SVDPaths>(QStringList{QStringLiteral("/ph/")}, SetMatchMode::All,
                                                                StringMatchMode::StartsWith));
    const std::function<Outcome(DBThread&)> searches[] = {
        [&](DBThread& t) {
            return loader->searchAttributes(t, {LoaderSql::mediaAttributeEditsSql[1], {}},
                                            {{MediaItemPropertyID::MPR_ISO, simple(100)}}, false);
        },
        [&](DBThread& t) {
            return loader->searchVirtualPaths(t, {LoaderSql::virtualPathEditsSql[0], {}}, keyword,
                                              MediaItemsPoolLoader::MatchAny);
        },
        [&](DBThread& t) {
            return loader->searchFolders(t, LoaderSql::folderPathEditsSql, {{MediaItemPropertyID::MPR_Path, folders}},
                                         false);
        },
        [&](DBThread& t) { return loader->searchAll(t, LoaderSql::scopeStatement(0, 0, {1}, {})); },
        [&](DBThread& t) {
            return loader->searchFts(t, {LoaderSql::fullTextEditsSql, {}}, QStringLiteral("\"x\""));
        },
        [&](DBThread& t) {
            return loader->searchColumnAttributes(
                t, {{MediaItemPropertyID::MPR_FileName, text(QStringLiteral("x"), 2)}}, false);
        },
        [&](DBThread& t) {
            return loader->searchCustomAttributes(t, {{MediaItemPropertyID::MPR_HasEdits, simple(true)}}, false);
        },
    };
    // The column and special statements need a table of theirs gone too.
    c.onThread([&] { EXPECT_TRUE(c.execOnThread(QStringLiteral("ALTER TABLE Edits RENAME TO Edits2"))); });
    int i = 0;
    for (const auto& search : searches)
        EXPECT_EQ(numbers(run(search)), QStringLiteral("failed")) << "search " << i++;

    MediaList items;
    bool loaded = true;
    c.onThread([&] { loaded = loadMisById(c.thread(), c.ids(), {editId(1).toString()}, items); });
    EXPECT_FALSE(loaded);
}

TEST_F(LoaderSearchTest, ItemsByEditId)
{
    // Names sort naturally without regard to case: img9 (lower) before IMG10 (capital).
    c.exec(QStringLiteral("UPDATE MediaFiles SET FileName = 'IMG10.jpg' WHERE Id = 10"));
    c.exec(QStringLiteral("UPDATE MediaFiles SET FileName = 'img1.jpg' WHERE Id = 1"));
    MediaList items;
    bool ok = false;
    QList<QVariant> batch;
    for (int n : {21, 12, 10, 9, 1, 20})
        batch << editId(n).toString();
    c.onThread([&] { ok = loadMisById(c.thread(), c.ids(), batch, items); });
    ASSERT_TRUE(ok);
    QStringList order;
    for (const MediaItem& item : items)
        order << QString::number(item.id().data1);
    // Folder "/ph/a/" before "/ph/B/"; the master before its copy; the deleted edit left out.
    EXPECT_EQ(order,
              (QStringList{QStringLiteral("1"), QStringLiteral("21"), QStringLiteral("9"), QStringLiteral("10"),
                           QStringLiteral("12")}));

    // The provider now holds them: those come from memory, the others are missing.
    QList<QUuid> missing;
    const MediaList held = itemsFromIdProvider(c.ids(), {editId(12), editId(1), editId(3)}, missing, true);
    ASSERT_EQ(held.size(), 2);
    EXPECT_EQ(held[0].id(), editId(1));
    EXPECT_EQ(missing, QList<QUuid>{editId(3)});

    // A second batch of one id merges into the sorted list.
    c.onThread([&] { ok = loadMisById(c.thread(), c.ids(), {editId(3).toString()}, items); });
    ASSERT_TRUE(ok);
    EXPECT_EQ(items.size(), 6);
    EXPECT_EQ(items[0].id(), editId(3)); // "aimg3.jpg"
    EXPECT_EQ(items[2].id(), editId(21));
}

TEST_F(LoaderSearchTest, FullTextSearch)
{
    for (int n : {2, 12})
        c.exec(QStringLiteral("INSERT INTO EditsSearch (EditId, Path, FileName, Attributes, VirtualPaths) VALUES "
                              "('%1', '/ph/', 'img%2.jpg', '', '')")
                   .arg(editId(n).toString())
                   .arg(n));
    const auto fts = [&](const LoaderSql::BoundStatement& statement, const QString& match) {
        return numbers(run([&](DBThread& t) { return loader->searchFts(t, statement, match); }));
    };
    EXPECT_EQ(fts({LoaderSql::fullTextEditsSql, {}}, QStringLiteral("\"img\"*")), QStringLiteral("2,12"));
    EXPECT_EQ(fts(LoaderSql::scopeStatement(1, 0, {2}, {}), QStringLiteral("\"img\"*")), QStringLiteral("12"));
    EXPECT_EQ(fts({LoaderSql::fullTextEditsSql, {}}, QStringLiteral("\"nothing\"")), QString());
    // A match text SQLite refuses fails the search instead of finding nothing.
    EXPECT_EQ(fts({LoaderSql::fullTextEditsSql, {}}, QStringLiteral("\"open")), QStringLiteral("failed"));
}

namespace {

// One item per row: its title, file name and folder. Letters outside ASCII in both
// cases, and the characters LIKE or SQL quoting treat specially.
struct AgreementItem
{
    const char* title;
    const char* fileName;
    const char* folder;
    const char* keyword; // one virtual path, or none
};

const AgreementItem kAgreementItems[] = {
    {"éLAN vital", "ÉTÉ.jpg", "/ph/Été/", "kywd:||Été|"},
    {"Élan", "été.jpg", "/ph/été/", "kywd:||été|"},
    {"Äpfel", "Äpfel.JPG", "/ph/a/", "kywd:||Trips|"},
    {"100% pure", "100%.jpg", "/ph/100%/", "kywd:||trips|Rome|"},
    {"a_b", "a_b.jpg", "/ph/a_b/", "coll:||Trips|"},
    {"aXb", "aXb.jpg", "/ph/aXb/", "kywd:||a_b|"},
    {"it's \"quoted\"", "it's.jpg", "/ph/q\"'/", "kywd:||aXb|"},
    {"back\\slash", "back\\slash.jpg", "/ph/back\\slash/", "kywd:||a*[b]?|"},
    // Both sigmas fold to one letter, where lower-casing keeps the final one apart.
    {"ΣΊΣΥΦΟΣ", "ΣΊΣΥΦΟΣ.jpg", "/ph/ΣΊΣΥΦΟΣ/", nullptr},
};

// The same small catalogue searched in memory, by SearchValue::matches over each item's
// values, and through the loader's statements: both must find the given items.
class LoaderAgreementTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        int n = 0;
        for (const AgreementItem& item : kAgreementItems) {
            ++n;
            c.folder(n, QString::fromUtf8(item.folder));
            c.item(n, n, QStringLiteral("x.jpg"));
            const auto bind = [&](const QVariant& text) {
                return [text, n](QSqlQuery& q) {
                    q.addBindValue(text);
                    q.addBindValue(n);
                };
            };
            const QVariant title(QString::fromUtf8(item.title));
            EXPECT_TRUE(c.rows(QStringLiteral("UPDATE MediaFiles SET FileName = ? WHERE Id = ?"),
                               bind(QString::fromUtf8(item.fileName)))
                            .isEmpty());
            EXPECT_TRUE(c.rows(QStringLiteral("INSERT INTO AttributeValues (AttribId, StrValue, Id) VALUES (2, ?, ?)"),
                               bind(title))
                            .isEmpty());
            c.exec(QStringLiteral("INSERT INTO MediaAttribs (MediaId, ValueId) VALUES (%1, %1)").arg(n));
            if (item.keyword) {
                c.virtualPath(n, QString::fromUtf8(item.keyword));
                c.file(n, n);
            }
        }
        loader = c.start();
    }

    QString inMemory(const SearchValue& value, const char* AgreementItem::*field) const
    {
        QStringList found;
        int n = 0;
        for (const AgreementItem& item : kAgreementItems) {
            ++n;
            if (value.matches(QVariant(QString::fromUtf8(item.*field))))
                found << QString::number(n);
        }
        return found.join(QLatin1Char(','));
    }

    // The items whose virtual paths the value matches.
    QString inMemoryPaths(const SearchValue& value) const
    {
        QStringList found;
        int n = 0;
        for (const AgreementItem& item : kAgreementItems) {
            ++n;
            VirtualPaths paths;
            if (item.keyword)
                paths.insert(VirtualPath(QString::fromUtf8(item.keyword)));
            if (value.matches(QVariant::fromValue(paths)))
                found << QString::number(n);
        }
        return found.join(QLatin1Char(','));
    }

    Outcome run(const std::function<Outcome(DBThread&)>& search)
    {
        Outcome outcome;
        c.onThread([&] { outcome = search(*c.thread()); });
        return outcome;
    }

    LoaderCatalogue c;
    MediaItemsPoolLoader* loader = nullptr;
};

} // namespace

TEST_F(LoaderAgreementTest, TextConditionsMatchAsInMemory)
{
    using S = StringMatchMode;
    struct Case
    {
        const char* text;
        S mode;
        const char* titles;
        const char* fileNames;
        Qt::CaseSensitivity cs = Qt::CaseInsensitive;
    };
    const Qt::CaseSensitivity exact = Qt::CaseSensitive;
    const Case cases[] = {
        {"élan", S::Contains, "1,2", ""},
        {"ÉLAN", S::StartsWith, "1,2", ""},
        {"été.JPG", S::Equal, "", "1,2"},
        {"äPFEL", S::Equal, "3", ""},
        {"äpfel", S::NotEqual, "1,2,4,5,6,7,8,9", "1,2,3,4,5,6,7,8,9"},
        {"ÉLAN", S::NotContains, "3,4,5,6,7,8,9", "1,2,3,4,5,6,7,8,9"},
        {"σίσυφος", S::Equal, "9", ""},
        {"ς.JPG", S::EndsWith, "", "9"},
        {"%", S::Contains, "4", "4"},
        {"_", S::Contains, "5", "5"},
        {"a_b", S::Equal, "5", ""},
        {"'", S::Contains, "7", "7"},
        {"\"", S::Contains, "7", ""},
        {"\\", S::Contains, "8", "8"},
        {"SLASH", S::EndsWith, "8", ""},
        // Letter case kept, ASCII or not; the characters of a case-kept pattern match themselves.
        {"Élan", S::Equal, "2", "", exact},
        {"LAN", S::Contains, "1", "", exact},
        {"jpg", S::EndsWith, "", "1,2,4,5,6,7,8,9", exact},
        {"AXB", S::NotEqual, "1,2,3,4,5,6,7,8,9", "1,2,3,4,5,6,7,8,9", exact},
        {"A", S::NotContains, "2,3,4,5,6,7,8,9", "1,2,3,4,5,6,7,8,9", exact},
        {"ΣΊΣΥΦΟΣ", S::Equal, "9", "", exact},
        {"σίσυφος", S::StartsWith, "", "", exact},
        {"?", S::Contains, "", "", exact},
        {"[a]", S::Contains, "", "", exact},
        {"%", S::Contains, "4", "4", exact},
        {"\\", S::Contains, "8", "8", exact},
    };
    for (const Case& k : cases) {
        auto d = std::make_unique<SVDString>();
        d->text = QString::fromUtf8(k.text);
        d->mode = k.mode;
        d->caseSensitivity = k.cs;
        const SearchValue value(std::move(d));
        const QString name = QString::fromUtf8(k.text) + QLatin1Char(' ') + QString::number(int(k.mode))
            + (k.cs == exact ? QStringLiteral(" exact") : QString());

        EXPECT_EQ(inMemory(value, &AgreementItem::title), QString::fromUtf8(k.titles)) << name.toStdString();
        const Conditions title = {{MediaItemPropertyID::MPR_Title, value}};
        const LoaderSql::BoundStatement statement{LoaderSql::mediaAttributeEditsSql[0], {}};
        EXPECT_EQ(numbers(run([&](DBThread& t) { return loader->searchAttributes(t, statement, title, true); })),
                  QString::fromUtf8(k.titles))
            << name.toStdString();

        EXPECT_EQ(inMemory(value, &AgreementItem::fileName), QString::fromUtf8(k.fileNames)) << name.toStdString();
        const Conditions fileName = {{MediaItemPropertyID::MPR_FileName, value}};
        EXPECT_EQ(numbers(run([&](DBThread& t) { return loader->searchColumnAttributes(t, fileName, true); })),
                  QString::fromUtf8(k.fileNames))
            << name.toStdString();
    }
}

// Plain values and sets of texts: a plain value is the exact text, a set folds each text
// unless it keeps letter case, and one text of the set in relation is enough, in the
// negative modes too.
TEST_F(LoaderAgreementTest, PlainValuesAndTextSets)
{
    struct Case
    {
        const char* name;
        SearchValue value;
        const char* titles;
    };
    const auto set
        = [](const char* a, const char* b, StringMatchMode mode, Qt::CaseSensitivity cs = Qt::CaseInsensitive) {
              auto d = std::make_unique<SVDStringSet>();
              d->strings = QStringList{QString::fromUtf8(a), QString::fromUtf8(b)};
              d->mode = mode;
              d->caseSensitivity = cs;
              return SearchValue(std::move(d));
          };
    const Case cases[] = {
        {"exact text", SearchValue::simple(QStringLiteral("Élan")), "2"},
        {"other case", SearchValue::simple(QStringLiteral("élan VITAL")), ""},
        {"set", set("ÄPFEL", "ÉLAN VITAL", StringMatchMode::Equal), "1,3"},
        {"set keeping case", set("Élan", "äpfel", StringMatchMode::Equal, Qt::CaseSensitive), "2"},
        {"not one of two", set("Élan", "Äpfel", StringMatchMode::NotEqual), "1,2,3,4,5,6,7,8,9"},
        {"lacking one of two", set("e", "%", StringMatchMode::NotContains), "1,2,3,5,6,7,8,9"},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(inMemory(k.value, &AgreementItem::title), QString::fromUtf8(k.titles)) << k.name;
        const Conditions title = {{MediaItemPropertyID::MPR_Title, k.value}};
        const LoaderSql::BoundStatement statement{LoaderSql::mediaAttributeEditsSql[0], {}};
        EXPECT_EQ(numbers(run([&](DBThread& t) { return loader->searchAttributes(t, statement, title, true); })),
                  QString::fromUtf8(k.titles))
            << k.name;
    }
}

TEST_F(LoaderAgreementTest, FolderTextsMatchAsInMemory)
{
    using S = StringMatchMode;
    struct Case
    {
        const char* path;
        S mode;
        const char* expected;
    };
    const Case cases[] = {
        {"/ph/Été/", S::Equal, "1"}, // folders are exact
        {"ÉTÉ", S::Contains, "1,2"},   {"/PH/ét", S::StartsWith, "1,2"}, {"été", S::EndsWith, "1,2"},
        {"σίσυφος", S::EndsWith, "9"}, {"%", S::Contains, "4"},          {"_", S::Contains, "5"},
        {"'", S::Contains, "7"},       {"\\", S::Contains, "8"},         {"é", S::NotContains, "3,4,5,6,7,8,9"},
    };
    for (const Case& k : cases) {
        const SearchValue value(
            std::make_unique<SVDPaths>(QStringList{QString::fromUtf8(k.path)}, SetMatchMode::All, k.mode));
        EXPECT_EQ(inMemory(value, &AgreementItem::folder), QString::fromUtf8(k.expected)) << k.path;
        const Conditions folder = {{MediaItemPropertyID::MPR_Path, value}};
        EXPECT_EQ(numbers(run([&](DBThread& t) {
                      return loader->searchFolders(t, LoaderSql::folderPathEditsSql, folder, true);
                  })),
                  QString::fromUtf8(k.expected))
            << k.path;
    }
}

// Keyword and collection criteria: the path itself or one below it, letter case kept.
TEST_F(LoaderAgreementTest, VirtualPathsMatchAsInMemory)
{
    using M = MediaItemsPoolLoader;
    struct Case
    {
        QStringList paths;
        SetMatchMode mode;
        const char* expected;
    };
    const Case cases[] = {
        {{QStringLiteral("kywd:||trips|")}, SetMatchMode::All, "4"},
        {{QStringLiteral("kywd:||TRIPS|")}, SetMatchMode::Any, ""},
        {{QStringLiteral("kywd:||Trips|"), QStringLiteral("coll:||Trips|")}, SetMatchMode::Any, "3,5"},
        {{QStringLiteral("kywd:||Été|")}, SetMatchMode::All, "1"},
        {{QStringLiteral("kywd:||a_b|")}, SetMatchMode::All, "6"},
        {{QStringLiteral("kywd:||a*[b]?|")}, SetMatchMode::All, "8"},
        {{QStringLiteral("kywd:||trips|")}, SetMatchMode::None, "1,2,3,5,6,7,8,9"},
    };
    for (const Case& k : cases) {
        VirtualPathSet paths;
        for (const QString& p : k.paths)
            paths.insert(VirtualPath(p));
        const SearchValue value(std::make_unique<SVDVirtualPaths>(VirtualPaths(paths), k.mode));
        const std::string name = k.paths.join(QLatin1Char(' ')).toStdString() + " " + std::to_string(int(k.mode));
        EXPECT_EQ(inMemoryPaths(value), QString::fromUtf8(k.expected)) << name;
        const LoaderSql::BoundStatement statement{LoaderSql::virtualPathEditsSql[k.mode == SetMatchMode::None ? 1 : 0],
                                                  {}};
        EXPECT_EQ(numbers(run([&](DBThread& t) {
                      return loader->searchVirtualPaths(t, statement, paths, M::MatchCollectionMode(int(k.mode)));
                  })),
                  QString::fromUtf8(k.expected))
            << name;
    }
}
