#include "FrameworkLib/mediaitems/MediaItemsQuery.h"
#include "FrameworkLib/mediapool/LoaderStatements.h"
#include "FrameworkLib/mediapool/MediaItemsPoolLoader.h"

#include "LoaderTestCatalogue.h"

#include <gtest/gtest.h>

#include <QLoggingCategory>

#include <algorithm>
#include <atomic>

using loadertest::editId;
using loadertest::LoaderCatalogue;
using Term = MediaItemsQuery::Term;

namespace {

constexpr qint64 kStar = qint64(MediaItemPropertyID::MPR_StarRating);
constexpr qint64 kISO = qint64(MediaItemPropertyID::MPR_ISO);

QString numbers(const QSet<QUuid>& ids)
{
    QList<int> found;
    for (const QUuid& id : ids)
        found << int(id.data1);
    std::sort(found.begin(), found.end());
    QStringList texts;
    for (int n : found)
        texts << QString::number(n);
    return texts.join(QLatin1Char(','));
}

QString numbers(const MediaList& items)
{
    QSet<QUuid> ids;
    for (const MediaItem& item : items)
        ids.insert(item.id());
    return numbers(ids);
}

SearchValue atLeast(int n)
{
    return SearchValue::range(n, {}, true, true, false, false);
}

SearchValue flag(bool value)
{
    auto d = std::make_unique<SVDBool>();
    d->value = value;
    return SearchValue(std::move(d));
}

// Counts the statements the loader runs, through its statement log.
std::atomic<int> g_statements{0};
QtMessageHandler g_previous = nullptr;
void countStatements(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (context.category && QLatin1String(context.category) == QLatin1String("strovan.catalogue.loader.statements"))
        ++g_statements;
    else if (g_previous)
        g_previous(type, context, message);
}

// Edits 1 to 10 in "/ph/a/", 11 to 19 in "/ph/a/sub/", 20 (deleted) in "/ph/B/". Star
// ratings: 1 on edit 1, 3 on edit 2, 5 on edit 3. ISO 100 on the media of 3 and 4. E-mail
// "joe@x.org" on edit 5, f/2.8 on the media of 5 and 6. Keywords: "animals" on 2 and 7,
// "a_b" on 8, "aXb|c" on 9.
class LoaderQueryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        c.folder(1, QStringLiteral("/ph/a/"));
        c.folder(2, QStringLiteral("/ph/a/sub/"));
        c.folder(3, QStringLiteral("/ph/B/"));
        c.exec(QStringLiteral("BEGIN"));
        for (int n = 1; n <= 20; ++n)
            c.item(n, n <= 10 ? 1 : n < 20 ? 2 : 3, QStringLiteral("img%1.jpg").arg(n), QString(), n == 20);
        c.exec(QStringLiteral("COMMIT"));
        c.exec(QStringLiteral("INSERT INTO AttributeValues (Id, AttribId, StrValue, IntValue, FloatValue) VALUES "
                              "(1, 5, NULL, 1, NULL), (2, 5, NULL, 3, NULL), (3, 5, NULL, 5, NULL), "
                              "(4, 18, NULL, 100, NULL), (5, 11, 'joe@x.org', NULL, NULL), "
                              "(6, 19, NULL, NULL, 2.8)"));
        c.exec(QStringLiteral("INSERT INTO EditAttribs (EditId, ValueId) VALUES ('%1', 1), ('%2', 2), ('%3', 3), "
                              "('%4', 5)")
                   .arg(editId(1).toString(), editId(2).toString(), editId(3).toString(), editId(5).toString()));
        c.exec(QStringLiteral("INSERT INTO MediaAttribs (MediaId, ValueId) VALUES (3, 4), (4, 4), (5, 6), (6, 6)"));
        c.virtualPath(1, QStringLiteral("kywd:||animals|"));
        c.virtualPath(2, QStringLiteral("kywd:||a_b|"));
        c.virtualPath(3, QStringLiteral("kywd:||aXb|"));
        c.virtualPath(4, QStringLiteral("kywd:||aXb|c|"));
        for (const auto& link : {qMakePair(2, 1), qMakePair(7, 1), qMakePair(8, 2), qMakePair(9, 4)})
            c.file(link.first, link.second);
        const std::pair<int, const char*> words[]
            = {{11, "AND then"}, {12, "either OR"}, {13, "NOT now"}, {14, "sun beach"}, {15, "sunny"}};
        for (const auto& w : words)
            c.exec(QStringLiteral("INSERT INTO EditsSearch (EditId, Path, FileName, Attributes, VirtualPaths) "
                                  "VALUES ('%1', '', '', '%2', '')")
                       .arg(editId(w.first).toString(), QLatin1String(w.second)));
        loader = c.start();
    }
    void TearDown() override
    {
        c.stop();
        if (g_previous) {
            qInstallMessageHandler(g_previous);
            g_previous = nullptr;
        }
        QLoggingCategory::setFilterRules(QString());
    }
    void startCounting()
    {
        g_statements = 0;
        QLoggingCategory::setFilterRules(QStringLiteral("strovan.catalogue.loader.statements.debug=true"));
        g_previous = qInstallMessageHandler(countStatements);
    }

    struct Load
    {
        QStringList loaded; // "path: numbers" per virtualPathLoaded
        int finished = 0;
        bool success = false;
    };
    Load load(const MediaItemsQuery& query, bool recursive = false) { return load(query.toVirtualPath(), recursive); }
    Load load(const VirtualPath& path, bool recursive = false)
    {
        Load result;
        const auto a = QObject::connect(
            loader, &MediaItemsPoolLoader::virtualPathLoaded, loader,
            [&](const VirtualPath& p, MediaList& items) { result.loaded << p.toString() + ": " + numbers(items); },
            Qt::DirectConnection);
        const auto b = QObject::connect(
            loader, &MediaItemsPoolLoader::virtualPathLoadFinished, loader,
            [&](const MediaItemsRequestPtr&, bool ok) {
                ++result.finished;
                result.success = ok;
            },
            Qt::DirectConnection);
        c.process(MediaItemsRequestPtr(new MediaItemsRequest(MediaItemsRequest::LoadVirtualPath, path, recursive, 50)));
        QObject::disconnect(a);
        QObject::disconnect(b);
        return result;
    }
    // The items of one smart collection, "failed" when the load failed.
    QString items(const MediaItemsQuery& query, bool recursive = false)
    {
        const Load result = load(query, recursive);
        EXPECT_EQ(result.finished, 1);
        if (!result.success)
            return QStringLiteral("failed");
        EXPECT_EQ(result.loaded.size(), 1);
        return result.loaded.value(0).section(QStringLiteral(": "), 1);
    }
    static MediaItemsQuery query(const MediaItemsQuery::Terms& terms, int mode)
    {
        return MediaItemsQuery(terms, mode, QStringLiteral("smart"));
    }

    struct Search
    {
        int answers = 0;
        QString found;
        bool success = false;
        int processed = 0;
    };
    Search search(const VirtualPath& path, bool recursive, const SearchCriteria& criteria, bool cancelled = false)
    {
        Search result;
        const auto a = QObject::connect(
            loader, &MediaItemsPoolLoader::searchMediaItemsFinished, loader,
            [&](const MediaItemsRequestPtr&, const QSet<QUuid>& ids, bool ok) {
                ++result.answers;
                result.found = numbers(ids);
                result.success = ok;
            },
            Qt::DirectConnection);
        const auto b = QObject::connect(
            loader, &MediaItemsPoolLoader::requestProcessed, loader,
            [&](const MediaItemsRequestPtr&, bool) { ++result.processed; }, Qt::DirectConnection);
        MediaItemsRequestPtr request(new MediaItemsRequest(MediaItemsRequest::Search, path, recursive, 50));
        request->criteria = criteria;
        request->cancelled = cancelled;
        c.process(request);
        QObject::disconnect(a);
        QObject::disconnect(b);
        return result;
    }
    static SearchCriteria text(const QString& typed, const QSet<VirtualPath>& paths = {})
    {
        SearchCriteria criteria;
        criteria.text = SearchTextParser(typed);
        criteria.virtualPaths = paths;
        return criteria;
    }

    LoaderCatalogue c;
    MediaItemsPoolLoader* loader = nullptr;
};

