// The catalogue-backed media items pool filled from a catalogue file and used at scale.
//
//   pool_load make  --dir D --items N   writes D/cat.db and D/extra.db (N items in 2,000
//                                       folders) and D/reads.sql: the loader's folder query
//                                       and its per-folder item statement for every folder,
//                                       parameters set, for the sqlite3 shell
//   pool_load load  --dir D --items N   the whole job as one command: opens the catalogue,
//                                       makes the pool on its loading thread, reads "/"
//                                       recursively and waits for the end of the load
//   pool_load lock  --dir D --items N [--reads R]
//                                       after the load, R recursive reads of "/" from
//                                       another thread; each call holds the items lock for
//                                       reading for nearly all of its time, so the longest
//                                       call bounds the longest read-lock hold
//   pool_load edits --dir D --items N [--edits E] [--rate HZ]
//                                       after the load, E item edits (each a different item)
//                                       at HZ a second; the largest delay from an edit to
//                                       the pool's hand-over of it to the write buffer
//
// PoolLoadBench.sh times the load command beside the sqlite3 shell running reads.sql.

#include "FrameworkLib/db/DBIdProvider.h"
#include "FrameworkLib/db/DBOpsUncommitedCache.h"
#include "FrameworkLib/db/DBThread.h"
#include "FrameworkLib/db/Database.h"
#include "FrameworkLib/mediapool/CatalogueMediaItemsPool.h"
#include "FrameworkLib/mediapool/LoaderStatements.h"
#include "FrameworkLib/mediapool/MediaItemsPoolLoader.h"
#include "FrameworkLib/mediapool/MediaItemsPoolPrivate.h"
#include "FrameworkLib/mediapool/MediaItemsWatcher.h"
#include "FrameworkLib/mediapool/PoolBridges.h"

#include "LoaderBenchSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr int kFolders = 2000;
const FolderString kRoot(QStringLiteral("/"));

qint64 monotonicMs()
{
    static QElapsedTimer clock;
    static const bool started = (clock.start(), true);
    Q_UNUSED(started);
    return clock.elapsed();
}

// Items 1..items, folder by folder in blocks; ids are their numbers.
bool fill(const QSqlDatabase& db, int items)
{
    const int perFolder = std::max(1, items / kFolders);
    const QString range
        = QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) ").arg(items);
    const QString folderOf = QStringLiteral("min(%1, 1 + (i - 1) / %2)").arg(kFolders).arg(perFolder);
    const QString edit = QStringLiteral("printf('{%08x-0000-0000-0000-000000000001}', i)");
    if (!exec(db, QStringLiteral("BEGIN")))
        return false;
    const bool ok = exec(db,
                         QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                                        "INSERT INTO Folders (Id, Path) SELECT i, printf('/bench/f%04d/', i) FROM n")
                             .arg(kFolders))
        && exec(db,
                range
                    + QStringLiteral("INSERT INTO MediaFiles (Id, FileName, FileType, LastModified, Hash, MiniHash, "
                                     "FileSize) SELECT i, printf('IMG_%d.jpg', (i * 7919) % 1000003), 1, "
                                     "'2024-01-01T00:00:00.000Z', printf('{%08x-0000-0000-0000-000000000002}', i), "
                                     "i % 65536, 1000 FROM n"))
        && exec(db,
                range
                    + QStringLiteral("INSERT INTO Media (Id, MediaFileId, CaptureTime) SELECT i, i, "
                                     "'2024-01-01T00:00:00.000Z' FROM n"))
        && exec(db,
                range
                    + QStringLiteral("INSERT INTO Edits (Id, Master, VirtualFileId, Deleted, Validity, HasEdits, "
                                     "UncroppedWidth, UncroppedHeight, Width, Height, MediaFileId, SearchId) SELECT "
                                     "%1, %1, '', 0, 0, 0, 6000, 4000, 6000, 4000, i, i FROM n")
                          .arg(edit))
        && exec(db, range + QStringLiteral("INSERT INTO RenderParams (EditId, Value) SELECT %1, '' FROM n").arg(edit))
        && exec(db,
                range
                    + QStringLiteral("INSERT INTO FolderEdits (EditId, FolderId, SeqNo) SELECT %1, %2, 0 FROM n")
                          .arg(edit, folderOf));
    return exec(db, ok ? QStringLiteral("COMMIT") : QStringLiteral("ROLLBACK")) && ok;
}

// What the loader runs for a recursive read of "/": the folder query once, then the item
// statement per folder.
void writeReads(QTextStream& out)
{
    out << ".parameter set :path \"'/'\"\n.parameter set :pathEnd \"'0'\"\n"
        << LoaderSql::folderPathQuery(true) << ";\n.parameter clear\n";
    for (int id = 1; id <= kFolders; ++id)
        out << ".parameter set :folderId " << id << "\n" << LoaderSql::folderItemsSql << ";\n";
}

