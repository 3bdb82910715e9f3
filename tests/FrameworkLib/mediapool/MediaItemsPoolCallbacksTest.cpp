#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

#include <QThread>

#include "FrameworkLib/db/DBOpParams.h"
#include "FrameworkLib/mediaitems/ImageMediaItem.h"
#include "FrameworkLib/mediaitems/MediaItemHandler.h"
#include "FrameworkLib/mediapool/MediaItemsPoolPrivate.h"
#include "FrameworkLib/mediapool/MediaItemsUpdaterPrivate.h"
#include "PoolTestSupport.h"

using pooltest::drain;

namespace {

using pooltest::NullLoader;

// Every change set handed over, in order.
class RecordingBuffer : public AbstractPoolWriteBuffer
{
public:
    struct Set
    {
        int type;
        MediaList items;
        QVariant value;
    };
    void add(int type, const MediaList& items) override { sets.append({type, items, {}}); }
    void add(int type, const QVariant& value) override { sets.append({type, {}, value}); }
    void add(int type, const MediaList& items, const QVariant& value) override { sets.append({type, items, value}); }
    void flush(bool) override {}
    bool hasPendingChanges() const override { return false; }

    QList<int> types() const
    {
        QList<int> out;
        for (const Set& s : sets)
            out << s.type;
        return out;
    }
    QList<Set> sets;
};

class NullCache : public AbstractPoolUncommittedCache
{
public:
    void setActive(bool) override {}
    void addPending(int, const MediaList&) override { ++pendingPasses; }
    void opStarted(int, const MediaList&) override {}
    void opDone(int, const MediaList&) override {}
    bool search(const UniPath&, const SearchCriteria&, MediaList*, MediaList*, const QUuid&) override { return false; }
    void clearSearch() override {}
    int pendingPasses = 0;
};

class RecordingRegistry : public AbstractVirtualPathRegistry
{
public:
    VirtualPath addVirtualPath(const VirtualPath& path) override
    {
        added << path.toString();
        for (const VirtualPath& p : known) {
            if (p.toString().compare(path.toString(), Qt::CaseInsensitive) == 0)
                return p;
        }
        known << path;
        return path;
    }
    bool contains(const VirtualPath& path) const override { return known.contains(path); }
    QList<VirtualPath> known;
    QStringList added;
};

// Hears the pool's announcements, and whether the announcing thread held a pool lock.
class Listener : public MediaItemHandler<MediaItemHandlerMode::Listen>
{
public:
    ~Listener() override { stopListening(); }
    void poolItemsEvent(int, const QList<MediaItem>& items, int kind) override
    {
        events.append({kind, items});
        lockHeld = lockHeld || PoolLockOrder::holdsAny();
    }
    QList<QPair<int, MediaList>> events;
    bool lockHeld = false;
};

QUuid hashOf(int n)
{
    return QUuid(quint32(n), 0, 0, 0, 0, 0, 0, 0, 0, 0, 1);
}

MediaFile fileOf(const QString& folder, const QString& name, int hash, const QDateTime& sidecar = {})
{
    MediaFileInfo info(FilePathString(folder, name), QDateTime(), hashOf(hash), 100);
    MediaFileSidecar s;
    s.sidecarLastModified = sidecar;
    return MediaFile(info, s);
}

MediaItem itemOf(const MediaFile& file, bool trashed = false, bool filled = false)
{
    MediaItem item(std::make_shared<ImageMediaItem::ImageData>(QUuid::createUuid(), file));
    item.data()->edit.deleted = trashed;
    item.setLoaded(filled);
    return item;
}

// Item ids in order, as one text that test failures print readably.
std::string ids(const MediaList& items, bool sorted = false)
{
    QStringList out;
    for (const MediaItem& i : items)
        out << i.id().toString();
    if (sorted)
        out.sort();
    return out.join(QLatin1Char(',')).toStdString();
}

VirtualPath kw(const QStringList& levels)
{
    return VirtualPath(VirtualPath::KeywordScheme, levels);
}

VirtualPath coll(const QStringList& levels)
{
    return VirtualPath(VirtualPath::CollectionScheme, levels);
}

struct CallbacksTest : ::testing::Test
{
    CallbacksTest()
    {
        MediaItemsPoolPrivate::Neighbours n;
        n.loader = &loader;
        n.buffer = &buffer;
        n.cache = &cache;
        n.registry = &registry;
        n.clock = [] { return qint64(0); };
        pool = std::make_unique<MediaItemsPoolPrivate>(std::shared_ptr<QThread>(), n);
        // The two start-up loads are done: the pool answers from what it holds.
        pool->onHashesLoadFinished(MediaItemsRequestPtr(new MediaItemsRequest(MediaItemsRequest::HashCounts, 50)), {},
                                   true);
    }
    ~CallbacksTest() override
    {
        pool.reset();
        drain();
    }