const VirtualPath kAnimals(QStringLiteral("kywd:||animals|"));

} // namespace

TEST_F(LoaderQueryTest, SmartCollectionLoads)
{
    const Term starAtLeast3(kStar, atLeast(3)); // edits 2, 3
    const Term iso100(kISO, SearchValue::simple(100, false)); // edits 3, 4
    const Term noCatalogueTerm(0x65786967, SearchValue::simple(1, false));
    const Term keywordFlag(qint64(MediaItemPropertyID::MPR_KeywordPaths), flag(true));
    const Term notKeywordFlag(qint64(MediaItemPropertyID::MPR_KeywordPaths), flag(false));
    const Term anyPathFlag(qint64(MediaItemPropertyID::MPR_VirtualPaths), flag(true));
    const Term notFullText(qint64(MediaItemPropertyID::MPR_AnySearchableText), SearchValue::simple(1, false));
    const Term sunWords(qint64(MediaItemPropertyID::MPR_AnySearchableText),
                        SearchValue(std::make_unique<SVDFullText>(QStringLiteral("sun"))));
    struct Case
    {
        const char* name;
        MediaItemsQuery::Terms terms;
        int mode;
        const char* expected;
    };
    const Case cases[] = {
        {"no catalogue condition", {noCatalogueTerm}, 1, ""},
        {"any of two", {starAtLeast3, iso100}, 0, "2,3,4"},
        {"all of two", {starAtLeast3, iso100}, 1, "3"},
        {"full text of another kind, all", {starAtLeast3, notFullText}, 1, ""},
        {"words", {sunWords}, 1, "14,15"},
        {"no keyword", {keywordFlag}, 1, "1,3,4,5,6,10,11,12,13,14,15,16,17,18,19"},
        {"some keyword", {notKeywordFlag}, 1, "2,7,8,9"},
        {"path flag, all", {starAtLeast3, anyPathFlag}, 1, ""},
        {"path flag, any", {starAtLeast3, anyPathFlag}, 0, "2,3"},
        {"keyword paths, any",
         {Term(qint64(MediaItemPropertyID::MPR_KeywordPaths),
               SearchValue(
                   std::make_unique<SVDVirtualPaths>(VirtualPaths(VirtualPathSet{kAnimals}), SetMatchMode::Any)))},
         1,
         "2,7"},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        EXPECT_EQ(items(query(t.terms, t.mode)), QLatin1String(t.expected));
        // Recursion changes the activity text only.
        EXPECT_EQ(items(query(t.terms, t.mode), true), QLatin1String(t.expected));
    }

    // A query without conditions finishes, successfully, with nothing loaded.
    const Load empty = load(query({}, 1));
    EXPECT_TRUE(empty.loaded.isEmpty());
    EXPECT_EQ(empty.finished, 1);
    EXPECT_TRUE(empty.success);
}