// Records when each item was handed over; writes nothing.
class RecordingBuffer : public AbstractPoolWriteBuffer
{
public:
    void add(int type, const MediaList& items) override
    {
        const qint64 t = monotonicMs();
        QMutexLocker lock(&mutex_);
        if (type == 5) {
            for (const MediaItem& mi : items)
                handedOver_.insert(mi.id(), t);
        }
    }
    void add(int, const QVariant&) override {}
    void add(int type, const MediaList& items, const QVariant&) override { add(type, items); }
    void flush(bool) override {}
    bool hasPendingChanges() const override { return false; }

    QHash<QUuid, qint64> handedOver() const
    {
        QMutexLocker lock(&mutex_);
        return handedOver_;
    }

private:
    mutable QMutex mutex_;
    QHash<QUuid, qint64> handedOver_;
};

// The pool's neighbours as the factory makes them, with the write buffer given: all of
// them live in the loading thread.
struct PoolWithBuffer
{
    DBIdProvider ids;
    std::unique_ptr<MediaItemsPoolLoader> loader;
    std::unique_ptr<DBOpsUncommitedCache> cache;
    std::unique_ptr<PoolLoaderBridge> loaderBridge;
    std::unique_ptr<PoolUncommittedCacheBridge> cacheBridge;
    std::unique_ptr<MediaItemsPoolPrivate> pool;

    PoolWithBuffer(const std::shared_ptr<DBThread>& thread, AbstractPoolWriteBuffer* buffer)
    {
        registerPoolMetaTypes();
        ids.setOwnerThread(thread.get());
        loader = std::make_unique<MediaItemsPoolLoader>(thread, ids);
        cache = std::make_unique<DBOpsUncommitedCache>(DBOpsUncommitedCache::MemoryStore);
        loaderBridge = std::make_unique<PoolLoaderBridge>(loader.get());
        cacheBridge = std::make_unique<PoolUncommittedCacheBridge>(cache.get());
        for (QObject* o :
             std::initializer_list<QObject*>{loader.get(), cache.get(), loaderBridge.get(), cacheBridge.get()})
            o->moveToThread(thread.get());
        MediaItemsPoolPrivate::Neighbours n;
        n.loader = loaderBridge.get();
        n.buffer = buffer;
        n.cache = cacheBridge.get();
        n.idProvider = &ids;
        pool = std::make_unique<MediaItemsPoolPrivate>(thread, n);
        cacheBridge->attach(pool.get());
    }
};

// Asks for "/" recursively and runs this thread's event loop until the watcher reports
// the end of the load; the watcher's notices arrive queued, so the loop must run here.
// Returns the number of items the read gives afterwards, or -1.
int loadEverything(MediaItemsPoolPrivate& pool, int timeoutMs)
{
    auto* watcher = new MediaItemsWatcher(MediaItemsWatcher::PathLoad);
    QEventLoop loop;
    bool ended = false;
    QObject::connect(watcher, &MediaItemsWatcher::virtualPathLoaded, &loop,
                     [&](const VirtualPath&, bool, const MediaList&, bool more) {
                         if (!more) {
                             ended = true;
                             loop.quit();
                         }
                     });
    QObject::connect(&pool, &AbstractMediaItemsPoolPrivate::virtualPathLoadFailed, &loop,
                     [&](const VirtualPath&, bool) { loop.quit(); });
    bool more = false;
    pool.folderMediaItems(kRoot, true, true, watcher, &more);
    if (more) {
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        loop.exec();
        if (!ended) {
            std::fprintf(stderr, "the recursive load of / did not end\n");
            return -1;
        }
    }
    const MediaList items = pool.folderMediaItems(kRoot, true, false, nullptr, &more);
    return more ? -1 : items.size();
}

struct Catalogue
{
    Database main{QStringLiteral("pool_load_main")};
    Database extra{QStringLiteral("pool_load_extra")};
    std::shared_ptr<DBThread> thread;

    bool open(const QDir& dir)
    {
        if (!initCatalogue(main, extra, dir))
            return false;
        thread = main.addThread(DBThread::Loading, QStringLiteral("MediaItemsPool"));
        thread->attachExtraConnection(*extra.connection(), QStringLiteral("MediaItemsPoolExtra"));
        return true;
    }
    void stop()
    {
        thread->quitNow();
        thread->wait();
    }
};

int argInt(const QStringList& args, const QString& name, int fallback)
{
    const int at = args.indexOf(name);
    return at >= 0 && at + 1 < args.size() ? args[at + 1].toInt() : fallback;
}

int make(const QDir& dir, int items)
{
    Database main(QStringLiteral("pool_load_main"));
    Database extra(QStringLiteral("pool_load_extra"));
    if (!initCatalogue(main, extra, dir) || !fill(main.dbConnection(), items)) {
        std::fprintf(stderr, "could not build the catalogue\n");
        return 1;
    }
    if (!writeFile(dir.filePath(QStringLiteral("reads.sql")), writeReads)) {
        std::fprintf(stderr, "could not write reads.sql\n");
        return 1;
    }
    return 0;
}

