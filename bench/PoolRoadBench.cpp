// The whole road of a change through the catalogue-backed pool, from the call to the last
// change set in a recording buffer: (a) 10,000 files added to one folder and then filled,
// (b) a folder of 100,000 items in 2,000 subfolders deleted, (c) a keyword on 20,000 items
// moved below another.
//   pool_road   prints the three times in ms
#include <chrono>
#include <cstdio>
#include <memory>

#include <QCoreApplication>
#include <QThread>

#include "FrameworkLib/mediaitems/ImageMediaItem.h"
#include "FrameworkLib/mediaitems/MediaItemHandler.h"
#include "FrameworkLib/mediapool/MediaItemsPoolPrivate.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

QString treeFolder(int f)
{
    return QStringLiteral("/a/%1/%2/").arg(f / 50).arg(f % 50);
}

QString nameOf(int i)
{
    return QStringLiteral("IMG_%1.jpg").arg((i * 7919) % 100000, 5, 10, QLatin1Char('0'));
}

QUuid hashOf(int i)
{
    return QUuid(quint32(i + 1), 0, 0, 0, 0, 0, 0, 0, 0, 0, 2);
}

class NullLoader : public AbstractPoolLoader
{
public:
    void setListener(PoolLoaderListener*) override {}
    void addRequest(const MediaItemsRequestPtr&) override {}
    void processRequest(const MediaItemsRequestPtr&) override {}
};

// Counts the items of every change set, by kind.
class RecordingBuffer : public AbstractPoolWriteBuffer
{
public:
    void add(int type, const MediaList& items) override { counts[type] += items.size(); }
    void add(int type, const QVariant&) override { counts[type] += 1; }
    void add(int type, const MediaList& items, const QVariant&) override { counts[type] += items.size(); }
    void flush(bool) override {}
    bool hasPendingChanges() const override { return false; }
    QHash<int, qint64> counts;
};

class NullCache : public AbstractPoolUncommittedCache
{
public:
    void setActive(bool) override {}
    void addPending(int, const MediaList&) override {}
    void opStarted(int, const MediaList&) override {}
    void opDone(int, const MediaList&) override {}
    bool search(const UniPath&, const SearchCriteria&, MediaList*, MediaList*, const QUuid&) override { return false; }
    void clearSearch() override {}
};

class NullRegistry : public AbstractVirtualPathRegistry
{
public:
    VirtualPath addVirtualPath(const VirtualPath& path) override { return path; }
    bool contains(const VirtualPath&) const override { return true; }
};

MediaItem itemOf(const QString& folder, const QString& name, int hash)
{
    MediaFileInfo info(FilePathString(folder, name), QDateTime(), hashOf(hash), 100);
    return MediaItem(std::make_shared<ImageMediaItem::ImageData>(QUuid::createUuid(), MediaFile(info, {})));
}

