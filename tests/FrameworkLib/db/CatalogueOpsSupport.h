#pragma once

#include "DBOpTestSink.h"
#include "FrameworkLib/core/Service.h"
#include "FrameworkLib/db/DBIdProvider.h"
#include "FrameworkLib/db/DBOpAddMediaItems.h"
#include "FrameworkLib/db/DBOpAddVirtualPaths.h"
#include "FrameworkLib/db/DBUtil.h"
#include "FrameworkLib/mediaitems/ImageMediaItem.h"
#include "FrameworkLib/mediaitems/MediaItemPropertyID.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

namespace dbtest {

// An image item with its file facts set: folder, name, hash, times, type and size.
inline MediaItem photo(const QString& folder, const QString& file)
{
    MediaItem item = ImageMediaItem(QUuid::createUuid(), folder, file);
    MediaFileInfo& info = item.data()->mediaFile.infoForWrite();
    info.hash = QUuid::createUuid();
    info.lastModified = QDateTime(QDate(2021, 3, 4), QTime(5, 6, 7, 89), Qt::UTC);
    info.fileType = 2;
    info.fileSize = 123456;
    ImageMediaItem::imageData(item)->payload.captureTime = QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5, 6), Qt::UTC);
    ImageMediaItem::imageData(item)->payload.uncroppedDimensions = QSize(101, 102);
    ImageMediaItem::imageData(item)->payload.dimensions = QSize(51, 52);
    return item;
}

inline VirtualPath vpath(const char* text)
{
    return VirtualPath::parse(QString::fromUtf8(text));
}

inline void setPaths(MediaItem& item, const QList<VirtualPath>& paths)
{
    VirtualPaths all;
    for (const VirtualPath& p : paths)
        all.insert(p);
    item.setProperty(MediaItemPropertyID::MPR_VirtualPaths, QVariant::fromValue(all));
}

// The main catalogue and the second file's path table on one in-memory connection, with
// the writer's protocol run by the sink; the provider belongs to this thread.
class CatalogueFixture : public ::testing::Test
{
public:
    // On a file that already holds a catalogue, that catalogue is used as it is.
    explicit CatalogueFixture(const QString& path = QStringLiteral(":memory:"))
        : sink_(std::make_shared<SqliteSink>(true, path)), override_(sink_)
    {
        if (sink_->rows(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'Edits'")) != "1") {
            // In one transaction: a writer killed meanwhile leaves no half schema.
            sink_->exec(QStringLiteral("BEGIN"));
            EXPECT_TRUE(sink_->loadCatalogueSchema());
            sink_->exec(QStringLiteral("CREATE TABLE VirtualPaths (Id integer NOT NULL PRIMARY KEY, Path text NOT "
                                       "NULL COLLATE NOCASE)"));
            sink_->exec(QStringLiteral("COMMIT"));
        }
        ids_ = DBIdProvider(sink_->db(), sink_->db(), true);
    }

    QString rows(const QString& sql) { return sink_->rows(sql); }
    QString rows(const char* sql) { return sink_->rows(QString::fromUtf8(sql)); }

    // Waits, processing events, until every operation has ended.
    static void waitAll(const QList<DBOp*>& ops)
    {
        QElapsedTimer timer;
        timer.start();
        for (;;) {
            bool all = true;
            for (DBOp* op : ops)
                all = all && op->hasEnded();
            if (all || timer.elapsed() > 20000)
                break;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
    }

    // What the factory does for new items: ids for unknown paths, their rows first, the
    // items after them. The add operation's outcome.
    int add(const QList<MediaItem>& items, DBOp::Outcome* pathsOutcome = nullptr)
    {
        QList<qint64> newIds;
        QList<VirtualPath> newPaths;
        DBUtil::assignVirtualPathIds(items, ids_, newIds, newPaths);
        DBOpAddVirtualPaths paths(newIds, newPaths, ids_);
        DBOpAddMediaItems op(ids_, items);
        op.runAfter(&paths);
        paths.buildDBQuery();
        op.buildDBQuery();
        waitAll({&paths, &op});
        if (pathsOutcome)
            *pathsOutcome = DBOp::Outcome(paths.outcome());
        return op.outcome();
    }

    // The folder's items as the catalogue loader reads them (masters first), through a
    // provider loaded afresh from the files, as after a restart.
    QList<MediaItem> load(const QString& folder)
    {
        DBIdProvider fresh(sink_->db(), sink_->db(), true);
        QSqlQuery q(sink_->db());
        q.prepare(QStringLiteral(
            "SELECT F.Path, E.Id, MF.FileName, MF.FileType, MF.LastModified, MF.Hash, MF.SidecarLastModified, "
            "MF.FileSize, M.CaptureTime, M.WhiteX, M.WhiteY, M.FocusDistance, M.Brightness, E.Deleted, E.Master, "
            "E.VirtualFileId, E.Validity, E.EditedCaptureTime, E.EditTime, R.Value, R.History, E.UncroppedWidth, "
            "E.UncroppedHeight, E.Width, E.Height, M.CachedAttributes, E.CachedAttributes, E.CachedVirtualPaths "
            "FROM FolderEdits FE JOIN Folders F ON F.Id = FE.FolderId JOIN Edits E ON E.Id = FE.EditId JOIN "
            "MediaFiles MF ON MF.Id = E.MediaFileId JOIN Media M ON M.MediaFileId = MF.Id JOIN RenderParams R ON "
            "R.EditId = E.Id WHERE F.Path = ? ORDER BY E.VirtualFileId"));
        q.addBindValue(folder);
        EXPECT_TRUE(q.exec());
        QList<MediaItem> items;
        while (q.next())
            items << DBUtil::mediaItemFromRecord(fresh, folder, q.record(), 1);
        return items;
    }

    std::shared_ptr<SqliteSink> sink_;
    Service<QuerySink>::ScopedOverride override_;
    DBIdProvider ids_;
};

} // namespace dbtest