int load(const QDir& dir, int items)
{
    QElapsedTimer timer;
    timer.start();
    Catalogue catalogue;
    if (!catalogue.open(dir))
        return 1;
    const std::shared_ptr<MediaItemsPoolPrivate> pool = MediaItemsPoolFactory::makeDatabasePool(catalogue.thread);
    const int got = loadEverything(*pool, 600000);
    const double ms = timer.nsecsElapsed() / 1e6;
    catalogue.stop();
    if (got != items) {
        std::fprintf(stderr, "%d items in the pool instead of %d\n", got, items);
        return 1;
    }
    std::printf("loaded %d items in %d folders: %.1f ms\n", got, kFolders, ms);
    return 0;
}

int lock(const QDir& dir, int items, int reads)
{
    Catalogue catalogue;
    if (!catalogue.open(dir))
        return 1;
    const std::shared_ptr<MediaItemsPoolPrivate> pool = MediaItemsPoolFactory::makeDatabasePool(catalogue.thread);
    if (loadEverything(*pool, 600000) != items) {
        catalogue.stop();
        return 1;
    }
    std::vector<double> times;
    int wrong = 0;
    std::thread reader([&] {
        for (int i = 0; i < reads; ++i) {
            bool more = true;
            QElapsedTimer t;
            t.start();
            const MediaList got = pool->folderMediaItems(kRoot, true, false, nullptr, &more);
            times.push_back(t.nsecsElapsed() / 1e6);
            if (more || got.size() != items)
                ++wrong;
        }
    });
    reader.join();
    catalogue.stop();
    if (wrong) {
        std::fprintf(stderr, "%d reads were incomplete\n", wrong);
        return 1;
    }
    std::sort(times.begin(), times.end());
    std::printf("recursive read of %d items, %d reads: longest %.2f ms, median %.2f ms\n", items, reads, times.back(),
                times[times.size() / 2]);
    return 0;
}

int edits(const QDir& dir, int items, int count, int rate)
{
    Catalogue catalogue;
    if (!catalogue.open(dir))
        return 1;
    RecordingBuffer buffer;
    PoolWithBuffer made(catalogue.thread, &buffer);
    MediaItemsPoolPrivate& pool = *made.pool;
    if (loadEverything(pool, 600000) != items) {
        catalogue.stop();
        return 1;
    }
    bool more = false;
    MediaList all = pool.folderMediaItems(kRoot, true, false, nullptr, &more);
    count = std::min(count, int(all.size()));
    std::vector<qint64> editedAt(size_t(count), 0);
    // Edits on their own thread at a steady rate, as the updater reports them one by one.
    std::thread editor([&] {
        using Clock = std::chrono::steady_clock;
        const auto start = Clock::now();
        const auto step = std::chrono::microseconds(1000000 / std::max(1, rate));
        for (int i = 0; i < count; ++i) {
            std::this_thread::sleep_until(start + step * i);
            editedAt[size_t(i)] = monotonicMs();
            pool.updateChangedMediaItemsCallback(MediaList{all[i]});
        }
    });
    editor.join();
    // The last edits are handed over by the pool's own timer.
    const qint64 waitUntil = monotonicMs() + 10000;
    QHash<QUuid, qint64> handed = buffer.handedOver();
    while (handed.size() < count && monotonicMs() < waitUntil) {
        QThread::msleep(50);
        handed = buffer.handedOver();
    }
    catalogue.stop();
    qint64 worst = 0;
    double sum = 0;
    int missing = 0;
    for (int i = 0; i < count; ++i) {
        const auto it = handed.constFind(all[i].id());
        if (it == handed.constEnd()) {
            ++missing;
            continue;
        }
        const qint64 delay = it.value() - editedAt[size_t(i)];
        worst = std::max(worst, delay);
        sum += delay;
    }
    if (missing) {
        std::fprintf(stderr, "%d edits were never handed over\n", missing);
        return 1;
    }
    std::printf("%d edits at %d/s: largest delay to hand-over %lld ms, mean %.0f ms\n", count, rate,
                static_cast<long long>(worst), sum / count);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int dirAt = args.indexOf(QStringLiteral("--dir"));
    const int items = argInt(args, QStringLiteral("--items"), 20000);
    if (args.size() < 2 || dirAt < 0 || dirAt + 1 >= args.size() || items < kFolders) {
        std::fprintf(stderr,
                     "usage: pool_load make|load|lock|edits --dir folder --items N (N >= %d) "
                     "[--reads R] [--edits E] [--rate HZ]\n",
                     kFolders);
        return 2;
    }
    const QDir dir(args[dirAt + 1]);
    const QString mode = args[1];
    if (mode == QLatin1String("make"))
        return make(dir, items);
    if (mode == QLatin1String("load"))
        return load(dir, items);
    if (mode == QLatin1String("lock"))
        return lock(dir, items, std::max(1, argInt(args, QStringLiteral("--reads"), 10)));
    if (mode == QLatin1String("edits"))
        return edits(dir, items, argInt(args, QStringLiteral("--edits"), 10000),
                     argInt(args, QStringLiteral("--rate"), 100));
    std::fprintf(stderr, "unknown mode %s\n", qPrintable(mode));
    return 2;
}