void deliver()
{
    for (int i = 0; i < 4; ++i)
        QCoreApplication::sendPostedEvents();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    NullLoader loader;
    RecordingBuffer buffer;
    NullCache cache;
    NullRegistry registry;
    MediaItemsPoolPrivate::Neighbours n;
    n.loader = &loader;
    n.buffer = &buffer;
    n.cache = &cache;
    n.registry = &registry;
    auto pool = std::make_unique<MediaItemsPoolPrivate>(std::shared_ptr<QThread>(), n);
    pool->onHashesLoadFinished(MediaItemsRequestPtr(new MediaItemsRequest(MediaItemsRequest::HashCounts, 50)), {},
                               true);
    auto load = [&pool](const QString& folder, const MediaList& unsorted, bool deep) {
        MediaList items = unsorted;
        std::stable_sort(items.begin(), items.end(), &FolderKeyOrderedPool::itemLess);
        const VirtualPath path{FolderString(folder)};
        pool->virtualPathLoaded(
            MediaItemsRequestPtr(new MediaItemsRequest(MediaItemsRequest::FolderItems, path, false, 50)), path, false,
            items);
        if (deep)
            pool->virtualPathLoadFinished(
                MediaItemsRequestPtr(new MediaItemsRequest(MediaItemsRequest::FolderItems, path, true, 50)), path, true,
                true);
    };

    // (a) added, then filled one by one.
    load(QStringLiteral("/add/"), {}, true);
    MediaFileList files;
    for (int i = 0; i < 10000; ++i)
        files.append(MediaFile(
            MediaFileInfo(FilePathString(QStringLiteral("/add/"), nameOf(i)), QDateTime(), hashOf(200000 + i), 100),
            {}));
    auto start = Clock::now();
    bool ok = pool->addMediaItems(FolderString(QStringLiteral("/add/")), files) == PoolMutation::Accepted;
    deliver();
    bool more = false;
    for (const MediaItem& item :
         pool->folderMediaItems(FolderString(QStringLiteral("/add/")), false, false, nullptr, &more)) {
        MediaItem read = item.detachedCopy();
        read.setLoaded(true);
        ok = pool->fillMediaItem(VirtualMediaItem({read})) && ok;
    }
    deliver();
    const double addMs = msSince(start);
    const qint64 filled = buffer.counts.value(0);

    // (b) a folder of 100,000 items in 2,000 subfolders.
    QVector<MediaList> tree(2000);
    for (int i = 0; i < 100000; ++i)
        tree[i % 2000].append(itemOf(treeFolder(i % 2000), nameOf(i), i));
    load(QStringLiteral("/a/"), {}, false);
    for (int f = 0; f < 2000; ++f)
        load(treeFolder(f), tree[f], false);
    const VirtualPath a{FolderString(QStringLiteral("/a/"))};
    pool->virtualPathLoadFinished(
        MediaItemsRequestPtr(new MediaItemsRequest(MediaItemsRequest::FolderItems, a, true, 50)), a, true, true);
    start = Clock::now();
    ok = pool->delFolder(FolderString(QStringLiteral("/a/")), {}, false) == PoolMutation::Accepted && ok;
    deliver();
    const double delMs = msSince(start);
    const qint64 trashed = buffer.counts.value(1);

    // (c) a keyword on 20,000 items moved below another.
    const VirtualPath year(VirtualPath::KeywordScheme, QStringList{QStringLiteral("2019")});
    const VirtualPath trips(VirtualPath::KeywordScheme, QStringList{QStringLiteral("Trips")});
    const VirtualPath moved(VirtualPath::KeywordScheme, QStringList{QStringLiteral("Trips"), QStringLiteral("2019")});
    MediaList tagged;
    for (int i = 0; i < 20000; ++i) {
        MediaItem item = itemOf(QStringLiteral("/k/"), nameOf(i), 300000 + i);
        item.data()->edit.virtualPaths.insert(year);
        tagged.append(item);
    }
    load(QStringLiteral("/k/"), tagged, true);
    MediaItemHandler<MediaItemHandlerMode::Send> loader90(90);
    loader90.notifyPoolItemsEvent(tagged, 0);
    for (const VirtualPath& p : {year, trips, moved}) {
        // As the catalogue loader answers: the paths with nothing under them become keys too.
        const MediaItemsRequestPtr none(new MediaItemsRequest());
        pool->virtualPathLoaded(none, p, true, {});
        pool->virtualPathLoadFinished(none, p, true, true);
    }
    start = Clock::now();
    PoolRequest* request = pool->moveVirtualPath(year, moved);
    request->setAutoDelete(false);
    for (int i = 0;
         i < 20 && request->state() != PoolRequestPrivate::Done && request->state() != PoolRequestPrivate::Failed; ++i)
        deliver();
    const double moveMs = msSince(start);
    ok = request->state() == PoolRequestPrivate::Done && ok;
    delete request;
    ok = pool->virtualPathItems(moved, false).size() == 20000 && ok;

    if (!ok || filled != 10000 || trashed != 100000) {
        std::fprintf(stderr, "pool_road: a change went missing (filled %lld, trashed %lld)\n",
                     static_cast<long long>(filled), static_cast<long long>(trashed));
        return 1;
    }
    std::printf("10,000 files added and filled: %.2f ms\n", addMs);
    std::printf("folder of 100,000 items in 2,000 subfolders deleted: %.2f ms\n", delMs);
    std::printf("keyword on 20,000 items moved: %.2f ms\n", moveMs);
    return 0;
}
