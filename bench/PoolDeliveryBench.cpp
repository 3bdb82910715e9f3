// Delivery of loaded items from the pool implementation to front ends in other threads:
// a scripted loader hands 100,000 items in 200 batches to a pool that announces them with
// its signals; one or four front ends, each in its own thread, asked for the folder first.
// Prints the time from the first batch to the last front end's final moreMediaItems.
//   pool_delivery [--frontends=N] [--items=N] [--batches=N]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <memory>
#include <vector>

#include "FrameworkLib/core/Service.h"
#include "FrameworkLib/db/DBConnection.h"
#include "FrameworkLib/db/DBOperationParams.h"
#include "FrameworkLib/db/DBThread.h"
#include "FrameworkLib/mediapool/LiteMediaItemsPoolPrivate.h"
#include "FrameworkLib/mediapool/MediaItemsPool.h"
#include "FrameworkLib/mediapool/MediaItemsWatcher.h"
#include "FrameworkLib/mediapool/PoolBinding.h"
#include "FrameworkLib/mediapool/PoolNeighbours.h"

namespace {

const FolderString kFolder(QStringLiteral("/bench/"));

// Replays prepared batches for every request it processes.
class ScriptedLoader : public AbstractPoolLoader
{
public:
    explicit ScriptedLoader(std::vector<MediaList> batches) : batches_(std::move(batches)) {}
    void setListener(PoolLoaderListener* listener) override { listener_ = listener; }
    void addRequest(const MediaItemsRequestPtr& request) override { processRequest(request); }
    void processRequest(const MediaItemsRequestPtr& request) override
    {
        listener_->aboutToProcessRequest(*request);
        if (request->abandoned) {
            listener_->requestAbandoned(request);
            return;
        }
        for (const MediaList& batch : batches_)
            listener_->virtualPathLoaded(request, request->path, request->recursive, batch);
        listener_->virtualPathLoadFinished(request, request->path, request->recursive, true);
        listener_->requestProcessed(request, true);
    }

private:
    std::vector<MediaList> batches_;
    PoolLoaderListener* listener_ = nullptr;
};

// A pool whose folders are never in memory: every read points its watcher at the load
// to come, and loader results become the pool's signals.
class LoadingPool : public LiteMediaItemsPoolPrivate, public PoolLoaderListener
{
public:
    MediaList folderMediaItems(const FolderString& folder, bool recursive, bool, MediaItemsWatcher* watcher,
                               bool* more) override
    {
        pointWatcher(watcher, VirtualPath(folder), recursive, true);
        if (more)
            *more = true;
        return {};
    }
    void aboutToProcessRequest(MediaItemsRequest&) override {}
    void requestAbandoned(const MediaItemsRequestPtr&) override {}
    void requestProcessed(const MediaItemsRequestPtr&, bool) override {}
    void virtualPathLoaded(const MediaItemsRequestPtr&, const VirtualPath& path, bool recursive,
                           const MediaList& items) override
    {
        emit AbstractMediaItemsPoolPrivate::virtualPathLoaded(path, recursive, items);
    }
    void virtualPathLoadFinished(const MediaItemsRequestPtr&, const VirtualPath& path, bool recursive, bool) override
    {
        emit AbstractMediaItemsPoolPrivate::virtualPathLoadFinished(path, recursive);
    }
};

// One client in its own thread: asks for the folder, counts what arrives.
class Client : public QObject
{
public:
    Client(std::atomic<int>* finished, std::atomic<qint64>* lastNs, QElapsedTimer* clock)
        : finished_(finished), lastNs_(lastNs), clock_(clock)
    {}
    void ask()
    {
        pool_ = std::make_unique<MediaItemsPool>(QStringLiteral("MediaItems_Pool"), true);
        QObject::connect(pool_.get(), &MediaItemsPool::moreMediaItems, [this](VirtualPath, MediaList mis, bool more) {
            received += mis.size();
            if (!more) {
                const qint64 now = clock_->nsecsElapsed();
                qint64 seen = lastNs_->load();
                while (now > seen && !lastNs_->compare_exchange_weak(seen, now)) {
                }
                finished_->fetch_add(1);
            }
        });
        bool more = false;
        pool_->mediaItems(kFolder, false, &more);
        asked.store(true);
    }
    void release() { pool_.reset(); }

