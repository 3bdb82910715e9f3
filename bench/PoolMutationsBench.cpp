// The catalogue-backed pool's mutations, each through the updater to recording callbacks:
// (a) a folder move of 100,000 files in 2,000 subfolders, (b) 10,000 single-file moves,
// (c) 10,000 files added to one folder, one report each.
//   pool_mutations              prints the three times in ms
//   pool_mutations --dump=DIR   writes DIR/tree.tsv and DIR/single.tsv (folder, name) for sqlite3
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>
#include <QThread>

#include "FrameworkLib/mediaitems/ImageMediaItem.h"
#include "FrameworkLib/mediapool/MediaItemsPoolPrivate.h"
#include "FrameworkLib/mediapool/MediaItemsUpdaterPrivate.h"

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

bool writeRows(const QString& path, int count, bool tree)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QTextStream out(&file);
    for (int i = 0; i < count; ++i)
        out << (tree ? treeFolder(i % 2000) : QStringLiteral("/m/")) << '\t' << nameOf(i) << '\n';
    return true;
}

class NullLoader : public AbstractPoolLoader
{
public:
    void setListener(PoolLoaderListener*) override {}
    void addRequest(const MediaItemsRequestPtr&) override {}
    void processRequest(const MediaItemsRequestPtr&) override {}
};

class NullBuffer : public AbstractPoolWriteBuffer
{
public:
    void add(int, const MediaList&) override {}
    void add(int, const QVariant&) override {}
    void add(int, const MediaList&, const QVariant&) override {}
    void flush(bool) override {}
    bool hasPendingChanges() const override { return false; }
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

struct Bench
{
    Bench()
    {
        MediaItemsPoolPrivate::Neighbours n;
        n.loader = &loader;
        n.buffer = &buffer;
        n.cache = &cache;
        pool = std::make_unique<MediaItemsPoolPrivate>(std::shared_ptr<QThread>(), n);
        auto* u = pool->updater();
        QObject::connect(u, &MediaItemsUpdaterPrivate::doAddMediaItems, [this](MediaList mis) { done += mis.size(); });
        QObject::connect(u, &MediaItemsUpdaterPrivate::doMoveMediaItems,
                         [this](MediaFileList a, MediaFileList) { done += a.size(); });
        QObject::connect(u, &MediaItemsUpdaterPrivate::doMoveFolder,
                         [this](FolderString, FolderString, int count) { done += count; });
        MediaFilesPoolPrivate::HashCounts counts;
        pool->onHashesLoadFinished(MediaItemsRequestPtr(new MediaItemsRequest(MediaItemsRequest::HashCounts, 50)),
                                   counts, true);
    }

    // Loads folders as the catalogue loader would, root's subtree deep-loaded.
    void load(const QString& root, const QVector<QPair<QString, MediaList>>& folders)
    {
        for (const auto& f : folders) {
            MediaList items = f.second;
            std::stable_sort(items.begin(), items.end(), &FolderKeyOrderedPool::itemLess);
            const VirtualPath path{FolderString(f.first)};
            pool->virtualPathLoaded(
                MediaItemsRequestPtr(new MediaItemsRequest(MediaItemsRequest::FolderItems, path, false, 50)), path,
                false, items);
        }
        const VirtualPath path{FolderString(root)};
        pool->virtualPathLoadFinished(
            MediaItemsRequestPtr(new MediaItemsRequest(MediaItemsRequest::FolderItems, path, true, 50)), path, true,
            true);
    }

    void deliver() { QCoreApplication::sendPostedEvents(); }

    NullLoader loader;
    NullBuffer buffer;
    NullCache cache;
    std::unique_ptr<MediaItemsPoolPrivate> pool;
    qint64 done = 0;
};

MediaItem itemOf(const QString& folder, const QString& name)
{
    return MediaItem(std::make_shared<ImageMediaItem::ImageData>(QUuid::createUuid(), MediaFile(folder, name)));
}

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--dump=", 7) == 0) {
            const QString dir = QString::fromLocal8Bit(argv[i] + 7);
            return writeRows(dir + "/tree.tsv", 100000, true) && writeRows(dir + "/single.tsv", 10000, false) ? 0 : 1;
        }
    }
    QCoreApplication app(argc, argv);
    Bench bench;

    QVector<QPair<QString, MediaList>> tree(2000);
    for (int f = 0; f < 2000; ++f)
        tree[f].first = treeFolder(f);
    for (int i = 0; i < 100000; ++i)
        tree[i % 2000].second.append(itemOf(treeFolder(i % 2000), nameOf(i)));
    MediaList single;
    for (int i = 0; i < 10000; ++i)
        single.append(itemOf(QStringLiteral("/m/"), nameOf(i)));
    bench.load(QStringLiteral("/a/"), tree);
    bench.load(QStringLiteral("/m/"), {{QStringLiteral("/m/"), single}});
    bench.load(QStringLiteral("/n/"), {{QStringLiteral("/n/"), {}}});
    bench.load(QStringLiteral("/add/"), {{QStringLiteral("/add/"), {}}});

    auto start = Clock::now();
    const bool movedTree
        = bench.pool->moveFolder(FolderString(QStringLiteral("/a/")), FolderString(QStringLiteral("/b/")))
        == PoolMutation::Accepted;
    bench.deliver();
    const double treeMs = msSince(start);
    const qint64 treeDone = bench.done;

    bench.done = 0;
    start = Clock::now();
    int accepted = 0;
    for (int i = 0; i < 10000; ++i) {
        const QString name = nameOf(i);
        accepted += bench.pool->moveMediaItems(MediaFile(QStringLiteral("/m/"), name),
                                               MediaFile(QStringLiteral("/n/"), name))
            == PoolMutation::Accepted;
    }
    bench.deliver();
    const double movesMs = msSince(start);
    const qint64 movesDone = bench.done;

    bench.done = 0;
    start = Clock::now();
    int added = 0;
    for (int i = 0; i < 10000; ++i)
        added += bench.pool->addMediaItems(FolderString(QStringLiteral("/add/")),
                                           {MediaFile(QStringLiteral("/add/"), nameOf(i))})
            == PoolMutation::Accepted;
    bench.deliver();
    const double addMs = msSince(start);

    if (!movedTree || treeDone != 100000 || accepted != 10000 || movesDone != 10000 || added != 10000
        || bench.done != 10000) {
        std::fprintf(stderr, "pool_mutations: a change went missing (%d %lld %d %lld %d %lld)\n", int(movedTree),
                     static_cast<long long>(treeDone), accepted, static_cast<long long>(movesDone), added,
                     static_cast<long long>(bench.done));
        return 1;
    }
    std::printf("folder move of 100,000 files in 2,000 folders: %.2f ms\n", treeMs);
    std::printf("10,000 single-file moves: %.2f ms\n", movesMs);
    std::printf("10,000 files added to one folder: %.2f ms\n", addMs);
    return 0;
}
