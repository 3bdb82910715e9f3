// The Folders panel's tree updates on a synthetic folder tree: 1,000 watcher renames,
// additions and deletions done on disk and reported through the model's update slots, timed
// until the operation queue has drained and every rescan listing has come back; then one
// filter keystroke over a 50,000-node tree. Writes the changed parents to a file so that the
// script can list the same folders with find.
// Usage: folder_updates make ROOT            builds the tree (fanout 7, 5 levels)
//        folder_updates run ROOT PARENTS     prints "updates: N ms" and writes PARENTS
//        folder_updates keystroke            prints "keystroke: N ms"
#include <cstdio>
#include <functional>
#include <random>

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>

#include "FrameworkLib/folders/FolderItemsModel.h"
#include "FrameworkLib/folders/FolderItemsProxyModel.h"
#include "FrameworkLib/folders/FolderScannerThread.h"
#include "FrameworkLib/folders/VolumeInfo.h"

namespace {

QStringList makeTree(const QString& root, int fanout, int levels)
{
    QStringList all, level{root};
    for (int depth = 0; depth < levels; ++depth) {
        QStringList next;
        for (const QString& parent : level) {
            for (int i = 0; i < fanout; ++i) {
                const QString path = parent + QStringLiteral("/Folder %1").arg(i);
                QDir().mkpath(path);
                next << path;
            }
        }
        all << next;
        level = next;
    }
    return all;
}

// Fills the model from the disk tree, parents before children, without the lister thread.
QStringList fill(FolderItemsModel& model, const QString& root)
{
    QStringList folders{root};
    QDirIterator it(root, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        folders << it.next();
    std::sort(folders.begin(), folders.end(),
              [](const QString& a, const QString& b) { return a.count(QLatin1Char('/')) < b.count(QLatin1Char('/')); });
    for (const QString& f : folders)
        model.onFolderScanned(f, QDir(f).entryList(QDir::Dirs | QDir::NoDotAndDotDot));
    return folders;
}

int run(const QString& root, const QString& parentsFile)
{
    VolumeInfo volume(QStringLiteral("/"));
    FolderItemsModel model;
    model.addFolderNode(model.insertLocation(0, &volume), root);
    QStringList folders = fill(model, root);
    folders.removeFirst();

    QElapsedTimer lastListing;
    QObject::connect(model.scannerThread(), &FolderScannerThread::scanned, [&] { lastListing.restart(); });
    std::mt19937 random(11);
    QStringList parents;
    QElapsedTimer clock;
    clock.start();
    lastListing.start();
    for (int i = 0; i < 1000 && !folders.isEmpty(); ++i) {
        const int pick = std::uniform_int_distribution<int>(0, folders.size() - 1)(random);
        const QString path = folders[pick];
        const QString parent = QFileInfo(path).absolutePath();
        parents << parent;
        switch (i % 3) {
        case 0: {
            const QString renamed = path + QStringLiteral(" r");
            QDir().rename(path, renamed);
            folders.removeAt(pick);
            model.updateMovedFolder(path, renamed);
            break;
        }
        case 1: {
            const QString added = path + QStringLiteral("/New %1").arg(i);
            QDir().mkdir(added);
            model.updateAddedFolder(added);
            parents.last() = path;
            break;
        }
        default:
            QDir(path).removeRecursively();
            folders.removeAt(pick);
            model.updateDeletedFolder(path);
            break;
        }
    }
    // Done when the queue is empty and the lister has been quiet for 100 ms.
    while (!model.queuedOperations().isEmpty() || lastListing.elapsed() < 100)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    const qint64 ms = clock.elapsed() - lastListing.elapsed();
    QFile out(parentsFile);
    if (out.open(QIODevice::WriteOnly)) {
        parents.removeDuplicates();
        QTextStream(&out) << parents.join(QLatin1Char('\n')) << '\n';
    }
    std::printf("updates: %lld ms\n", (long long)ms);
    return 0;
}

int keystroke()
{
    VolumeInfo volume(QStringLiteral("/"));
    FolderItemsModel model;
    model.addFolderNode(model.insertLocation(0, &volume), QStringLiteral("/bench"));
    QStringList top;
    for (int i = 0; i < 50; ++i)
        top << QStringLiteral("Shoot %1").arg(i);
    model.onFolderScanned(QStringLiteral("/bench"), top);
    QStringList inner;
    for (int j = 0; j < 1000; ++j)
        inner << QStringLiteral("Day %1").arg(j);
    for (const QString& t : top)
        model.onFolderScanned(QStringLiteral("/bench/") + t, inner);
    FolderItemsProxyModel proxy(&model, nullptr);
    QElapsedTimer clock;
    clock.start();
    proxy.setFilterText(QStringLiteral("Day 77"));
    // The proxy filters lazily: walking the visible tree, as a view would, does the work.
    std::function<int(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
        int n = 0;
        for (int r = 0; r < proxy.rowCount(parent); ++r)
            n += 1 + walk(proxy.index(r, 0, parent));
        return n;
    };
    const int shown = walk(QModelIndex());
    std::printf("keystroke: %lld ms over 50,051 nodes, %d shown\n", (long long)clock.elapsed(), shown);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 3 && args[1] == QLatin1String("make")) {
        std::printf("folders made: %lld\n", (long long)makeTree(QDir(args[2]).absolutePath(), 7, 5).size());
        return 0;
    }
    if (args.size() >= 4 && args[1] == QLatin1String("run"))
        return run(QDir(args[2]).absolutePath(), args[3]);
    if (args.size() >= 2 && args[1] == QLatin1String("keystroke"))
        return keystroke();
    std::fprintf(stderr, "usage: folder_updates make ROOT | run ROOT PARENTS | keystroke\n");
    return 2;
}