    std::atomic<bool> asked{false};
    int received = 0;

private:
    std::unique_ptr<MediaItemsPool> pool_;
    std::atomic<int>* finished_;
    std::atomic<qint64>* lastNs_;
    QElapsedTimer* clock_;
};

int argValue(int argc, char** argv, const char* name, int fallback)
{
    const QByteArray prefix = QByteArray("--") + name + "=";
    for (int i = 1; i < argc; ++i)
        if (QByteArray(argv[i]).startsWith(prefix))
            return QByteArray(argv[i]).mid(prefix.size()).toInt();
    return fallback;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int frontEnds = argValue(argc, argv, "frontends", 1);
    const int items = argValue(argc, argv, "items", 100000);
    const int batches = argValue(argc, argv, "batches", 200);

    std::vector<MediaList> script(static_cast<size_t>(batches));
    for (int i = 0; i < items; ++i)
        script[size_t(i % batches)].append(MediaItem(std::make_shared<MediaItem::Data>(
            MediaItem::ImageItemType, QUuid::createUuid(), kFolder.toString(), QStringLiteral("IMG_%1.jpg").arg(i))));

    auto binding = std::make_shared<PoolBinding>();
    Service<PoolBinding>::ScopedOverride useBinding(binding);
    auto pool = std::make_shared<LoadingPool>();
    binding->setDatabasePoolFactory([pool](const std::shared_ptr<DBThread>&) { return pool; });
    // The pool's database thread is made but never started: the loading pool runs the
    // scripted loader in this thread.
    DBOperationParams params;
    DBConnection connection(QStringLiteral("pool_delivery"), params);
    connection.database().setDatabaseName(QStringLiteral(":memory:"));
    auto dbThread = std::make_shared<DBThread>(DBThread::Loading, connection, QStringLiteral("MediaItemsPool"));
    if (!binding->initializeForCatalogue(dbThread, nullptr))
        return 1;
    ScriptedLoader loader(std::move(script));
    loader.setListener(pool.get());

    QElapsedTimer clock;
    std::atomic<int> finished{0};
    std::atomic<qint64> lastNs{0};
    std::vector<std::unique_ptr<QThread>> threads;
    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < frontEnds; ++i) {
        threads.push_back(std::make_unique<QThread>());
        clients.push_back(std::make_unique<Client>(&finished, &lastNs, &clock));
        clients.back()->moveToThread(threads.back().get());
        threads.back()->start();
        Client* c = clients.back().get();
        QMetaObject::invokeMethod(
            c, [c] { c->ask(); }, Qt::QueuedConnection);
    }
    for (auto& c : clients)
        while (!c->asked.load())
            QThread::yieldCurrentThread();

    clock.start();
    MediaItemsRequestPtr request(
        new MediaItemsRequest(MediaItemsRequest::FolderItems, VirtualPath(kFolder), false, -100));
    loader.addRequest(request);
    const qint64 producedNs = clock.nsecsElapsed();
    while (finished.load() < frontEnds)
        QThread::msleep(1);

    bool complete = true;
    for (size_t i = 0; i < clients.size(); ++i) {
        Client* c = clients[i].get();
        QMetaObject::invokeMethod(
            c, [c] { c->release(); }, Qt::BlockingQueuedConnection);
        threads[i]->quit();
        threads[i]->wait();
        complete = complete && c->received == items;
    }
    std::printf("front ends %d, items %d in %d batches: produced in %.2f ms, last delivery at %.2f ms%s\n", frontEnds,
                items, batches, double(producedNs) / 1e6, double(lastNs.load()) / 1e6, complete ? "" : " (INCOMPLETE)");
    return complete ? 0 : 1;
}