    // Loads folders as the catalogue loader would; deep marks root's subtree DeepLoaded.
    void load(const QString& root, const std::map<QString, MediaList>& folders, bool deep = true)
    {
        for (const auto& f : folders) {
            MediaList items = f.second;
            std::stable_sort(items.begin(), items.end(), &FolderKeyOrderedPool::itemLess);
            const VirtualPath path{FolderString(f.first)};
            MediaItemsRequestPtr r(new MediaItemsRequest(MediaItemsRequest::FolderItems, path, false, 50));
            pool->virtualPathLoaded(r, path, false, items);
        }
        const VirtualPath path{FolderString(root)};
        MediaItemsRequestPtr r(new MediaItemsRequest(MediaItemsRequest::FolderItems, path, deep, 50));
        pool->virtualPathLoadFinished(r, path, deep, true);
    }
    MediaList itemsIn(const QString& folder)
    {
        bool more = false;
        return pool->folderMediaItems(FolderString(folder), false, false, nullptr, &more);
    }
    // A keyword's items in memory, its key marked loaded with its subtree.
    void loadKeyword(const VirtualPath& path)
    {
        pool->virtualPathLoadFinished(MediaItemsRequestPtr(new MediaItemsRequest()), path, true, true);
    }
    int runRequest(PoolRequest* handle)
    {
        handle->setAutoDelete(false);
        for (int i = 0; i < 10; ++i)
            drain();
        const int state = handle->state();
        delete handle;
        return state;
    }

    NullLoader loader;
    RecordingBuffer buffer;
    NullCache cache;
    RecordingRegistry registry;
    std::unique_ptr<MediaItemsPoolPrivate> pool;
    Listener listener;
    MediaItemHandler<MediaItemHandlerMode::Send> panel{77};
};

} // namespace

TEST_F(CallbacksTest, ItemsAddedOutOfOrderAreFoundByName)
{
    load("/e/", {{"/e/", {}}});
    const MediaItem b = itemOf(fileOf("/e/", "b.jpg", 2));
    const MediaItem a = itemOf(fileOf("/e/", "a.jpg", 1));
    const MediaItem c = itemOf(fileOf("/e/", "c.jpg", 3));

    pool->addMediaItemsCallback({b, c, a});
    ASSERT_EQ(listener.events.size(), 1);
    EXPECT_EQ(ids(itemsIn("/e/")), ids({a, b, c}));

    pool->delMediaItemsCallback({a.mediaFile()});
    ASSERT_EQ(buffer.types(), QList<int>({1}));
    EXPECT_EQ(ids(buffer.sets[0].items), ids({a}));
}

TEST_F(CallbacksTest, ABurstOfEditsIsOnePassOverThePendingCopies)
{
    const MediaItem item = itemOf(fileOf("/b/", "a.jpg", 1));
    for (int i = 0; i < 50; ++i) {
        item.data()->edit.starRating = i % 6;
        pool->updateChangedMediaItemsCallback({item, itemOf(fileOf("/b/", QStringLiteral("%1.jpg").arg(i), i + 2))});
    }
    drain();
    EXPECT_EQ(cache.pendingPasses, 1);
    EXPECT_EQ(pool->pendingUpdateCount(), 51);

    // A later edit gets a pass of its own.
    pool->updateChangedMediaItemsCallback({item});
    drain();
    EXPECT_EQ(cache.pendingPasses, 2);
}

TEST_F(CallbacksTest, DeletingTwoFilesWritesDisplacedItemsThenOneSetOfBoth)
{
    const MediaItem a = itemOf(fileOf("/d/", "a.jpg", 1));
    const MediaItem olderA = itemOf(fileOf("/d/", "a.jpg", 1), true);
    const MediaItem b = itemOf(fileOf("/d/", "b.jpg", 2));
    load("/d/", {{"/d/", {a, olderA, b}}});

    pool->delMediaItemsCallback({a.mediaFile(), b.mediaFile()});

    ASSERT_EQ(buffer.types(), QList<int>({2, 1}));
    EXPECT_EQ(ids(buffer.sets[0].items), ids({olderA}));
    EXPECT_EQ(ids(buffer.sets[1].items), ids({a, b}));
    EXPECT_TRUE(a.isDeleted() && b.isDeleted());
    EXPECT_TRUE(itemsIn("/d/").isEmpty());
    ASSERT_EQ(listener.events.size(), 2); // once per file
    EXPECT_EQ(listener.events[0].first, MediaItemsUpdaterPrivate::kItemsRemoved);
    EXPECT_FALSE(listener.lockHeld);
    EXPECT_EQ(pool->fileChangeDepth(), 0);
}

