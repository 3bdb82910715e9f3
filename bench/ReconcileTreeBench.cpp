// A tree of folders compared with a catalogue that is slightly out of step, as a whole job.
//   reconcile_tree --make-tree=ROOT --mirror=MIRROR --catalogue=FILE [--folders=N] [--files=M]
//       writes N folders (in groups of 100 under ROOT) of M empty .jpg files; the catalogue's
//       view lacks 1 % of them (new files) and holds 1 % that are not on disk (stale entries).
//       FILE lists that view (path, seconds, size per line) and MIRROR holds it as files with
//       the same times, for a peer that compares two trees.
//   reconcile_tree --scan=ROOT --catalogue=FILE
//       rescans ROOT recursively through the reconciler (folder listing by a scanner stand-in
//       in its own thread, an in-memory pool holding the catalogue) and prints the time to the
//       last reconciled folder with the entries deleted and added.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QTextStream>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>

#include "FrameworkLib/core/Service.h"
#include "FrameworkLib/scanners/FileReconcilerThread.h"
#include "FrameworkLib/scanners/FileScanRequest.h"
#include "FrameworkLib/scanners/FolderRemovalGate.h"
#include "FrameworkLib/scanners/ReconcilerPool.h"

namespace {

// The catalogue by folder; loads answer at once, changes are counted.
class CataloguePool : public ReconcilerPool
{
public:
    explicit CataloguePool(QHash<QString, MediaFileList> folders) : folders_(std::move(folders)) {}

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
    MediaFile mediaFile(const FilePathString& path, bool* folderNotLoaded) override
    {
        *folderNotLoaded = false;
        for (const MediaFile& f : folders_.value(path.folder)) {
            if (f.filePath().fileName == path.fileName)
                return f;
        }
        return MediaFile();
    }
    MediaFileList mediaFilesOfFolder(const FolderString& folder, bool* folderNotLoaded) override
    {
        *folderNotLoaded = false;
        return folders_.value(folder.toString());
    }
    Mutation addMediaItems(const FolderString&, const MediaFileList& files) override
    {
        added += files.size();
        return Mutation::Accepted;
    }
    Mutation delMediaItems(const MediaFile&) override
    {
        ++deleted;
        return Mutation::Accepted;
    }

