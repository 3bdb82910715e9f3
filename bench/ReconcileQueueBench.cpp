// The reconciler's queues as a whole job.
//   reconcile_queue --make-tree=DIR [--folders=N] [--files=M]   writes N folders (in groups of
//       100 under DIR) of M empty files each
//   reconcile_queue --scan=DIR [--folders=N]   rescans DIR recursively through the reconciler
//       (folder listing by a scanner stand-in in its own thread, an in-memory pool that holds
//       every folder) and prints the time to the last dispatched folder
//   reconcile_queue --files=N   hands over N file requests and prints requests per second
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <memory>

#include "FrameworkLib/scanners/FileReconcilerThread.h"
#include "FrameworkLib/scanners/FileScanRequest.h"
#include "FrameworkLib/scanners/ReconcilerPool.h"

namespace {

// Holds every folder: loads answer at once, mutations are counted.
class MemoryPool : public ReconcilerPool
{
public:
    bool loadFolder(const FolderString&, bool) override { return true; }
    FolderStringList mediaFolders(const FolderString&, bool* pending) override
    {
        *pending = false;
        return {};
    }
    MediaFileList sameHashFiles(const QUuid&, bool* pending) override
    {
        *pending = false;
        return {};
    }
    Mutation moveFolder(const FolderString&, const FolderString&) override { return Mutation::Accepted; }
    Mutation removeFolder(const FolderString&, const FolderStringList&, bool) override { return Mutation::Accepted; }
    // Every folder loaded and empty of catalogued files.
    MediaFile mediaFile(const FilePathString&, bool* folderNotLoaded) override
    {
        *folderNotLoaded = false;
        return MediaFile();
    }
    MediaFileList mediaFilesOfFolder(const FolderString&, bool* folderNotLoaded) override
    {
        *folderNotLoaded = false;
        return {};
    }
    Mutation addMediaItems(const FolderString&, const MediaFileList&) override { return Mutation::Accepted; }
};

// Lists folders on request, as the folder scanner does, in a thread of its own.
class ListingScanner : public QObject
{
public:
    explicit ListingScanner(FileReconcilerThread* reconciler) : reconciler_(reconciler) {}
    void scan(const FolderString& folder)
    {
        const FileScanRequest result = listFolderForScan(folder);
        QMetaObject::invokeMethod(reconciler_, "onFolderScanned", Qt::QueuedConnection, Q_ARG(FileScanRequest, result));
    }

private:
    FileReconcilerThread* reconciler_;
};

QString option(const QStringList& args, const QString& name, const QString& fallback = QString())
{
    for (const QString& a : args) {
        if (a.startsWith(name + QLatin1Char('=')))
            return a.mid(name.size() + 1);
    }
    return fallback;
}

int makeTree(const QString& root, int folders, int files)
{
    for (int i = 0; i < folders; ++i) {
        const QString dir = QStringLiteral("%1/g%2/f%3").arg(root).arg(i / 100, 3, 10, QLatin1Char('0')).arg(i);
        if (!QDir().mkpath(dir))
            return 1;
        for (int j = 0; j < files; ++j) {
            QFile f(QStringLiteral("%1/IMG_%2.jpg").arg(dir).arg(j, 4, 10, QLatin1Char('0')));
            if (!f.open(QIODevice::WriteOnly))
                return 1;
        }
    }
    return 0;
}

// Runs the reconciler until `expected` requests have been reconciled; returns the milliseconds.
template <typename Feed> qint64 run(bool withScanner, int expected, Feed feed)
{
    FileReconcilerThread reconciler([] { return std::make_unique<MemoryPool>(); });
    QThread scannerThread;
    ListingScanner scanner(&reconciler);
    scanner.moveToThread(&scannerThread);
    if (withScanner) {
        QObject::connect(&reconciler, &FileReconcilerThread::folderNeedsScanning, &scanner, &ListingScanner::scan,
                         Qt::QueuedConnection);
        scannerThread.start();
    }
    std::atomic<int> reconciled{0};
    QObject::connect(
        &reconciler, &FileReconcilerThread::reconciled, &reconciler, [&] { ++reconciled; }, Qt::DirectConnection);
    reconciler.start();
    while (!reconciler.isRunning())
        QThread::usleep(100);
    QElapsedTimer timer;
    timer.start();
    feed(reconciler);
    while (reconciled.load() < expected)
        QThread::usleep(200);
    const qint64 ms = timer.elapsed();
    reconciler.quit();
    reconciler.wait();
    scannerThread.quit();
    scannerThread.wait();
    return ms;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString tree = option(args, "--make-tree");
    const int folders = option(args, "--folders", "10000").toInt();
    if (!tree.isEmpty())
        return makeTree(tree, folders, option(args, "--files", "10").toInt());

    const QString root = option(args, "--scan");
    if (!root.isEmpty()) {
        // The root, its groups of 100 and the folders themselves.
        const int expected = 1 + (folders + 99) / 100 + folders;
        const qint64 ms = run(true, expected, [&](FileReconcilerThread& r) {
            r.reconcile(FolderReconcileRequest(ReconcileCause::Scan, QDir(root).absolutePath()));
        });
        std::printf("reconcile_queue: %d folders rescanned, last dispatch at %lld ms\n", expected,
                    static_cast<long long>(ms));
        return 0;
    }

    const int requests = option(args, "--files", "100000").toInt();
    const qint64 ms = run(false, requests, [&](FileReconcilerThread& r) {
        for (int i = 0; i < requests; ++i)
            r.reconcile(FileReconcileRequest(ReconcileCause::Changed, QStringLiteral("/bench/f%1/").arg(i % 1000),
                                             QStringLiteral("IMG_%1.jpg").arg(i), QDateTime()));
    });
    std::printf("reconcile_queue: %d file requests in %lld ms, %.0f requests/s\n", requests, static_cast<long long>(ms),
                requests * 1000.0 / double(ms > 0 ? ms : 1));
    return 0;
}