TEST_F(CallbacksTest, PurgeTakesTheTrashSlotOrTheLiveItemsAndAnnouncesOnlyUnmarkedOnes)
{
    const MediaItem trashed = itemOf(fileOf("/p/", "t.jpg", 3), true);
    const MediaItem live = itemOf(fileOf("/p/", "l.jpg", 4));
    load("/p/", {{"/p/", {trashed, live}}});

    pool->purgeMediaItemsCallback({trashed.mediaFile(), live.mediaFile(), fileOf("/p/", "none.jpg", 5)});

    ASSERT_EQ(buffer.types(), QList<int>({3}));
    EXPECT_EQ(ids(buffer.sets[0].items), ids({trashed, live}));
    ASSERT_EQ(listener.events.size(), 1);
    EXPECT_EQ(ids(listener.events[0].second), ids({live}));
    EXPECT_TRUE(itemsIn("/p/").isEmpty());
}

TEST_F(CallbacksTest, FileMovesSkipWhatCannotMoveAndWriteTheRestAsOneSet)
{
    const MediaItem one = itemOf(fileOf("/m/", "1.jpg", 1));
    const MediaItem two = itemOf(fileOf("/m/", "2.jpg", 2));
    const MediaItem three = itemOf(fileOf("/m/", "3.jpg", 3));
    const MediaItem occupant = itemOf(fileOf("/n/", "3.jpg", 9));
    load("/m/", {{"/m/", {one, two, three}}});
    load("/n/", {{"/n/", {occupant}}});

    // Lists of different lengths change nothing.
    pool->moveMediaItemsCallback({one.mediaFile(), two.mediaFile()}, {fileOf("/n/", "1.jpg", 1)});
    pool->moveMediaItemsCallback({one.mediaFile()},
                                 {fileOf("/n/", "1.jpg", 1), fileOf("/n/", "2.jpg", 2), fileOf("/n/", "x.jpg", 3)});
    EXPECT_TRUE(buffer.sets.isEmpty());

    // 1 moves; 2 goes to a folder that is not loaded; 3 onto a name that holds items.
    pool->moveMediaItemsCallback({one.mediaFile(), two.mediaFile(), three.mediaFile()},
                                 {fileOf("/n/", "1.jpg", 1), fileOf("/u/", "2.jpg", 2), fileOf("/n/", "3.jpg", 3)});
    ASSERT_EQ(buffer.types(), QList<int>({7}));
    EXPECT_EQ(ids(buffer.sets[0].items), ids({one}));
    EXPECT_EQ(one.filePath().filePath(), QStringLiteral("/n/1.jpg"));
    EXPECT_EQ(ids(itemsIn("/m/")), ids({two, three}));
    EXPECT_EQ(ids(itemsIn("/n/")), ids({one, occupant}));
}

TEST_F(CallbacksTest, RestoreDropsTheTrashedItemsAndCarriesThemOverOnUpdate)
{
    for (const bool update : {false, true}) {
        SCOPED_TRACE(update);
        buffer.sets.clear();
        const QString folder = update ? QStringLiteral("/r1/") : QStringLiteral("/r0/");
        const MediaItem old = itemOf(fileOf(folder, "x.jpg", 5), true);
        old.data()->edit.name = QStringLiteral("kept");
        const MediaItem fresh = itemOf(fileOf(folder, "x.jpg", 6));
        load(folder, {{folder, {old, fresh}}});
        pool->updateChangedMediaItemsCallback({fresh}); // an edit still pending

        pool->restoreMediaItemCallback(VirtualMediaItem({itemOf(fileOf(folder, "x.jpg", 5))}), update);

        if (!update) {
            ASSERT_EQ(buffer.types(), QList<int>({3}));
        } else {
            // The pending copy of the item goes ahead of the restored edit.
            ASSERT_EQ(buffer.types(), QList<int>({3, 4, 5, 5}));
            EXPECT_EQ(fresh.name(), QStringLiteral("kept"));
            EXPECT_EQ(buffer.sets[3].items.first().name(), QStringLiteral("kept"));
            EXPECT_TRUE(buffer.sets[2].items.first().name().isEmpty());
        }
        EXPECT_EQ(ids(buffer.sets[0].items), ids({old}));
    }
}

