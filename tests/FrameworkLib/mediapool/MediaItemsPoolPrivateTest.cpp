#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QThread>

#include <functional>

#include "FrameworkLib/mediaitems/MediaItemHandler.h"
#include "FrameworkLib/mediapool/MediaItemsPoolPrivate.h"
#include "FrameworkLib/mediapool/MediaItemsUpdaterPrivate.h"
#include "FrameworkLib/mediapool/MediaItemsWatcher.h"
#include "PoolTestSupport.h"

using pooltest::drain;
using pooltest::makeItem;

namespace {

class FakeLoader : public AbstractPoolLoader
{
public:
    void setListener(PoolLoaderListener* l) override { listener = l; }
    void addRequest(const MediaItemsRequestPtr& r) override
    {
        {
            QMutexLocker lock(&mutex);
            queued.append(r);
        }
        if (onAdd)
            onAdd(r);
    }
    void processRequest(const MediaItemsRequestPtr& r) override { processed.append(r); }
    QList<MediaItemsRequestPtr> ofKind(int kind) const
    {
        QList<MediaItemsRequestPtr> out;
        for (const auto& r : queued)
            if (r->kind == kind)
                out.append(r);
        return out;
    }

    PoolLoaderListener* listener = nullptr;
    // Runs as each request is queued: a loader that answers before the caller returns.
    std::function<void(const MediaItemsRequestPtr&)> onAdd;
    QMutex mutex;
    QList<MediaItemsRequestPtr> queued;
    QList<MediaItemsRequestPtr> processed;
};

class FakeBuffer : public AbstractPoolWriteBuffer
{
public:
    void add(int type, const MediaList& items) override
    {
        if (!items.isEmpty())
            sets.append({type, items});
    }
    void add(int, const QVariant&) override {}
    void add(int type, const MediaList& items, const QVariant&) override { add(type, items); }
    void flush(bool) override { ++flushes; }
    bool hasPendingChanges() const override { return holding; }

    QList<QPair<int, MediaList>> sets;
    int flushes = 0;
    bool holding = false;
};

class FakeCache : public AbstractPoolUncommittedCache
{
public:
    void setActive(bool) override {}
    void addPending(int, const MediaList&) override {}
    void opStarted(int, const MediaList&) override {}
    void opDone(int, const MediaList&) override {}
    bool search(const UniPath&, const SearchCriteria&, MediaList*, MediaList*, const QUuid& id) override
    {
        lastSearchId = id;
        return true;
    }
    void clearSearch() override {}
    QUuid lastSearchId;
};

class FakeVirtualPathsUpdater : public AbstractVirtualPathsUpdater
{
public:
    MediaList removePathFromItems(const VirtualPath&, const MediaList&) override { return {}; }
    void movePathOfItems(const VirtualPath&, const VirtualPath&, const MediaList&) override {}
    MediaList addPathToItems(const VirtualPath&, const MediaList&) override { return {}; }
    bool processRequest(const PoolRequestPrivate&) override
    {
        ++executed;
        return true;
    }
    int executed = 0;
};

struct PoolFixture : ::testing::Test
{
    PoolFixture()
    {
        MediaItemsPoolPrivate::Neighbours n;
        n.loader = &loader;
        n.buffer = &buffer;
        n.cache = &cache;
        n.virtualPathsUpdater = &updater;
        n.clock = [this]() { return clock; };
        pool = std::make_unique<MediaItemsPoolPrivate>(std::shared_ptr<QThread>(), n);
    }
    ~PoolFixture() override
    {
        pool.reset();
        drain();
    }

    // Plays the loader for one folder or path request.
    void run(const MediaItemsRequestPtr& r, const MediaList& items, bool success = true)
    {
        pool->aboutToProcessRequest(*r);
        if (r->abandoned) {
            pool->requestAbandoned(r);
            return;
        }
        if (success)
            pool->virtualPathLoaded(r, r->path, r->recursive, items);
        pool->virtualPathLoadFinished(r, r->path, r->recursive, success);
        pool->requestProcessed(r, success);
    }

    MediaItem edited(const MediaItem& item, int rating)
    {
        item.data()->edit.starRating = rating;
        return item;
    }

    FakeLoader loader;
    FakeBuffer buffer;
    FakeCache cache;
    FakeVirtualPathsUpdater updater;
    qint64 clock = 0;
    std::unique_ptr<MediaItemsPoolPrivate> pool;
};

VirtualPath folderPath(const QString& f)
{
    return VirtualPath(FolderString(f));
}

} // namespace

