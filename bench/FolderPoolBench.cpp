// The folder pool's two heavy paths: (a) a batch of 10,000 files added to a folder that
// holds 10,000, (b) a recursive itemsOf over 100,000 items in 2,000 folders under /a/.
//   folder_pool              prints both times in ms
//   folder_pool --dump=DIR   writes DIR/held.tsv, DIR/new.tsv and DIR/items.tsv (folder, name) for sqlite3
#include <chrono>
#include <cstdio>
#include <cstring>

#include <QFile>
#include <QTextStream>

#include "FrameworkLib/mediapool/FolderKeyOrderedPool.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

QString folderOf(int f)
{
    return QStringLiteral("/a/%1/%2/").arg(f / 50).arg(f % 50);
}

// Names in a shuffled order, as a scanner finds them.
QString nameOf(int i)
{
    return QStringLiteral("IMG_%1.jpg").arg((i * 7919) % 100000, 5, 10, QLatin1Char('0'));
}

bool writeRows(const QString& path, int first, int count, bool spread)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QTextStream out(&file);
    for (int i = first; i < first + count; ++i)
        out << (spread ? folderOf(i % 2000) : QStringLiteral("/f/")) << '\t' << nameOf(i) << '\n';
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--dump=", 7) == 0) {
            const QString dir = QString::fromLocal8Bit(argv[i] + 7);
            const bool ok = writeRows(dir + "/held.tsv", 0, 10000, false)
                && writeRows(dir + "/new.tsv", 10000, 10000, false) && writeRows(dir + "/items.tsv", 0, 100000, true);
            return ok ? 0 : 1;
        }
    }

    // (a) 10,000 new files into a folder of 10,000.
    FolderKeyOrderedPool pool;
    const FolderString folder(QStringLiteral("/f/"));
    pool.addKey(folder, LoadState::Loaded);
    MediaFileList held;
    for (int i = 0; i < 10000; ++i)
        held.append(MediaFile(folder.toString(), nameOf(i)));
    std::sort(held.begin(), held.end(), [](const MediaFile& a, const MediaFile& b) {
        return FileNameString::compare(a.fileName(), b.fileName()) < 0;
    });
    pool.add(folder, held);
    MediaFileList batch;
    for (int i = 10000; i < 20000; ++i)
        batch.append(MediaFile(folder.toString(), nameOf(i)));
    auto start = Clock::now();
    const bool added = pool.add(folder, batch);
    const double addMs = msSince(start);
    if (!added || pool.entry(folder)->files.size() != 20000)
        return 1;

    // (b) recursive itemsOf over 100,000 items in 2,000 folders.
    FolderKeyOrderedPool tree;
    QVector<MediaList> perFolder(2000);
    for (int i = 0; i < 100000; ++i) {
        const MediaFile file(folderOf(i % 2000), nameOf(i));
        perFolder[i % 2000].append(
            MediaItem(std::make_shared<MediaItem::Data>(MediaItem::ImageItemType, QUuid::createUuid(), file)));
    }
    MediaList loaded;
    for (int f = 0; f < 2000; ++f) {
        std::sort(perFolder[f].begin(), perFolder[f].end(), &FolderKeyOrderedPool::itemLess);
        tree.load(FolderString(folderOf(f)), perFolder[f], loaded);
    }
    tree.takeError(nullptr);
    tree.setSubtreeState(FolderString(QStringLiteral("/a/")), LoadState::DeepLoaded);
    MediaList items;
    start = Clock::now();
    const bool needsLoad = tree.itemsOf(items, FolderString(QStringLiteral("/a/")), true);
    const double itemsMs = msSince(start);
    if (needsLoad || items.size() != 100000)
        return 1;
    std::printf("add 10000 files to 10000: %.2f ms\nrecursive itemsOf 100000 items in 2000 folders: %.2f ms\n", addMs,
                itemsMs);
    return 0;
}
