// Fills the Folders panel model from a folder tree on disk by expanding every level through
// the model's folder lister thread, as a user opening every folder would, then looks up
// paths in it. Prints the fill time and the lookup time in milliseconds.
// Usage: folder_tree make ROOT [fanout] [levels]   builds the synthetic tree
//        folder_tree fill ROOT [lookups]
#include <cstdio>
#include <random>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSet>

#include "FrameworkLib/folders/FolderItemsModel.h"
#include "FrameworkLib/folders/VolumeInfo.h"

namespace {

int makeTree(const QString& root, int fanout, int levels)
{
    int made = 0;
    QStringList level{root};
    for (int depth = 0; depth < levels; ++depth) {
        QStringList next;
        for (const QString& parent : level) {
            for (int i = 0; i < fanout; ++i) {
                const QString path = parent + QStringLiteral("/Folder %1").arg(i);
                if (!QDir().mkpath(path))
                    return -1;
                next << path;
                ++made;
            }
        }
        level = next;
    }
    return made;
}

// Asks once for every folder that can be listed; counts the folders in the tree and those
// whose listing has not come back yet.
int fetchAll(FolderItemsModel& model, const QModelIndex& parent, QSet<const void*>& asked, int* waiting)
{
    const FolderTreeNode* node = model.nodeFromIndex(parent);
    if (!asked.contains(node) && model.canFetchMore(parent)) {
        model.fetchMore(parent);
        asked.insert(node);
    }
    if (node->lastScanned().isNull())
        ++*waiting;
    int count = 0;
    for (int row = 0; row < model.rowCount(parent); ++row)
        count += 1 + fetchAll(model, model.index(row, 0, parent), asked, waiting);
    return count;
}

void collectPaths(const FolderItemsModel& model, const QModelIndex& parent, QStringList& out)
{
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex child = model.index(row, 0, parent);
        out << child.data(FolderItemsModel::PathRole).toString();
        collectPaths(model, child, out);
    }
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: folder_tree make|fill ROOT [...]\n");
        return 2;
    }
    const QString root = QDir(args[2]).absolutePath();
    if (args[1] == QLatin1String("make")) {
        const int made = makeTree(root, args.size() > 3 ? args[3].toInt() : 7, args.size() > 4 ? args[4].toInt() : 5);
        std::printf("folders made: %d\n", made);
        return made < 0 ? 1 : 0;
    }

    const int lookups = args.size() > 3 ? args[3].toInt() : 10000;
    VolumeInfo volume(QStringLiteral("/"));
    FolderItemsModel model;
    const QModelIndex location = model.insertLocation(0, &volume);
    const QModelIndex top = model.addFolderNode(location, root);

    QElapsedTimer clock;
    clock.start();
    int folders = 0;
    QSet<const void*> asked;
    // A pass runs when listings changed the tree; done when every folder has been listed.
    bool changed = true;
    QObject::connect(&model, &QAbstractItemModel::rowsInserted, [&changed] { changed = true; });
    QObject::connect(&model, &QAbstractItemModel::dataChanged, [&changed] { changed = true; });
    for (;;) {
        if (changed) {
            changed = false;
            int waiting = 0;
            const int now = fetchAll(model, top, asked, &waiting);
            // A listed folder has its subfolders in place: nothing unlisted means all is in.
            if (waiting == 0)
                break;
            folders = now;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    const qint64 fillMs = clock.elapsed();

    QStringList paths;
    collectPaths(model, top, paths);
    std::mt19937 random(7);
    std::uniform_int_distribution<int> pick(0, paths.size() - 1);
    QStringList queries;
    for (int i = 0; i < lookups; ++i)
        queries << paths[pick(random)];
    clock.restart();
    int found = 0;
    for (const QString& q : queries)
        found += model.indexForPath(q).data(FolderItemsModel::PathRole).toString() == q ? 1 : 0;
    const qint64 lookupMs = clock.elapsed();
    std::printf("fill: %d folders %lld ms\nlookups: %d of %d found %lld ms\n", folders, (long long)fillMs, found,
                lookups, (long long)lookupMs);
    return found == lookups ? 0 : 1;
}