TEST_F(PoolFixture, StartsWithUrgentIdsThenHashCounts)
{
    ASSERT_EQ(loader.queued.size(), 2);
    EXPECT_EQ(loader.queued[0]->kind, MediaItemsRequest::IdsAndVirtualPaths);
    EXPECT_EQ(loader.queued[1]->kind, MediaItemsRequest::HashCounts);
    EXPECT_TRUE(loader.queued[0]->urgent && loader.queued[1]->urgent);
}

// Debounced edits reach the buffer within the cap even while edits keep coming.
TEST_F(PoolFixture, EditsAreHandedOverWithinTwoSeconds)
{
    const MediaItem item = makeItem("/a/", "x.jpg");
    auto stepTo = [&](qint64 t) {
        for (; clock < t; clock += 100)
            pool->processPendingUpdatesTimeout();
        clock = t;
        pool->processPendingUpdatesTimeout();
    };

    // Two edits 1 s apart: one set, with the later state, at the 2 s cap.
    pool->updateChangedMediaItemsCallback({edited(item, 1)});
    drain();
    stepTo(1000);
    pool->updateChangedMediaItemsCallback({edited(item, 2)});
    drain();
    stepTo(1900);
    EXPECT_TRUE(buffer.sets.isEmpty());
    stepTo(2000);
    ASSERT_EQ(buffer.sets.size(), 1);
    EXPECT_EQ(buffer.sets[0].first, 5);
    ASSERT_EQ(buffer.sets[0].second.size(), 1);
    EXPECT_EQ(buffer.sets[0].second[0].starRating(), 2);
    stepTo(6000);
    EXPECT_EQ(buffer.sets.size(), 1);

    // An edit every second for 20 s: never more than 2 s without a hand-over.
    buffer.sets.clear();
    const qint64 start = clock;
    QList<qint64> handOvers;
    for (int s = 0; s < 20; ++s) {
        pool->updateChangedMediaItemsCallback({edited(item, s)});
        drain();
        for (int k = 0; k < 10; ++k) {
            const int before = buffer.sets.size();
            clock += 100;
            pool->processPendingUpdatesTimeout();
            if (buffer.sets.size() != before)
                handOvers.append(clock);
        }
    }
    ASSERT_FALSE(handOvers.isEmpty());
    EXPECT_LE(handOvers.first() - start, 2000);
    for (int i = 1; i < handOvers.size(); ++i)
        EXPECT_LE(handOvers[i] - handOvers[i - 1], 2000);
}

TEST_F(PoolFixture, QueuedEditGoesAfterItsPendingCopyAndWritesDetachedState)
{
    const MediaItem item = makeItem("/a/", "x.jpg");
    pool->updateChangedMediaItemsCallback({edited(item, 1)});
    drain();
    pool->queueChanges(5, {edited(item, 3)});
    item.data()->edit.starRating = 4; // later edits do not reach what was handed over
    ASSERT_EQ(buffer.sets.size(), 2);
    EXPECT_EQ(buffer.sets[0].second[0].starRating(), 1);
    EXPECT_EQ(buffer.sets[1].second[0].starRating(), 3);
    EXPECT_EQ(pool->pendingUpdateCount(), 0);
}

TEST(PoolRequestPriority, MapsPoolPrioritiesToLoaderPriorities)
{
    const QList<QPair<int, int>> cases{{10, 100}, {90, 0}, {100, -100}, {50, 50}, {0, 50}, {11, 50}};
    for (const auto& c : cases)
        EXPECT_EQ(MediaItemsPoolPrivate::requestPriority(c.first), c.second) << c.first;
}

TEST_F(PoolFixture, DuplicateFolderLoadIsAbandonedYetFinishes)
{
    int finished = 0;
    QObject::connect(pool.get(), &AbstractMediaItemsPoolPrivate::virtualPathLoadFinished,
                     [&](VirtualPath, bool) { ++finished; });
    bool more = false;
    EXPECT_TRUE(pool->folderMediaItems(FolderString("/a/"), false, true, nullptr, &more).isEmpty());
    EXPECT_TRUE(more);
    pool->folderMediaItems(FolderString("/a/"), false, false, nullptr, &more);
    const auto loads = loader.ofKind(MediaItemsRequest::FolderItems);
    ASSERT_EQ(loads.size(), 2);
    EXPECT_EQ(loads[0]->priority, -100);
    EXPECT_EQ(loads[1]->priority, 50);

    run(loads[0], {makeItem("/a/", "1.jpg"), makeItem("/a/", "2.jpg")});
    run(loads[1], {});
    EXPECT_TRUE(loads[1]->abandoned);
    EXPECT_EQ(finished, 2);
    EXPECT_EQ(pool->folderMediaItems(FolderString("/a/"), false, false, nullptr, &more).size(), 2);
    EXPECT_FALSE(more);
}