    static std::atomic<int> added;
    static std::atomic<int> deleted;

private:
    QHash<QString, MediaFileList> folders_;
};

std::atomic<int> CataloguePool::added{0};
std::atomic<int> CataloguePool::deleted{0};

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

QString folderName(int i)
{
    return QStringLiteral("g%1/f%2").arg(i / 100, 3, 10, QLatin1Char('0')).arg(i);
}

bool touch(const QString& path, qint64 seconds)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.close();
    if (seconds < 0)
        return true;
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    return utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

int makeTree(const QString& root, const QString& mirror, const QString& catalogue, int folders, int files)
{
    QFile list(catalogue);
    if (!list.open(QIODevice::WriteOnly | QIODevice::Text))
        return 1;
    QTextStream out(&list);
    for (int i = 0; i < folders; ++i) {
        const QString rel = folderName(i);
        if (!QDir().mkpath(root + '/' + rel) || !QDir().mkpath(mirror + '/' + rel))
            return 1;
        for (int j = 0; j < files; ++j) {
            const int n = i * files + j;
            const QString name = QStringLiteral("IMG_%1.jpg").arg(j, 4, 10, QLatin1Char('0'));
            const QString path = root + '/' + rel + '/' + name;
            if (!touch(path, -1))
                return 1;
            const qint64 seconds = QFileInfo(path).lastModified().toSecsSinceEpoch();
            if (n % 100 != 0) { // 1 % new: on disk, not catalogued
                out << rel << '/' << name << '\t' << seconds << "\t0\n";
                if (!touch(mirror + '/' + rel + '/' + name, seconds))
                    return 1;
            }
            if (n % 100 == 50) { // 1 % stale: catalogued, not on disk
                const QString stale = QStringLiteral("OLD_%1.jpg").arg(j, 4, 10, QLatin1Char('0'));
                out << rel << '/' << stale << '\t' << seconds << "\t0\n";
                if (!touch(mirror + '/' + rel + '/' + stale, seconds))
                    return 1;
            }
        }
    }
    return 0;
}

int scan(const QString& rootText, const QString& catalogue)
{
    const QString root = QDir(rootText).absolutePath();
    QHash<QString, MediaFileList> folders;
    QFile list(catalogue);
    if (!list.open(QIODevice::ReadOnly | QIODevice::Text))
        return 1;
    QTextStream in(&list);
    int entries = 0;
    while (!in.atEnd()) {
        const QStringList parts = in.readLine().split('\t');
        if (parts.size() != 3)
            continue;
        const QFileInfo rel(root + '/' + parts.at(0));
        MediaFile f(rel.path() + '/', rel.fileName());
        f.infoForWrite().lastModified = QDateTime::fromSecsSinceEpoch(parts.at(1).toLongLong(), Qt::UTC);
        f.infoForWrite().fileSize = parts.at(2).toLongLong();
        f.infoForWrite().hash = QUuid::createUuid();
        folders[f.filePath().folder].append(f);
        ++entries;
    }
    // The tree's volume is the one recorded for it, so entries may leave the catalogue.
    auto records = std::make_shared<VolumeRecords>();
    platform::files::MountEntry mount;
    if (platform::files::mountRootOf(root, platform::files::readMountTable(), &mount))
        records->setRecord(root, VolumeRecord::of(mount));
    Service<VolumeRecords>::ScopedOverride recordsOverride(records);

    int folderCount = 0;
    for (auto it = folders.cbegin(); it != folders.cend(); ++it)
        ++folderCount;
    // The root, its groups of 100 and the folders themselves.
    const int expected = 1 + (folderCount + 99) / 100 + folderCount;

    FileReconcilerThread reconciler(
        [folders] { return std::unique_ptr<ReconcilerPool>(std::make_unique<CataloguePool>(folders)); });
    QThread scannerThread;
    ListingScanner scanner(&reconciler);
    scanner.moveToThread(&scannerThread);
    QObject::connect(&reconciler, &FileReconcilerThread::folderNeedsScanning, &scanner, &ListingScanner::scan,
                     Qt::QueuedConnection);
    scannerThread.start();
    std::atomic<int> reconciled{0};
    QObject::connect(
        &reconciler, &FileReconcilerThread::reconciled, &reconciler,
        [&](const ReconcileRequest& r) {
            if (r.target() == ReconcileTarget::Folder)
                ++reconciled;
        },
        Qt::DirectConnection);
    reconciler.start();
    while (!reconciler.isRunning())
        QThread::usleep(100);
    QElapsedTimer timer;
    timer.start();
    reconciler.reconcile(FolderReconcileRequest(ReconcileCause::Scan, root));
    while (reconciled.load() < expected)
        QThread::usleep(200);
    const qint64 ms = timer.elapsed();
    reconciler.quit();
    reconciler.wait();
    scannerThread.quit();
    scannerThread.wait();
    std::printf("reconcile_tree: %d folders, %d catalogued entries, %d deleted, %d added, last reconciled at %lld ms\n",
                expected, entries, CataloguePool::deleted.load(), CataloguePool::added.load(),
                static_cast<long long>(ms));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString catalogue = option(args, "--catalogue");
    const QString tree = option(args, "--make-tree");
    if (!tree.isEmpty())
        return makeTree(tree, option(args, "--mirror"), catalogue, option(args, "--folders", "500").toInt(),
                        option(args, "--files", "100").toInt());
    const QString root = option(args, "--scan");
    if (!root.isEmpty())
        return scan(root, catalogue);
    std::fprintf(stderr,
                 "usage: reconcile_tree --make-tree=ROOT --mirror=DIR --catalogue=FILE | --scan=ROOT "
                 "--catalogue=FILE\n");
    return 2;
}