TEST_F(CallbacksTest, RestoreOfAFileWithoutAnItemKeepsTheTrashedItems)
{
    const MediaItem old = itemOf(fileOf("/r/", "x.jpg", 5), true);
    load("/r/", {{"/r/", {old}}});
    const VirtualMediaItem found({itemOf(fileOf("/r/", "x.jpg", 5))});

    pool->restoreMediaItemCallback(found, false);
    EXPECT_TRUE(buffer.sets.isEmpty());

    // Once the file has its item, the same restore finds the trashed ones still waiting.
    pool->addMediaItemsCallback({itemOf(fileOf("/r/", "x.jpg", 6))});
    pool->restoreMediaItemCallback(found, false);
    ASSERT_EQ(buffer.types(), QList<int>({3}));
    EXPECT_EQ(ids(buffer.sets[0].items), ids({old}));
}

TEST_F(CallbacksTest, CopyWritesTheSidecarOnlyWhenItsTimeDiffers)
{
    const QDateTime t1(QDate(2024, 1, 1), QTime(10, 0));
    const QDateTime t2(QDate(2024, 1, 2), QTime(10, 0));
    struct Case
    {
        QDateTime srcTime;
        QList<int> types;
    };
    const Case cases[] = {{t1, {4, 5}}, {t2, {4, 5, 9}}};
    int n = 0;
    for (const Case& c : cases) {
        buffer.sets.clear();
        const QString folder = QStringLiteral("/c%1/").arg(n++);
        const MediaItem dst = itemOf(fileOf(folder, "dst.jpg", 1, t1));
        const MediaItem src = itemOf(fileOf(folder, "src.jpg", 2, c.srcTime));
        src.data()->edit.starRating = 4;
        load(folder, {{folder, {dst, src}}});
        MediaFile dstFile = dst.mediaFile();

        pool->copyMediaItemCallback(dstFile, src.mediaFile());

        EXPECT_EQ(buffer.types(), c.types);
        EXPECT_EQ(dst.starRating(), 4);
    }
}

TEST_F(CallbacksTest, ReadingASidecarAgainMatchesCopiesByPosition)
{
    // Two copies in the pool; the sidecar read again lists one, then three.
    for (const int listed : {1, 3}) {
        SCOPED_TRACE(listed);
        buffer.sets.clear();
        listener.events.clear();
        const QString folder = QStringLiteral("/u%1/").arg(listed);
        const MediaItem master = itemOf(fileOf(folder, "a.jpg", 1));
        load(folder, {{folder, {master, master.createVirtualCopy(), master.createVirtualCopy()}}});
        // Paired in the pool's own order of the copies.
        const MediaList held = itemsIn(folder);
        ASSERT_EQ(held.size(), 3);
        const MediaItem c1 = held[1];
        const MediaItem c2 = held[2];
        MediaList read{itemOf(fileOf(folder, "a.jpg", 1))};
        for (int i = 0; i < listed; ++i) {
            read << read.first().createVirtualCopy();
            read.last().data()->edit.starRating = i + 1;
        }
        MediaFile dst = master.mediaFile();

        pool->updateMediaItemCallback(dst, VirtualMediaItem(read), false);

        // The matched copy's new values are written, not only kept in memory.
        ASSERT_FALSE(buffer.sets.isEmpty());
        EXPECT_EQ(buffer.sets[0].type, 5);
        EXPECT_EQ(ids(buffer.sets[0].items), listed == 1 ? ids({master, c1}) : ids({master, c1, c2}));
        EXPECT_EQ(c1.starRating(), 1);
        if (listed == 1) {
            // The copy the sidecar does not list is kept in the catalogue, marked deleted.
            EXPECT_EQ(buffer.types(), QList<int>({5, 1}));
            EXPECT_EQ(ids(buffer.sets[1].items), ids({c2}));
            EXPECT_TRUE(c2.isDeleted());
            ASSERT_EQ(listener.events.size(), 1);
            EXPECT_EQ(listener.events[0].first, 1);
            EXPECT_EQ(ids(itemsIn(folder)), ids({master, c1}));
        } else {
            EXPECT_EQ(buffer.types(), QList<int>({5, 0}));
            const MediaList added = buffer.sets[1].items;
            ASSERT_EQ(added.size(), 1);
            EXPECT_EQ(added.first().name(), QStringLiteral("Copy 3"));
            EXPECT_EQ(added.first().starRating(), 3);
            EXPECT_EQ(itemsIn(folder).size(), 4);
            ASSERT_EQ(listener.events.size(), 1);
            EXPECT_EQ(listener.events[0].first, 0);
        }
    }
}