// A loader may finish a load before the read that queued it returns: the watcher must be
// listening by then, or its caller never hears the end of the load.
TEST_F(PoolFixture, WatcherHearsALoadThatEndsBeforeTheReadReturns)
{
    loader.onAdd = [this](const MediaItemsRequestPtr& r) {
        if (r->kind == MediaItemsRequest::Subfolders)
            pool->onMediaFoldersLoadFinished(r, {}, true);
        else
            pool->virtualPathLoadFinished(r, r->path, r->recursive, true);
    };
    const FolderString folder(QStringLiteral("/a/"));
    const VirtualPath kw(VirtualPath::KeywordScheme, QStringLiteral("People"));
    bool more = false;
    const QList<QPair<const char*, std::function<void(MediaItemsWatcher*)>>> reads{
        {"folderMediaItems", [&](MediaItemsWatcher* w) { pool->folderMediaItems(folder, false, false, w, &more); }},
        {"folderMediaFiles", [&](MediaItemsWatcher* w) { pool->folderMediaFiles(folder, w, &more); }},
        {"folderSubfolders", [&](MediaItemsWatcher* w) { pool->folderSubfolders(folder, w, &more); }},
        {"loadFolder", [&](MediaItemsWatcher* w) { more = pool->loadFolder(folder, false, false, w); }},
        {"loadCollection folder",
         [&](MediaItemsWatcher* w) { pool->loadCollection(folderPath("/a/"), false, &more, false, w); }},
        {"loadCollection keyword", [&](MediaItemsWatcher* w) { pool->loadCollection(kw, false, &more, false, w); }},
        {"virtualPathFolders", [&](MediaItemsWatcher* w) { pool->virtualPathFolders(kw, false, &more, false, w); }},
    };
    for (const auto& read : reads) {
        const bool listing = QByteArray(read.first) == "folderSubfolders";
        QPointer<MediaItemsWatcher> watcher
            = new MediaItemsWatcher(listing ? MediaItemsWatcher::FolderListing : MediaItemsWatcher::PathLoad);
        int ends = 0;
        QObject::connect(watcher, &MediaItemsWatcher::virtualPathLoaded,
                         [&](VirtualPath, bool, MediaList, bool stillMore) { ends += stillMore ? 0 : 1; });
        QObject::connect(watcher, &MediaItemsWatcher::mediaFoldersRetrieved,
                         [&](FolderString, FolderStringList) { ++ends; });
        more = false;
        read.second(watcher);
        EXPECT_TRUE(more) << read.first;
        drain();
        EXPECT_EQ(ends, 1) << read.first;
        delete watcher.data();
    }
}

TEST_F(PoolFixture, KeywordItemsInThreeFoldersQueueThreeFolderLoads)
{
    const VirtualPath kw(VirtualPath::KeywordScheme, QStringLiteral("People"));
    bool more = false;
    pool->loadCollection(kw, false, &more, false, nullptr);
    EXPECT_TRUE(more);
    const auto pathLoads = loader.ofKind(MediaItemsRequest::VirtualPathItems);
    ASSERT_EQ(pathLoads.size(), 1);
    run(pathLoads[0], {makeItem("/c/", "1.jpg", {kw}), makeItem("/a/", "2.jpg", {kw}), makeItem("/b/", "3.jpg", {kw})});
    const auto folderLoads = loader.ofKind(MediaItemsRequest::FolderItems);
    ASSERT_EQ(folderLoads.size(), 3);
    QStringList folders;
    for (const auto& r : folderLoads) {
        EXPECT_FALSE(r->recursive);
        EXPECT_EQ(r->priority, 50);
        folders << r->path.toFolder().toString();
    }
    EXPECT_EQ(folders, (QStringList{"/a/", "/b/", "/c/"}));
}