TEST_F(LoaderQueryTest, NoneOfTakesEverythingElse)
{
    // A stored query's mode letter reads back as any or all; "none of" reaches the loader
    // only from queries built in memory.
    MediaItemsPoolLoader::SearchOutcome found;
    c.onThread([&] {
        found = loader->searchQueryConditions(*c.thread(),
                                              {{MediaItemPropertyID::MPR_StarRating, atLeast(3)},
                                               {MediaItemPropertyID::MPR_ISO, SearchValue::simple(100, false)}},
                                              2);
    });
    ASSERT_TRUE(found.ok);
    EXPECT_EQ(numbers(found.ids), QStringLiteral("1,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19"));
}

TEST_F(LoaderQueryTest, AllModeStopsAtTheFirstEmptySet)
{
    const SearchValue nowhere(std::make_unique<SVDPaths>(QStringList{QStringLiteral("/nowhere/")}, SetMatchMode::All,
                                                         StringMatchMode::StartsWith));
    startCounting();
    EXPECT_EQ(items(query({Term(kStar, atLeast(3)), Term(qint64(MediaItemPropertyID::MPR_Path), nowhere)}, 1)),
              QString());
    // The folder statement only: the attribute statements never ran.
    EXPECT_EQ(g_statements.load(), 1);
}

TEST_F(LoaderQueryTest, AFailedConditionFailsTheLoad)
{
    c.onThread([&] { EXPECT_TRUE(c.execOnThread(QStringLiteral("DROP TABLE EditAttribs"))); });
    for (int mode : {0, 1}) {
        const Load result = load(query({Term(kStar, atLeast(3)), Term(kISO, SearchValue::simple(100, false))}, mode));
        EXPECT_TRUE(result.loaded.isEmpty()) << mode;
        EXPECT_EQ(result.finished, 1);
        EXPECT_FALSE(result.success) << mode;
    }
}

