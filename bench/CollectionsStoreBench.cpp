// The collection manager's file work: `gen` writes a CollectionManager.json with 10,000
// collections (three levels) and 1,000 smart collections; `store in out` loads it as the
// manager does (read, decode, register into the registry's collection list) and saves it
// again (encode, write through a temporary file with the backup kept); `tag` times adding one
// collection to 10,000 selected images, one grid write. Run bench/collections_store.sh to
// time `store` beside jq doing the same read-and-rewrite.
#include <cstdio>
#include <cstring>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardItem>
#include <QTemporaryDir>

#include "FrameworkLib/collections/CollectionManager.h"
#include "FrameworkLib/collections/CollectionsFile.h"
#include "FrameworkLib/collections/CollectionsGridModel.h"
#include "FrameworkLib/mediaitems/MediaItemPropertyID.h"
#include "FrameworkLib/mediaitems/MediaItemsQuery.h"
#include "FrameworkLib/settings/SharedSettings.h"
#include "FrameworkLib/virtualpaths/VirtualPathsPoolPrivate.h"

namespace {

const QString listId = QStringLiteral("Default");

int generate(const char* out)
{
    VirtualPathList plain;
    for (int i = 0; i < 10000; ++i)
        plain << VirtualPath(VirtualPath::CollectionScheme,
                             QStringList{QStringLiteral("Year %1").arg(2000 + i / 1000),
                                         QStringLiteral("Trip %1").arg(i / 100), QStringLiteral("Day %1").arg(i)});
    VirtualPathList smart;
    for (int i = 0; i < 1000; ++i) {
        MediaItemsQuery::Terms terms;
        const VirtualPath keyword(VirtualPath::KeywordScheme,
                                  QStringList{"People", QStringLiteral("Person %1").arg(i)});
        terms << MediaItemsQuery::Term(
            qint64(MediaItemPropertyID::MPR_VirtualPaths),
            SearchValue(std::make_unique<SVDVirtualPaths>(VirtualPaths(VirtualPathList{keyword}), SetMatchMode::All)));
        VirtualPath q;
        if (!MediaItemsQuery(terms, MediaItemsQuery::AllTerms, QStringLiteral("Smart %1").arg(i))
                 .writeToVirtualPath(&q))
            return 1;
        smart << VirtualPath(VirtualPath::CollectionScheme, QStringList{"Smart", QStringLiteral("Smart %1").arg(i)},
                             q.data());
    }
    return CollectionsFile::save(QString::fromLocal8Bit(out), CollectionsFile::encode(plain, smart)) ? 0 : 1;
}

int store(const char* in, const char* out)
{
    QElapsedTimer clock;
    clock.start();
    VirtualPathsPoolPrivate::insertPreset(VirtualPathsPreset(VirtualPath::CollectionScheme, listId));
    CollectionsFile::Contents contents;
    if (CollectionsFile::load(QString::fromLocal8Bit(in), &contents) != CollectionsFile::Load::Loaded)
        return 1;
    for (const QStringList& levels : qAsConst(contents.collections))
        VirtualPathsPoolPrivate::addVirtualPath(VirtualPath(VirtualPath::CollectionScheme, levels), listId);
    const qint64 loadMs = clock.restart();
    const VirtualPathList listed = VirtualPathsPoolPrivate::virtualPaths(VirtualPath::CollectionScheme, listId);
    if (!CollectionsFile::save(QString::fromLocal8Bit(out), CollectionsFile::encode(listed, contents.smartCollections)))
        return 1;
    std::fprintf(stderr, "load %lld ms (%d listed, %d smart), save %lld ms\n", static_cast<long long>(loadMs),
                 int(listed.size()), int(contents.smartCollections.size()), static_cast<long long>(clock.elapsed()));
    return 0;
}

int tag()
{
    QTemporaryDir dir;
    SharedSettings::setFilePath(dir.filePath(QStringLiteral("settings.ini")));
    CollectionsGridModel grid;
    for (int i = 0; i < 10000; ++i) {
        auto* item = new QStandardItem;
        item->setData(QVariant::fromValue(CollectionPaths()), CollectionsGridModel::CollectionsRole);
        grid.appendRow(item);
    }
    grid.selectionModel()->select(QItemSelection(grid.index(0, 0), grid.index(9999, 0)), QItemSelectionModel::Select);
    auto* manager = new CollectionManager(dir.path(), &grid);
    const VirtualPath trip(VirtualPath::CollectionScheme, QStringLiteral("Trip"));
    QElapsedTimer clock;
    clock.start();
    const bool added = manager->addCollectionToSelectedImages(trip);
    std::printf("add a collection to 10,000 selected images: %lld ms (%s, %d grid write)\n",
                static_cast<long long>(clock.elapsed()), added ? "added" : "not added", grid.batchCount());
    delete manager;
    return added ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "gen") == 0)
        return generate(argv[2]);
    if (argc == 4 && std::strcmp(argv[1], "store") == 0)
        return store(argv[2], argv[3]);
    if (argc == 2 && std::strcmp(argv[1], "tag") == 0)
        return tag();
    std::fprintf(stderr, "usage: %s gen out.json | store in.json out.json | tag\n", argv[0]);
    return 2;
}