TEST_F(PoolFixture, ItemRequestFollowsTheOutcomeOfItsLoad)
{
    for (const bool success : {false, true}) {
        SCOPED_TRACE(success);
        const QString folder = success ? "/ok/" : "/bad/";
        const MediaItem item = makeItem(folder, "1.jpg");
        std::unique_ptr<PoolRequest> handle(pool->requestMediaItem(item));
        handle->setAutoDelete(false);
        loader.queued.clear();
        drain();
        ASSERT_EQ(loader.queued.size(), 1);
        const MediaItemsRequestPtr load = loader.queued[0];
        EXPECT_EQ(load->priority, -100);
        EXPECT_EQ(load->poolRequestId, handle->id());
        run(load, {item}, success);
        drain();
        EXPECT_EQ(handle->state(), success ? PoolRequestPrivate::Done : PoolRequestPrivate::Failed);
        EXPECT_EQ(pool->queuedRequestCount(), 0);
    }
}

TEST_F(PoolFixture, PathRequestRunsOnlyAfterASuccessfulLoad)
{
    const VirtualPath kw(VirtualPath::KeywordScheme, QStringLiteral("K"));
    for (const bool success : {false, true}) {
        SCOPED_TRACE(success);
        PRPVirtualPath del(PoolRequestPrivate::DeleteVirtualPath, {kw}, true);
        std::unique_ptr<PoolRequest> handle(new PoolRequest(del));
        handle->setAutoDelete(false);
        loader.queued.clear();
        pool->enqueueRequest(del);
        drain();
        ASSERT_EQ(loader.queued.size(), 1);
        EXPECT_EQ(loader.queued[0]->kind, MediaItemsRequest::VirtualPathItems);
        EXPECT_EQ(loader.queued[0]->poolRequestId, handle->id());
        run(loader.queued[0], {}, success);
        drain();
        EXPECT_EQ(handle->state(), success ? PoolRequestPrivate::Done : PoolRequestPrivate::Failed);
        EXPECT_EQ(updater.executed, success ? 1 : 0);
    }
}

TEST_F(PoolFixture, OnlyTheCurrentSearchIsAnnounced)
{
    QList<QSet<QUuid>> found;
    QObject::connect(pool.get(), &AbstractMediaItemsPoolPrivate::mediaItemsFound,
                     [&](UniPath, QSet<QUuid> ids) { found.append(ids); });
    SearchCriteria criteria;
    criteria.text = SearchTextParser(QStringLiteral("x"));
    const VirtualPath kw(VirtualPath::KeywordScheme, QStringLiteral("K"));
    bool searching = false;
    pool->searchMediaItems(criteria, kw, false, false, nullptr, &searching);
    EXPECT_TRUE(searching);
    pool->searchMediaItems(criteria, kw, false, false, nullptr, &searching);
    const auto searches = loader.ofKind(MediaItemsRequest::Search);
    ASSERT_EQ(searches.size(), 2);
    const QUuid a = QUuid::createUuid();
    pool->onSearchMediaItemsFinished(searches[0], {a}, true);
    EXPECT_TRUE(found.isEmpty());
    pool->onSearchMediaItemsFinished(searches[1], {a}, true);
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0], QSet<QUuid>{a});

    pool->searchMediaItems(SearchCriteria(), kw, false, false, nullptr, &searching);
    EXPECT_FALSE(searching);
    EXPECT_EQ(loader.ofKind(MediaItemsRequest::Search).size(), 2);
}

TEST_F(PoolFixture, FilterNoticesComePerFolderInNaturalOrder)
{
    const MediaItem in9 = makeItem("/b9/", "2.jpg"), in9b = makeItem("/b9/", "10.jpg");
    const MediaItem in10 = makeItem("/b10/", "1.jpg");
    for (const auto& f : {QStringLiteral("/b9/"), QStringLiteral("/b10/")}) {
        pool->loadFolder(FolderString(f), false, false, nullptr);
        run(loader.queued.last(), f == "/b9/" ? MediaList{in9, in9b} : MediaList{in10});
    }
    SearchCriteria criteria;
    criteria.text = SearchTextParser(QStringLiteral("x"));
    const VirtualPath root = folderPath("/");
    pool->searchMediaItems(criteria, root, true, false, nullptr, nullptr);
    pool->onSearchMediaItemsFinished(loader.ofKind(MediaItemsRequest::Search).last(), {in10.id()}, true);

    QList<QPair<QString, MediaList>> notices;
    QObject::connect(pool.get(), &AbstractMediaItemsPoolPrivate::mediaItemsFilteredIn,
                     [&](UniPath, FolderString folder, MediaList mis, QVariant) {
                         notices.append({folder.toString(), mis});
                     });
    const UniPath path(root, true);
    // A stale id and a path that is neither the search nor dynamic say nothing.
    pool->onFilteredIns(path, {in9}, QVariant::fromValue(QUuid::createUuid()));
    pool->onFilteredIns(UniPath(VirtualPath(VirtualPath::KeywordScheme, QStringLiteral("K")), false), {in9},
                        QVariant());
    EXPECT_TRUE(notices.isEmpty());

    pool->onFilteredIns(path, {in10, in9, in9b}, QVariant::fromValue(cache.lastSearchId));
    ASSERT_EQ(notices.size(), 1); // in10 was already found
    EXPECT_EQ(notices[0].first, "/b9/");
    ASSERT_EQ(notices[0].second.size(), 2);
    EXPECT_EQ(notices[0].second[0].id(), in9.id());

    notices.clear();
    pool->onFilteredIns(path, {in9}, QVariant::fromValue(cache.lastSearchId));
    EXPECT_TRUE(notices.isEmpty());
}

