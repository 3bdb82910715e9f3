#include "FrameworkLib/db/DBOpsUncommitedCache.h"

#include "FrameworkLib/db/DBOp.h"
#include "FrameworkLib/db/DBOpsUncommitedCachePrivate.h"
#include "FrameworkLib/mediaitems/ImageMediaItem.h"
#include "FrameworkLib/mediaitems/MediaItemsQuery.h"
#include "FrameworkLib/mediaitems/SearchValue.h"

#include <QCoreApplication>
#include <QSet>
#include <QSignalSpy>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <functional>

namespace {

using P = MediaItemPropertyID;

// A matcher driven by a predicate, standing in for the search subsystem's values.
class FakeMatcher : public SearchValueData
{
public:
    explicit FakeMatcher(std::function<bool(const QVariant&)> accept) : accept_(std::move(accept)) {}
    bool isEmpty() const override { return false; }
    bool matches(const QVariant& candidate) const override { return accept_(candidate); }
    std::unique_ptr<SearchValueData> clone() const override
    {
        return std::unique_ptr<SearchValueData>(new FakeMatcher(*this));
    }

private:
    FakeMatcher(const FakeMatcher&) = default;
    std::function<bool(const QVariant&)> accept_;
};

SearchCondition equals(P id, const QVariant& wanted)
{
    return SearchCondition(id, std::make_shared<FakeMatcher>([wanted](const QVariant& v) { return v == wanted; }));
}

MediaItem image(const QString& folder, const QString& name = QStringLiteral("a.jpg"), const QString& make = QString())
{
    ImageMediaItem item(QUuid::createUuid(), folder, name);
    if (!make.isEmpty())
        item.setProperty(P::MPR_CameraMake, make);
    return item;
}

UniPath folderScope(const QString& folder, bool recursive)
{
    return UniPath(VirtualPath(FolderString(folder)), recursive);
}

QSet<QUuid> idsOf(const MediaList& items)
{
    QSet<QUuid> ids;
    for (const MediaItem& item : items)
        ids.insert(item.id());
    return ids;
}

MediaList argItems(const QList<QVariant>& args)
{
    return args.at(1).value<MediaList>();
}

void deletePosted()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// ---- filters ----

bool searchTakes(const ParsedSearch& search, const MediaItem& item, const UniPath& scope = UniPath())
{
    DBOpsUncommitedCacheSearchFilter filter(scope, search, QUuid::createUuid());
    return filter.takes(item);
}

TEST(DBOpsUncommitedCacheFilterTest, TextScopeAndConditionCases)
{
    const MediaItem canon = image(QStringLiteral("/p/a/"), QStringLiteral("red car.jpg"), QStringLiteral("Canon"));
    const MediaItem reversed = image(QStringLiteral("/p/a/"), QStringLiteral("car red.jpg"));
    const MediaItem cafe = image(QStringLiteral("/p/a/"), QStringLiteral("x.jpg"), QStringLiteral("Café"));
    const MediaItem upper = image(QStringLiteral("/p/A/x/"));
    const MediaItem below = image(QStringLiteral("/p/a/x/"));

    struct Case
    {
        const char* name;
        ParsedSearch search;
        UniPath scope;
        MediaItem item;
        bool in;
    };
    auto words = [](QStringList w, QStringList p = {}) {
        ParsedSearch s;
        s.words = w;
        s.phrases = p;
        return s;
    };
    ParsedSearch reserved;
    reserved.conditions.append(
        SearchCondition(P::MPR_SearchReserved, std::make_shared<FakeMatcher>([](const QVariant&) { return true; })));
    ParsedSearch missing;
    missing.conditions.append(equals(P::MPR_ContactEMail, QStringLiteral("a@b.c")));
    ParsedSearch noMatcher;
    noMatcher.conditions.append(SearchCondition(P::MPR_CameraMake, nullptr));

    const QList<Case> cases = {
        {"empty search takes all", ParsedSearch(), UniPath(), canon, true},
        {"word inside a token", words({"can"}), UniPath(), canon, true},
        {"word in no token", words({"nikon"}), UniPath(), canon, false},
        {"phrase as a run", words({}, {"red car"}), UniPath(), canon, true},
        {"phrase not as a run", words({}, {"red car"}), UniPath(), reversed, false},
        {"blank, # and * phrases ignored", words({}, {"  ", "#", "* #"}), UniPath(), reversed, true},
        {"diacritics fold", words({"cafe"}), UniPath(), cafe, true},
        {"diacritics fold in the search too", words({"CAFÉ"}), UniPath(), cafe, true},
        {"reserved property never holds", reserved, UniPath(), canon, false},
        {"missing value sends out", missing, UniPath(), canon, false},
        {"condition without matcher fails", noMatcher, UniPath(), canon, false},
        {"recursive scope takes below", ParsedSearch(), folderScope("/p/a/", true), below, true},
        {"recursive scope is case-exact", ParsedSearch(), folderScope("/p/a/", true), upper, false},
        {"plain scope takes the folder", ParsedSearch(), folderScope("/p/a/", false), canon, true},
        {"plain scope not below", ParsedSearch(), folderScope("/p/a/", false), below, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(searchTakes(c.search, c.item, c.scope), c.in) << c.name;
}

TEST(DBOpsUncommitedCacheFilterTest, ConditionsAndVirtualPaths)
{
    MediaItem item = image(QStringLiteral("/p/"));
    item.setProperty(P::MPR_ISO, 400);
    const VirtualPath keyword = VirtualPath::parse(QStringLiteral("kywd:||people|jane|"));
    VirtualPaths paths;
    paths.insert(keyword);
    item.setProperty(P::MPR_VirtualPaths, QVariant::fromValue(paths));

    ParsedSearch iso;
    iso.conditions.append(equals(P::MPR_ISO, 400));
    EXPECT_TRUE(searchTakes(iso, item));
    iso.conditions.append(equals(P::MPR_ISO, 800));
    EXPECT_FALSE(searchTakes(iso, item)) << "every condition must hold";

    ParsedSearch inPath;
    inPath.virtualPaths.append(keyword);
    EXPECT_TRUE(searchTakes(inPath, item));
    inPath.virtualPaths.append(VirtualPath::parse(QStringLiteral("kywd:||people|joe|")));
    EXPECT_FALSE(searchTakes(inPath, item));

    EXPECT_TRUE(searchTakes(ParsedSearch(), item, UniPath(keyword, false)));
    EXPECT_FALSE(searchTakes(ParsedSearch(), image(QStringLiteral("/p/")), UniPath(keyword, false)));
}

TEST(DBOpsUncommitedCacheFilterTest, SmartCollectionWithAnyModeAndNoTermsTakesNothing)
{
    const MediaItem item = image(QStringLiteral("/p/"));
    // A term on no item property: the query keeps its mode but gives the catalogue no condition.
    const MediaItemsQuery::Terms noCatalogueTerms{MediaItemsQuery::Term(1, SearchValue::string(QStringLiteral("x")))};
    const VirtualPath any
        = MediaItemsQuery(noCatalogueTerms, MediaItemsQuery::AnyTerm, QStringLiteral("smart")).toVirtualPath();
    DBOpsUncommitedCacheDynamicPathFilter anyFilter{UniPath(any, false)};
    EXPECT_FALSE(anyFilter.takes(item));

    const VirtualPath all
        = MediaItemsQuery(noCatalogueTerms, MediaItemsQuery::AllTerms, QStringLiteral("smart")).toVirtualPath();
    DBOpsUncommitedCacheDynamicPathFilter allFilter{UniPath(all, false)};
    EXPECT_TRUE(allFilter.takes(item));
}

TEST(DBOpsUncommitedCacheFilterTest, ListCheckReportsEachItemOnceAndCollectFlagHoldsSignals)
{
    ParsedSearch search;
    search.words = QStringList{QStringLiteral("canon")};
    DBOpsUncommitedCacheSearchFilter filter(UniPath(), search, QUuid::createUuid());
    QSignalSpy ins(&filter, &DBOpsUncommitedCacheFilter::filteredIns);
    QSignalSpy outs(&filter, &DBOpsUncommitedCacheFilter::filteredOuts);

    const MediaItem in = image(QStringLiteral("/p/"), QStringLiteral("a.jpg"), QStringLiteral("Canon"));
    const MediaItem out = image(QStringLiteral("/p/"));
    filter.filterMediaItems(MediaList{in, out, in, in});
    ASSERT_EQ(ins.count(), 1);
    ASSERT_EQ(outs.count(), 1);
    EXPECT_EQ(argItems(ins.at(0)).size(), 1);
    EXPECT_EQ(argItems(outs.at(0)).size(), 1);

    filter.collecting = true;
    filter.filterMediaItem(in);
    filter.filterMediaItem(out);
    EXPECT_EQ(ins.count(), 1);
    EXPECT_EQ(outs.count(), 1);
    EXPECT_EQ(filter.pendingIns.size(), 1);
    EXPECT_EQ(filter.pendingOuts.size(), 1);
}

TEST(DBOpsUncommitedCacheFilterTest, WithoutRepeatsKeepsLastPlace)
{
    const MediaItem a = image(QStringLiteral("/p/"));
    const MediaItem b = image(QStringLiteral("/p/"));
    const MediaList unique = DBOpsUncommitedCacheFilter::withoutRepeats(MediaList{a, b, a});
    ASSERT_EQ(unique.size(), 2);
    EXPECT_EQ(unique.at(0).id(), b.id());
    EXPECT_EQ(unique.at(1).id(), a.id());
}

// ---- cache ----

class DBOpsUncommitedCacheTest : public ::testing::Test
{
protected:
    DBOpsUncommitedCacheTest() { EXPECT_TRUE(cache.setEnabled(true)); }
    ~DBOpsUncommitedCacheTest() override { deletePosted(); }

    QList<QUuid> cachedIds() const { return cache.store()->cachedEditIds(); }

    DBOpsUncommitedCache cache{DBOpsUncommitedCache::MemoryStore};
};

TEST_F(DBOpsUncommitedCacheTest, EnableAndDisable)
{
    EXPECT_TRUE(cache.isEnabled());
    EXPECT_TRUE(cache.setEnabled(true));
    EXPECT_TRUE(cache.setEnabled(false));
    EXPECT_FALSE(cache.isEnabled());
    EXPECT_TRUE(cache.setEnabled(false));
    EXPECT_FALSE(cache.cacheMediaItemsChange(DBOpAdd, MediaList{image("/p/")}));

    DBOpsUncommitedCache none(7);
    EXPECT_FALSE(none.setEnabled(true));
    EXPECT_FALSE(none.isEnabled());
}

TEST_F(DBOpsUncommitedCacheTest, ManyItemsCountAndDiscard)
{
    MediaList items;
    QSet<QUuid> ids;
    for (int i = 0; i < 160000; ++i) {
        items.append(MediaItem(std::make_shared<MediaItem::Data>(MediaItem::ImageItemType, QUuid::createUuid(),
                                                                 QStringLiteral("/p/"), QStringLiteral("a.jpg"))));
        ids.insert(items.last().id());
    }
    ASSERT_TRUE(cache.cacheMediaItemsChange(DBOpAdd, items));
    const QHash<QUuid, int> counts = cache.pendingCounts();
    EXPECT_EQ(QSet<QUuid>(counts.keyBegin(), counts.keyEnd()), ids);
    ASSERT_TRUE(cache.discardMediaItemsChange(DBOpAdd, items));
    EXPECT_TRUE(cache.pendingCounts().isEmpty());
    EXPECT_TRUE(cachedIds().isEmpty());

    MemoryPrivate store;
    ASSERT_TRUE(store.open());
    store.cacheMediaItems(items);
    EXPECT_EQ(store.discardEdits(QList<QUuid>(ids.begin(), ids.end())).size(), 160000);
    EXPECT_TRUE(store.cachedEditIds().isEmpty());
}

TEST_F(DBOpsUncommitedCacheTest, ItemInTwoOperationsStaysUntilBothEnd)
{
    const MediaItem item = image("/p/");
    ASSERT_TRUE(cache.cacheMediaItemsChange(DBOpAdd, MediaList{item}));
    ASSERT_TRUE(cache.cacheMediaItemsChange(DBOpEditUpdate, MediaList{item}));
    ASSERT_TRUE(cache.discardMediaItemsChange(DBOpAdd, MediaList{item}));
    EXPECT_EQ(cachedIds(), QList<QUuid>{item.id()});
    ASSERT_TRUE(cache.discardMediaItemsChange(DBOpEditUpdate, MediaList{item}));
    EXPECT_TRUE(cachedIds().isEmpty());
}

TEST_F(DBOpsUncommitedCacheTest, OperationTypes)
{
    const MediaList items{image("/p/")};
    EXPECT_TRUE(cache.cacheMediaItemsChange(DBOpMediaFileUpdate, items));
    EXPECT_FALSE(cache.cacheMediaItemsChange(12, items));
    EXPECT_FALSE(cache.discardMediaItemsChange(12, items));
    EXPECT_TRUE(cachedIds().isEmpty());
    EXPECT_TRUE(cache.pendingCounts().isEmpty());
    EXPECT_FALSE(cache.filterMediaItemsChange(DBOpAdd, items));
    EXPECT_TRUE(cache.filterMediaItemsChange(DBOpEditUpdate, items));
}

TEST_F(DBOpsUncommitedCacheTest, SearchHearsItemsLeaveAndReturnInOneSignalEach)
{
    const int n = 16000;
    MediaList items;
    for (int i = 0; i < n; ++i) {
        MediaItem item = image(QStringLiteral("/p/a/b/"), QStringLiteral("IMG_%1.jpg").arg(i), QStringLiteral("Canon"));
        item.setProperty(P::MPR_FStop, 2.8f);
        item.setProperty(P::MPR_ISO, 400);
        item.setProperty(P::MPR_ExposureTime, QStringLiteral("1/250"));
        item.setProperty(P::MPR_ContactEMail, QStringLiteral("jane@example.org"));
        item.setProperty(P::MPR_ContactName, QStringLiteral("Jane Roe"));
        items.append(item);
    }
    ASSERT_TRUE(cache.cacheMediaItemsChange(DBOpAdd, items));

    ParsedSearch search;
    search.words = QStringList{QStringLiteral("canon"), QStringLiteral("jane")};
    search.conditions
        = {equals(P::MPR_FStop, 2.8f), equals(P::MPR_ISO, 400), equals(P::MPR_ExposureTime, QStringLiteral("1/250")),
           equals(P::MPR_ContactEMail, QStringLiteral("jane@example.org"))};
    const UniPath scope = folderScope(QStringLiteral("/p/a/"), true);
    MediaList ins;
    MediaList outs;
    const QUuid id = QUuid::createUuid();
    cache.addSearchFilter(scope, search, &ins, &outs, id);
    EXPECT_EQ(ins.size(), n);
    EXPECT_TRUE(outs.isEmpty());

    QSignalSpy inSpy(&cache, &DBOpsUncommitedCache::filteredIns);
    QSignalSpy outSpy(&cache, &DBOpsUncommitedCache::filteredOuts);
    for (MediaItem& item : items)
        item.setFolder(QStringLiteral("/q/"));
    ASSERT_TRUE(cache.cacheMediaItemsChange(DBOpMove, items));
    ASSERT_EQ(outSpy.count(), 1);
    EXPECT_EQ(inSpy.count(), 0);
    EXPECT_EQ(idsOf(argItems(outSpy.at(0))), idsOf(items));
    EXPECT_EQ(outSpy.at(0).at(2).toUuid(), id);

    for (MediaItem& item : items)
        item.setFolder(QStringLiteral("/p/a/b/"));
    ASSERT_TRUE(cache.cacheMediaItemsChange(DBOpMove, items));
    ASSERT_EQ(inSpy.count(), 1);
    EXPECT_EQ(outSpy.count(), 1);
    EXPECT_EQ(idsOf(argItems(inSpy.at(0))), idsOf(items));
}

TEST_F(DBOpsUncommitedCacheTest, SecondSearchInOneScopeReplacesTheFirst)
{
    const MediaItem canon = image("/p/", "a.jpg", "Canon");
    const MediaItem nikon = image("/p/", "b.jpg", "Nikon");
    ASSERT_TRUE(cache.cacheMediaItemsChange(DBOpAdd, MediaList{canon, nikon}));
    const UniPath scope = folderScope("/p/", false);

    ParsedSearch first;
    first.words = QStringList{"canon"};
    MediaList ins;
    cache.addSearchFilter(scope, first, &ins, nullptr, QUuid::createUuid());
    EXPECT_EQ(idsOf(ins), QSet<QUuid>{canon.id()});

    ParsedSearch second;
    second.words = QStringList{"nikon"};
    const QUuid secondId = QUuid::createUuid();
    cache.addSearchFilter(scope, second, &ins, nullptr, secondId);
    EXPECT_EQ(idsOf(ins), QSet<QUuid>{nikon.id()});
    EXPECT_EQ(cache.filterCount(DBOpsUncommitedCacheFilter::SearchKind), 1);
    deletePosted();

    QSignalSpy inSpy(&cache, &DBOpsUncommitedCache::filteredIns);
    ASSERT_TRUE(cache.cacheMediaItemsChange(DBOpEditUpdate, MediaList{nikon}));
    ASSERT_EQ(inSpy.count(), 1);
    EXPECT_EQ(inSpy.at(0).at(2).toUuid(), secondId);

    cache.removeSearchFilter();
    EXPECT_EQ(cache.filterCount(DBOpsUncommitedCacheFilter::SearchKind), 0);
    cache.removeSearchFilter(); // none left: nothing happens
    EXPECT_EQ(cache.filterCount(DBOpsUncommitedCacheFilter::SearchKind), 0);
}

TEST_F(DBOpsUncommitedCacheTest, PathWatchedTwiceGivesOneFilter)
{
    const VirtualPath path = VirtualPath::parse(QStringLiteral("kywd:||people|"));
    cache.watchDynamicVirtualPath(path);
    cache.watchDynamicVirtualPath(path);
    EXPECT_EQ(cache.filterCount(DBOpsUncommitedCacheFilter::DynamicPathKind), 1);
    cache.unwatchDynamicVirtualPaths();
    EXPECT_EQ(cache.filterCount(DBOpsUncommitedCacheFilter::DynamicPathKind), 0);
}

TEST_F(DBOpsUncommitedCacheTest, EndingsDropItemsAndFailedOnesLeaveTheirViews)
{
    cache.addSearchFilter(UniPath(), ParsedSearch(), nullptr, nullptr, QUuid::createUuid());
    QSignalSpy outSpy(&cache, &DBOpsUncommitedCache::filteredOuts);

    const MediaList done{image("/p/")};
    ASSERT_TRUE(cache.cacheMediaItemsChange(DBOpAdd, done));
    ASSERT_TRUE(cache.discardMediaItemsChange(DBOpAdd, done, DBOp::Done));
    EXPECT_EQ(outSpy.count(), 0) << "a committed item is the catalogue's to report";

    for (int outcome : {int(DBOp::Failed), int(DBOp::Canceled)}) {
        outSpy.clear();
        const MediaList items{image("/p/"), image("/p/")};
        ASSERT_TRUE(cache.cacheMediaItemsChange(DBOpAdd, items));
        ASSERT_TRUE(cache.discardMediaItemsChange(DBOpAdd, items, outcome));
        EXPECT_TRUE(cachedIds().isEmpty()) << outcome;
        EXPECT_TRUE(cache.pendingCounts().isEmpty()) << outcome;
        ASSERT_EQ(outSpy.count(), 1) << outcome;
        EXPECT_EQ(idsOf(argItems(outSpy.at(0))), idsOf(items)) << outcome;
    }
}

TEST_F(DBOpsUncommitedCacheTest, WithdrawnItemsLeaveEveryView)
{
    cache.addSearchFilter(UniPath(), ParsedSearch(), nullptr, nullptr, QUuid::createUuid());
    cache.watchDynamicVirtualPath(VirtualPath::parse(QStringLiteral("kywd:||people|")));
    QSignalSpy outSpy(&cache, &DBOpsUncommitedCache::filteredOuts);
    const MediaItem item = image("/p/");
    ASSERT_TRUE(cache.cacheMediaItemsChange(DBOpMarkDeleted, MediaList{item, item}));
    ASSERT_EQ(outSpy.count(), 2);
    EXPECT_EQ(argItems(outSpy.at(0)).size(), 1);
    ASSERT_TRUE(cache.discardMediaItemsChange(DBOpMarkDeleted, MediaList{item, item}));
    EXPECT_TRUE(cache.pendingCounts().isEmpty());
}

#ifdef QT_NO_DEBUG
TEST_F(DBOpsUncommitedCacheTest, DirectReceiverCallingBackIsRefusedNotDeadlocked)
{
    cache.addSearchFilter(UniPath(), ParsedSearch(), nullptr, nullptr, QUuid::createUuid());
    int seen = -1;
    QObject::connect(&cache, &DBOpsUncommitedCache::filteredIns, &cache,
                     [&] { seen = cache.filterCount(DBOpsUncommitedCacheFilter::SearchKind); });
    ASSERT_TRUE(cache.cacheMediaItemsChange(DBOpAdd, MediaList{image("/p/")}));
    EXPECT_EQ(seen, 0);
    EXPECT_EQ(cache.filterCount(DBOpsUncommitedCacheFilter::SearchKind), 1);
}
#endif

// ---- SQLite stores ----

int rowCount(const QString& connection, const QString& table)
{
    QSqlQuery query(QSqlDatabase::database(connection, false));
    if (!query.exec(QStringLiteral("SELECT count(*) FROM ") + table) || !query.next())
        return -1;
    return query.value(0).toInt();
}

TEST(DBOpsUncommitedCacheStoreTest, OpenTwiceCloseAndEmptyDiscardOnEveryStore)
{
    for (int kind : {0, 1, 2}) {
        DBOpsUncommitedCache cache(kind);
        DBOpsUncommitedCache sibling(kind);
        EXPECT_TRUE(cache.setEnabled(true)) << kind;
        EXPECT_TRUE(sibling.setEnabled(true)) << "two stores of one kind in one process, kind " << kind;
        EXPECT_TRUE(cache.store()->open()) << kind;
        EXPECT_TRUE(cache.store()->discardEdits({}).isEmpty()) << kind;
        EXPECT_TRUE(cache.setEnabled(false)) << kind;
        EXPECT_FALSE(cache.isEnabled()) << kind;
        EXPECT_TRUE(cache.setEnabled(false)) << kind;
        EXPECT_TRUE(cache.store()->cachedEditIds().isEmpty()) << kind;
        EXPECT_TRUE(sibling.setEnabled(false)) << kind;
    }
}

TEST(DBOpsUncommitedCacheStoreTest, DatabaseStoreReplacesAnEditCachedTwiceAndAnswersOnlyDroppedIds)
{
    DatabasePrivate store;
    ASSERT_TRUE(store.open());
    MediaItem item = image("/p/", "a.jpg", "Canon");
    item.setProperty(P::MPR_ISO, 400);
    store.cacheMediaItems(MediaList{item});
    store.cacheMediaItems(MediaList{item});
    EXPECT_EQ(store.cachedEditIds(), QList<QUuid>{item.id()});
    EXPECT_EQ(rowCount(store.connectionName(), "Search"), 1);

    const QUuid never = QUuid::createUuid();
    EXPECT_EQ(store.discardEdits({never, item.id()}), QList<QUuid>{item.id()});
    EXPECT_EQ(rowCount(store.connectionName(), "Search"), 0);
    EXPECT_TRUE(store.cachedEditIds().isEmpty());
    store.close();
}

TEST(DBOpsUncommitedCacheStoreTest, FullTextStoreRewritesInPlaceAndInsertsAnewAfterDiscard)
{
    FTSDatabasePrivate store;
    ASSERT_TRUE(store.open());
    const MediaItem item = image("/p/", "a.jpg", "Canon");
    store.cacheMediaItems(MediaList{item});
    const qint64 rowId = store.rowIdOf(item.id());
    ASSERT_GE(rowId, 0);
    store.cacheMediaItems(MediaList{item});
    EXPECT_EQ(store.rowIdOf(item.id()), rowId);
    EXPECT_EQ(rowCount(store.connectionName(), "Search"), 1);

    EXPECT_EQ(store.discardEdits({item.id(), QUuid::createUuid()}), QList<QUuid>{item.id()});
    EXPECT_EQ(store.rowIdOf(item.id()), -1);
    EXPECT_EQ(rowCount(store.connectionName(), "Search"), 0);
    store.cacheMediaItems(MediaList{item});
    EXPECT_GE(store.rowIdOf(item.id()), 0);
    EXPECT_EQ(store.cachedEditIds(), QList<QUuid>{item.id()});
    store.close();
}

} // namespace