TEST_F(CallbacksTest, ReconcilerPropertiesAndSidecarTimesReachTheCatalogue)
{
    const MediaItem item = itemOf(fileOf("/v/", "a.jpg", 1));
    const MediaItem copy = item.createVirtualCopy();
    load("/v/", {{"/v/", {item, copy}}});
    struct Case
    {
        MediaItemPropertyID property;
        QList<int> types;
    };
    const Case cases[] = {
        {MediaItemPropertyID::MPR_WhitePoint, {4}},
        {MediaItemPropertyID::MPR_Validity, {5}},
        {MediaItemPropertyID::MPR_StarRating, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(MediaItemProperties::idText(c.property).toStdString());
        buffer.sets.clear();
        MediaItem reported = item.detachedCopy();
        reported.data()->edit.validity = 1;
        pool->updateMediaItemPropertyCallback(reported, c.property);
        EXPECT_EQ(buffer.types(), c.types);
    }
    EXPECT_EQ(item.validity(), 1);

    buffer.sets.clear();
    const QDateTime time(QDate(2024, 5, 1), QTime(12, 0));
    MediaFile file = item.mediaFile();
    pool->updateSidecarFileCallback(file, time);
    ASSERT_EQ(buffer.types(), QList<int>({9}));
    EXPECT_EQ(ids(buffer.sets[0].items), ids({item, copy}));
    EXPECT_EQ(copy.mediaFile().sidecarLastModified(), time);
}

TEST_F(CallbacksTest, FillGivesTheItemItsDataOnceAndKeepsAFilledItem)
{
    const MediaItem item = itemOf(fileOf("/f/", "a.jpg", 1));
    const MediaItem filled = itemOf(fileOf("/f/", "b.jpg", 2), false, true);
    load("/f/", {{"/f/", {item, filled}}});

    MediaItem read = itemOf(fileOf("/f/", "a.jpg", 1), false, true);
    read.data()->id = item.id();
    read.data()->edit.starRating = 5;
    const MediaItem readCopy = read.createVirtualCopy();
    pool->fillMediaItemCallback(VirtualMediaItem({read, readCopy}));

    ASSERT_EQ(buffer.types(), QList<int>({0}));
    ASSERT_EQ(buffer.sets[0].items.size(), 2);
    EXPECT_EQ(item.starRating(), 5);
    EXPECT_TRUE(item.isLoaded());
    EXPECT_EQ(itemsIn("/f/").size(), 3);

    // Filled already: nothing written, and the item stays where it is.
    buffer.sets.clear();
    MediaItem again = filled.detachedCopy();
    pool->fillMediaItemCallback(VirtualMediaItem({again}));
    EXPECT_TRUE(buffer.sets.isEmpty());
    EXPECT_EQ(itemsIn("/f/").size(), 3);
}

TEST_F(CallbacksTest, FolderDeleteWritesFilledItemsWhenHardElseDisplacedThenTrashed)
{
    for (const bool hard : {true, false}) {
        SCOPED_TRACE(hard);
        buffer.sets.clear();
        const QString root = hard ? QStringLiteral("/h/") : QStringLiteral("/s/");
        const MediaItem a = itemOf(fileOf(root, "a.jpg", 1), false, true);
        const MediaItem olderA = itemOf(fileOf(root, "a.jpg", 1), true);
        const MediaItem b = itemOf(fileOf(root, "b.jpg", 2));
        const MediaItem c = itemOf(fileOf(root + "sub/", "c.jpg", 3), false, true);
        load(root, {{root, {a, olderA, b}}, {root + "sub/", {c}}});

        ASSERT_EQ(pool->delFolder(FolderString(root), {}, hard), PoolMutation::Accepted);
        drain();

        if (hard) {
            ASSERT_EQ(buffer.types(), QList<int>({3}));
            EXPECT_EQ(ids(buffer.sets[0].items), ids({a, c}));
            EXPECT_EQ(buffer.sets[0].value, QVariant(true));
        } else {
            ASSERT_EQ(buffer.types(), QList<int>({2, 1}));
            EXPECT_EQ(ids(buffer.sets[0].items), ids({olderA}));
            EXPECT_EQ(ids(buffer.sets[1].items), ids({a, b, c}));
        }
    }
}

TEST_F(CallbacksTest, FolderMoveRunsInReverseKeyOrderAndSkipsKeysWithoutItems)
{
    const MediaItem a = itemOf(fileOf("/A/", "a.jpg", 1));
    const MediaItem x = itemOf(fileOf("/A/x/", "x.jpg", 2));
    const MediaItem y = itemOf(fileOf("/A/y/", "y.jpg", 3));
    const MediaItem gone = itemOf(fileOf("/A/t/", "t.jpg", 4), true);
    load("/", {{"/", {}}, {"/A/", {a}}, {"/A/x/", {x}}, {"/A/y/", {y}}, {"/A/t/", {gone}}});

    ASSERT_EQ(pool->moveFolder(FolderString("/A/"), FolderString("/B/")), PoolMutation::Accepted);
    drain();

    ASSERT_EQ(buffer.types(), QList<int>({8}));
    const DBOpMoveAllParamsType move = DBOpParams::moveAll(buffer.sets[0].value);
    QStringList from;
    QStringList to;
    for (int i = 0; i < move.from.size(); ++i) {
        from << move.from[i].toString();
        to << move.to[i].toString();
    }
    EXPECT_EQ(from, QStringList({"/A/y/", "/A/x/", "/A/"}));
    EXPECT_EQ(to, QStringList({"/B/y/", "/B/x/", "/B/"}));
    EXPECT_EQ(x.filePath().filePath(), QStringLiteral("/B/x/x.jpg"));
    EXPECT_EQ(ids(itemsIn("/B/y/")), ids({y}));
}

TEST_F(CallbacksTest, MembershipFollowsAChangeOfKeywords)
{
    const MediaItem item = itemOf(fileOf("/k/", "a.jpg", 1));
    item.data()->edit.virtualPaths = VirtualPaths(QList<VirtualPath>{kw({"K1"}), kw({"K2"})});
    pool->updateVPSForAddedCallback({item});
    const MediaItem before = item.detachedCopy();
    item.data()->edit.virtualPaths = VirtualPaths(QList<VirtualPath>{kw({"K2"}), kw({"K3"})});
    registry.added.clear();

    pool->updateVPSForChangedCallback({qMakePair(item, before)});

    EXPECT_TRUE(pool->virtualPathItems(kw({"K1"}), false).isEmpty());
    EXPECT_EQ(ids(pool->virtualPathItems(kw({"K3"}), false)), ids({item}));
    EXPECT_EQ(ids(pool->virtualPathItems(kw({"K2"}), false)), ids({item}));
    EXPECT_EQ(registry.added, QStringList({kw({"K3"}).toString()}));
}

TEST_F(CallbacksTest, KeywordDeleteIsRecursiveAndActsOnTheHeldSpelling)
{
    const MediaItem trip = itemOf(fileOf("/k/", "a.jpg", 1));
    trip.data()->edit.virtualPaths = VirtualPaths(QList<VirtualPath>{kw({"Trips"}), kw({"People"})});
    const MediaItem year = itemOf(fileOf("/k/", "b.jpg", 2));
    year.data()->edit.virtualPaths = VirtualPaths(QList<VirtualPath>{kw({"Trips", "2019"})});
    panel.notifyPoolItemsEvent({trip, year}, 0);
    loadKeyword(kw({"Trips"}));
    loadKeyword(kw({"People"}));

    EXPECT_EQ(runRequest(pool->deleteVirtualPath(kw({"Trips"}))), PoolRequestPrivate::Done);
    EXPECT_EQ(trip.virtualPaths().toSet(), VirtualPathSet({kw({"People"})}));
    EXPECT_TRUE(year.virtualPaths().toSet().isEmpty());
    ASSERT_EQ(buffer.sets.last().type, 11);
    QStringList deleted;
    for (const VirtualPath& p : DBOpParams::deleteVirtualPaths(buffer.sets.last().value))
        deleted << p.toString();
    EXPECT_EQ(deleted, QStringList({kw({"Trips"}).toString(), kw({"Trips", "2019"}).toString()}));

    // Another spelling names the same keyword.
    EXPECT_EQ(runRequest(pool->deleteVirtualPath(kw({"people"}))), PoolRequestPrivate::Done);
    EXPECT_TRUE(trip.virtualPaths().toSet().isEmpty());
    EXPECT_EQ(DBOpParams::deleteVirtualPaths(buffer.sets.last().value), QList<VirtualPath>({kw({"People"})}));
    EXPECT_TRUE(pool->virtualPathItems(kw({"People"}), false).isEmpty());
}

TEST_F(CallbacksTest, KeywordMoveOntoAKeywordWithItemsKeepsBoth)
{
    const MediaItem a = itemOf(fileOf("/k/", "a.jpg", 1));
    a.data()->edit.virtualPaths = VirtualPaths(QList<VirtualPath>{kw({"A"})});
    const MediaItem b = itemOf(fileOf("/k/", "b.jpg", 2));
    b.data()->edit.virtualPaths = VirtualPaths(QList<VirtualPath>{kw({"B"})});
    panel.notifyPoolItemsEvent({a, b}, 0);
    loadKeyword(kw({"A"}));
    loadKeyword(kw({"B"}));

    EXPECT_EQ(runRequest(pool->moveVirtualPath(kw({"A"}), kw({"B"}))), PoolRequestPrivate::Done);

    EXPECT_EQ(ids(pool->virtualPathItems(kw({"B"}), false), true), ids({a, b}, true));
    EXPECT_EQ(a.virtualPaths().toSet(), VirtualPathSet({kw({"B"})}));
    EXPECT_TRUE(pool->virtualPathItems(kw({"A"}), false).isEmpty());
}

TEST_F(CallbacksTest, RefusedKeywordRequestsEndFailedAndKeepTheItems)
{
    const MediaItem a = itemOf(fileOf("/k/", "a.jpg", 1));
    a.data()->edit.virtualPaths = VirtualPaths(QList<VirtualPath>{kw({"A"}), kw({"Cold"})});
    panel.notifyPoolItemsEvent({a}, 0);
    loadKeyword(kw({"A"}));
    loadKeyword(kw({"A", "Sub"}));
    loadKeyword(kw({"a"}));

    struct Case
    {
        const char* what;
        std::function<PoolRequest*()> start;
    };
    MediaItemsPoolPrivate* p = pool.get();
    const Case cases[] = {
        {"onto itself", [p] { return p->moveVirtualPath(kw({"A"}), kw({"A"})); }},
        {"onto itself in other letters", [p] { return p->moveVirtualPath(kw({"A"}), kw({"a"})); }},
        {"below itself",
         [p] {
             return p->moveVirtualPath(kw({"A"}), kw({"A", "Sub"}));
         }},
        {"a move of one path",
         [p] {
             PRPVirtualPath one(PoolRequestPrivate::MoveVirtualPath, {kw({"A"})}, true);
             auto* handle = new PoolRequest(one);
             p->enqueueRequest(one);
             return handle;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(runRequest(c.start()), PoolRequestPrivate::Failed);
        EXPECT_EQ(ids(pool->virtualPathItems(kw({"A"}), false)), ids({a}));
        EXPECT_EQ(a.virtualPaths().toSet(), VirtualPathSet({kw({"A"}), kw({"Cold"})}));
    }
}

// A collection delete and the file of what it reported: the items hold the paths again, the
// keys list them, and the edits go to the catalogue as one set.
TEST_F(CallbacksTest, FilingGivesADeletedCollectionBackToTheEditsThatLostIt)
{
    const VirtualPath trips = coll({"Trips"});
    const VirtualPath paris = coll({"Trips", "Paris"});
    const MediaItem a = itemOf(fileOf("/k/", "a.jpg", 1));
    a.data()->edit.virtualPaths = VirtualPaths(QList<VirtualPath>{trips, kw({"People"})});
    const MediaItem b = itemOf(fileOf("/k/", "b.jpg", 2));
    b.data()->edit.virtualPaths = VirtualPaths(QList<VirtualPath>{paris});
    const MediaItem c = itemOf(fileOf("/k/", "c.jpg", 3));
    c.data()->edit.virtualPaths = VirtualPaths(QList<VirtualPath>{trips});
    load("/k/", {{"/k/", {a, b, c}}});
    panel.notifyPoolItemsEvent({a, b, c}, 0);
    loadKeyword(trips);

    PoolRequest* del = pool->deleteVirtualPath(trips);
    del->setAutoDelete(false);
    for (int i = 0; i < 10; ++i)
        drain();
    ASSERT_EQ(del->state(), PoolRequestPrivate::Done);
    const QHash<VirtualPath, QSet<QUuid>> lost
        = static_cast<const PRPVirtualPath::Private*>(del->request().d.get())->editIds;
    delete del;
    ASSERT_EQ(lost.value(trips), QSet<QUuid>({a.id(), c.id()}));
    ASSERT_EQ(lost.value(paris), QSet<QUuid>({b.id()}));
    pool->flushChanges();
    buffer.sets.clear();

    // One image has gone from the catalogue since: the others are filed all the same.
    QHash<VirtualPath, QSet<QUuid>> asked = lost;
    asked[trips].insert(QUuid::createUuid());
    EXPECT_EQ(runRequest(pool->fileVirtualPaths(asked)), PoolRequestPrivate::Done);

    EXPECT_EQ(a.virtualPaths().toSet(), VirtualPathSet({trips, kw({"People"})}));
    EXPECT_EQ(b.virtualPaths().toSet(), VirtualPathSet({paris}));
    EXPECT_EQ(c.virtualPaths().toSet(), VirtualPathSet({trips}));
    EXPECT_EQ(ids(pool->virtualPathItems(trips, false), true), ids({a, c}, true));
    EXPECT_EQ(ids(pool->virtualPathItems(trips, true), true), ids({a, b, c}, true));
    EXPECT_TRUE(registry.added.contains(paris.toString()));

    pool->flushChanges();
    ASSERT_EQ(buffer.types(), QList<int>({5}));
    EXPECT_EQ(ids(buffer.sets[0].items, true), ids({a, b, c}, true));
    const QHash<QUuid, VirtualPathSet> expected{{a.id(), {trips, kw({"People"})}},
                                                {b.id(), {paris}},
                                                {c.id(), {trips}}};
    for (const MediaItem& written : buffer.sets[0].items)
        EXPECT_EQ(written.virtualPaths().toSet(), expected.value(written.id()));
}

TEST_F(CallbacksTest, FilingRefusesPathsNoImageCanHold)
{
    const MediaItem a = itemOf(fileOf("/k/", "a.jpg", 1));
    load("/k/", {{"/k/", {a}}});
    VirtualPath::Data query;
    query.kind = VirtualPath::Data::QueryData;
    query.prefix = QStringLiteral("?");
    query.value = QStringLiteral("rating>3");

    struct Case
    {
        const char* what;
        QHash<VirtualPath, QSet<QUuid>> edits;
    };
    const Case cases[] = {
        {"nothing", {}},
        {"a smart collection", {{VirtualPath(VirtualPath::CollectionScheme, {"Best"}, query), {a.id()}}}},
        {"a folder", {{VirtualPath(FolderString("/k/")), {a.id()}}}},
        {"a good path beside a bad one",
         {{coll({"Trips"}), {a.id()}}, {VirtualPath(VirtualPath::CollectionScheme, {"Best"}, query), {a.id()}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(runRequest(pool->fileVirtualPaths(c.edits)), PoolRequestPrivate::Failed);
        EXPECT_TRUE(a.virtualPaths().toSet().isEmpty());
        EXPECT_TRUE(pool->virtualPathItems(coll({"Trips"}), false).isEmpty());
    }
}

// A reconciler's reports, through the mutations and the real updater, into the buffer.
TEST_F(CallbacksTest, ScriptedReconcilerKeepsFoldersThatDifferInCaseApart)
{
    load("/", {{"/", {}}});
    const MediaFile upper = fileOf("/Photos/", "a.jpg", 1);
    const MediaFile lower = fileOf("/photos/", "a.jpg", 2);
    ASSERT_EQ(pool->addMediaItems(FolderString("/Photos/"), {upper}), PoolMutation::Accepted);
    ASSERT_EQ(pool->addMediaItems(FolderString("/photos/"), {lower}), PoolMutation::Accepted);
    drain();
    for (const QString& folder : {QStringLiteral("/Photos/"), QStringLiteral("/photos/")}) {
        const MediaList items = itemsIn(folder);
        ASSERT_EQ(items.size(), 1);
        MediaItem read = items.first().detachedCopy();
        read.setLoaded(true);
        ASSERT_TRUE(pool->fillMediaItem(VirtualMediaItem({read})));
    }
    drain();
    ASSERT_EQ(pool->delMediaItems(lower), PoolMutation::Accepted);
    drain();

    QStringList written;
    for (const RecordingBuffer::Set& s : qAsConst(buffer.sets))
        for (const MediaItem& i : s.items)
            written << QStringLiteral("%1:%2").arg(s.type).arg(i.filePath().filePath());
    EXPECT_EQ(written, QStringList({"0:/Photos/a.jpg", "0:/photos/a.jpg", "1:/photos/a.jpg"}));
    EXPECT_EQ(itemsIn("/Photos/").size(), 1);
    EXPECT_TRUE(itemsIn("/photos/").isEmpty());
    EXPECT_FALSE(listener.lockHeld);
    EXPECT_FALSE(pool->hasPendingChanges());
}