TEST_F(PoolFixture, QuitWaitsForRequestsThatMustFinishAndForWrites)
{
    std::unique_ptr<PoolRequest> item(pool->requestMediaItem(makeItem("/q/", "1.jpg")));
    item->setAutoDelete(false);
    EXPECT_TRUE(pool->readyToQuit());

    PRPVirtualPath del(PoolRequestPrivate::DeleteVirtualPath,
                       {VirtualPath(VirtualPath::KeywordScheme, QStringLiteral("K"))}, true);
    std::unique_ptr<PoolRequest> handle(new PoolRequest(del));
    handle->setAutoDelete(false);
    pool->enqueueRequest(del);
    EXPECT_FALSE(pool->readyToQuit());
    clock += MediaItemsPoolPrivate::kQuitDeadlineMs;
    EXPECT_TRUE(pool->readyToQuit());
    drain();
    EXPECT_EQ(handle->state(), PoolRequestPrivate::Failed);

    // Unwritten edits and changes held by the writer keep the thread.
    pool->updateChangedMediaItemsCallback({makeItem("/q/", "2.jpg")});
    EXPECT_TRUE(pool->hasPendingChanges());
    buffer.holding = true;
    EXPECT_FALSE(pool->readyToQuit());
    EXPECT_EQ(buffer.sets.size(), 1); // the quit question hands pending edits over
    buffer.holding = false;
    EXPECT_TRUE(pool->readyToQuit());
    pool->noteChangeAccepted();
    EXPECT_FALSE(pool->readyToQuit());
    pool->noteChangeApplied();
}

TEST_F(PoolFixture, FlushOnThePoolThreadRunsDirectly)
{
    pool->updateChangedMediaItemsCallback({makeItem("/f/", "1.jpg")});
    EXPECT_TRUE(pool->flushAndWait(1000));
    EXPECT_EQ(buffer.sets.size(), 1);
    EXPECT_EQ(buffer.flushes, 1);
}

TEST(MediaItemsPoolThread, FlushFromAnotherThreadWaitsForTheHandOver)
{
    FakeLoader loader;
    FakeBuffer buffer;
    FakeCache cache;
    MediaItemsPoolPrivate::Neighbours n;
    n.loader = &loader;
    n.buffer = &buffer;
    n.cache = &cache;
    auto thread = std::make_shared<QThread>();
    auto* pool = new MediaItemsPoolPrivate(thread, n);
    EXPECT_TRUE(pool->isRunning());
    pool->updateChangedMediaItemsCallback({makeItem("/f/", "1.jpg")});
    EXPECT_TRUE(pool->flushAndWait(5000));
    EXPECT_EQ(buffer.sets.size(), 1);
    EXPECT_FALSE(pool->hasPendingChanges());

    // Called on the pool's own thread, where a queued flush could never run while it waits.
    pool->updateChangedMediaItemsCallback({makeItem("/f/", "2.jpg")});
    bool flushed = false;
    QMetaObject::invokeMethod(
        pool, [&]() { flushed = pool->flushAndWait(2000); }, Qt::BlockingQueuedConnection);
    EXPECT_TRUE(flushed);
    EXPECT_EQ(buffer.sets.size(), 2);
    thread->quit();
    thread->wait();
    delete pool;
    EXPECT_FALSE(thread->isRunning());
}