TEST(LoaderBatches, NineHundredIdsAtATimeUntilOneFails)
{
    QList<QUuid> ids;
    for (int n = 0; n < 1801; ++n)
        ids << QUuid(uint(n), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    QList<int> sizes;
    EXPECT_TRUE(loadInBatches(ids, [&](const QList<QVariant>& batch) {
        sizes << batch.size();
        return true;
    }));
    EXPECT_EQ(sizes, (QList<int>{900, 900, 1}));
    EXPECT_EQ(sizes.size(), 3);

    sizes.clear();
    EXPECT_FALSE(loadInBatches(ids, [&](const QList<QVariant>& batch) {
        sizes << batch.size();
        return sizes.size() < 2;
    }));
    EXPECT_EQ(sizes, (QList<int>{900, 900}));
    EXPECT_TRUE(loadInBatches({}, [](const QList<QVariant>&) { return false; }));
}

TEST_F(LoaderQueryTest, SearchScopes)
{
    const VirtualPath ph(FolderString(QStringLiteral("/ph/")));
    const VirtualPath a(FolderString(QStringLiteral("/ph/a/")));
    const VirtualPath smart = query({Term(kStar, atLeast(3))}, 1).toVirtualPath();
    struct Case
    {
        const char* name;
        VirtualPath path;
        bool recursive;
        SearchCriteria criteria;
        const char* expected;
    };
    const Case cases[] = {
        {"empty text: the whole folder", a, false, text(QString()), "1,2,3,4,5,6,7,8,9,10"},
        {"folder without recursion", ph, false, text(QStringLiteral("sun")), ""},
        {"folder with recursion", ph, true, text(QStringLiteral("sun")), "14,15"},
        {"exact word", ph, true, text(QStringLiteral("\"sun\"")), "14"},
        {"query path: whole catalogue", smart, false, text(QStringLiteral("sunny")), "15"},
        {"fragment narrows the folders", smart, false, text(QStringLiteral("ph/A/sub sun")), "14,15"},
        {"fragment matching no folder", smart, false, text(QStringLiteral("ph/b/sub sun")), ""},
        {"e-mail", smart, false, text(QStringLiteral("joe@x.org")), "5"},
        {"f-stop and e-mail", smart, false, text(QStringLiteral("f/2.8 joe@x.org")), "5"},
        {"keyword scope", kAnimals, false, text(QStringLiteral("")), "2,7"},
        {"keyword with an underscore, recursive", VirtualPath(QStringLiteral("kywd:||a_b|")), true, text(QString()),
         "8"},
        {"virtual paths only, null text", a, false, text(QString(), {kAnimals}), "2,7"},
        {"AND", smart, false, text(QStringLiteral("and")), "11"},
        {"OR", smart, false, text(QStringLiteral("OR")), "12"},
        {"NOT", smart, false, text(QStringLiteral("not")), "13"},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        const Search result = search(t.path, t.recursive, t.criteria);
        EXPECT_EQ(result.answers, 1);
        EXPECT_TRUE(result.success);
        EXPECT_EQ(result.found, QLatin1String(t.expected));
        EXPECT_EQ(result.processed, 1);
    }
}

TEST_F(LoaderQueryTest, SearchAnswersAndStops)
{
    // A cancelled request is processed and never answered.
    const Search cancelled = search(kAnimals, false, text(QStringLiteral("sun")), true);
    EXPECT_EQ(cancelled.answers, 0);
    EXPECT_EQ(cancelled.processed, 1);

    // The words find nothing: the attribute statements never run.
    startCounting();
    const Search none = search(query({}, 1).toVirtualPath(), false, text(QStringLiteral("zebra joe@x.org")));
    EXPECT_EQ(none.found, QString());
    EXPECT_EQ(g_statements.load(), 1);

    // A failed statement answers false, never an empty success.
    c.onThread([&] { EXPECT_TRUE(c.execOnThread(QStringLiteral("DROP TABLE EditAttribs"))); });
    const Search failed = search(query({}, 1).toVirtualPath(), false, text(QStringLiteral("joe@x.org")));
    EXPECT_EQ(failed.answers, 1);
    EXPECT_FALSE(failed.success);
}