TEST_F(PoolFixture, FailedHashCountsStayUnloadedAndAreReadAgain)
{
    const QUuid hash = QUuid::createUuid();
    bool more = false;
    pool->mediaFilesByHash(hash, &more);
    EXPECT_TRUE(more);
    loader.queued.clear();
    pool->onHashesLoadFinished(MediaItemsRequestPtr(new MediaItemsRequest()), {{1u, 1}}, false);
    EXPECT_TRUE(pool->containsHash(hash));
    ASSERT_EQ(loader.queued.size(), 1);
    EXPECT_EQ(loader.queued[0]->kind, MediaItemsRequest::HashCounts);
    pool->onHashesLoadFinished(loader.queued[0], {}, true);
    EXPECT_FALSE(pool->containsHash(hash));
}

namespace {
int debugMessages = 0;
void countMessages(QtMsgType, const QMessageLogContext&, const QString&)
{
    ++debugMessages;
}
} // namespace

TEST_F(PoolFixture, MissingItemsDumpThePoolOncePerCall)
{
    pool->loadFolder(FolderString("/l/"), false, false, nullptr);
    run(loader.queued.last(), {makeItem("/l/", "1.jpg")});
    MediaFileList files;
    for (const auto& f : {"/u1/", "/u2/", "/u3/"})
        files.append(makeItem(f, "1.jpg").mediaFile());
    debugMessages = 0;
    const QtMessageHandler old = qInstallMessageHandler(countMessages);
    bool more = true;
    const MediaList found = pool->mediaItemsForFiles(files, &more);
    qInstallMessageHandler(old);
    EXPECT_TRUE(found.isEmpty());
    EXPECT_FALSE(more);
    EXPECT_EQ(debugMessages, 1);
}

TEST(PoolLockOrder, AllowsOnlyTheItemsLockAroundTheMediaFilesLock)
{
    struct Case
    {
        PoolLockOrder::Lock outer, inner;
        bool ok;
    };
    const Case cases[] = {
        {PoolLockOrder::Items, PoolLockOrder::MediaFiles, true},
        {PoolLockOrder::Items, PoolLockOrder::VirtualPaths, false},
        {PoolLockOrder::Search, PoolLockOrder::Items, false},
        {PoolLockOrder::Pending, PoolLockOrder::Items, false},
        {PoolLockOrder::VirtualPaths, PoolLockOrder::MediaFiles, false},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(PoolLockOrder::enter(c.outer));
        EXPECT_EQ(PoolLockOrder::enter(c.inner), c.ok) << c.outer << " " << c.inner;
        PoolLockOrder::leave(c.inner);
        PoolLockOrder::leave(c.outer);
        EXPECT_FALSE(PoolLockOrder::holdsAny());
    }
}

TEST_F(PoolFixture, EditsByOtherHandlersBecomePendingButTheUpdatersOwnDoNot)
{
    MediaItemHandler<MediaItemHandlerMode::All> model(77);
    int emitted = 0;
    QObject::connect(pool->updater(), &MediaItemsUpdaterPrivate::doUpdateChangedMediaItems,
                     [&](MediaList mis) { emitted += mis.size(); });
    const MediaItem a = makeItem("/h/", "1.jpg"), b = makeItem("/h/", "2.jpg");
    pool->updater()->notifyItemsChanged({a});
    pool->updater()->notifyItemChanged(a);
    EXPECT_EQ(emitted, 0);
    EXPECT_EQ(pool->pendingUpdateCount(), 0);
    model.notifyItemChanged(a);
    model.notifyItemsParamsChanged({a, b});
    EXPECT_EQ(emitted, 3);
    EXPECT_EQ(pool->pendingUpdateCount(), 2);
}

TEST(MediaItemsUpdater, PrepareAddMakesOneNewItemPerFileInOrder)
{
    MediaItemsUpdaterPrivate updater;
    QList<MediaList> added;
    QObject::connect(&updater, &MediaItemsUpdaterPrivate::doAddMediaItems, [&](MediaList mis) { added.append(mis); });
    MediaFileList files;
    for (const auto& name : {"c.jpg", "a.jpg", "b.jpg"})
        files.append(makeItem("/p/", name).mediaFile());
    updater.prepareAddMediaItems(files);
    updater.prepareAddMediaItems({});
    ASSERT_EQ(added.size(), 2);
    ASSERT_EQ(added[0].size(), 3);
    QSet<QUuid> ids;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(added[0][i].filePath().fileName, files[i].filePath().fileName);
        EXPECT_EQ(added[0][i].type(), MediaItem::ImageItemType);
        ids.insert(added[0][i].id());
    }
    EXPECT_EQ(ids.size(), 3);
    EXPECT_TRUE(added[1].isEmpty());
}
