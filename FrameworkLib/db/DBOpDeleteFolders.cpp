#include "FrameworkLib/db/DBOpDeleteFolders.h"

#include "FrameworkLib/db/DBOpMultiUpdate.h"
#include "FrameworkLib/db/DBQuery.h"
#include "FrameworkLib/db/DBQueryWatcher.h"
#include "FrameworkLib/db/DBUtil.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcDeleteFolders, "strovan.catalogue.ops.folders", QtWarningMsg)

namespace {

const QString kFolder = QStringLiteral(":folder");

int step(BasicQueryGroup& group, int last, QHash<QString, QVariant>& values)
{
    if (last >= 0)
        return 1;
    DBOpMultiUpdate::bindValues(group.queries[0], values);
    return 0;
}

QString folderOf(const MediaItem& item)
{
    return DBUtil::catalogueFolderPath(item.mediaFile().folder().toString());
}

} // namespace

DBOpDeleteFolders::DBOpDeleteFolders(const QList<MediaItem>& items, QObject* parent) : DBOp(parent), items_(items)
{
    for (const MediaItem& item : items) {
        const QString folder = folderOf(item);
        if (!folder.isEmpty() && !folders_.contains(folder))
            folders_ << folder;
    }
}

QList<MediaItem> DBOpDeleteFolders::mediaItems() const
{
    return items_;
}

QList<MediaItem> DBOpDeleteFolders::itemsIn(const QStringList& folders) const
{
    QList<MediaItem> out;
    for (const MediaItem& item : items_) {
        if (folders.contains(folderOf(item)))
            out << item;
    }
    return out;
}

QList<MediaItem> DBOpDeleteFolders::commitedMediaItems() const
{
    return itemsIn(committed_);
}

QList<MediaItem> DBOpDeleteFolders::failedMediaItems() const
{
    return itemsIn(failed_);
}

void DBOpDeleteFolders::buildDBQuery()
{
    if (!prerequisitesMet())
        return;
    static const QStringList statements{
        QStringLiteral("UPDATE Edits SET Deleted = 1 WHERE Id IN ( SELECT FE.EditId FROM Folders F, FolderEdits FE "
                       "WHERE F.Path = :folder AND F.Id = FE.FolderId )")};
    QueryGroup group;
    group.priority = priority();
    group.splittable = false;
    group.mustRun = true;
    group.database = 1;
    for (const QString& folder : qAsConst(folders_)) {
        DBQuery query(statements, &step, priority());
        auto* watcher = new DBQueryWatcher(query, this);
        connect(watcher, &DBQueryWatcher::commited, this, [this, folder] { onQueryEnded(folder, Committed); });
        connect(watcher, &DBQueryWatcher::failed, this,
                [this, folder](const QString&) { onQueryEnded(folder, NotKept); });
        connect(watcher, &DBQueryWatcher::canceled, this, [this, folder] { onQueryEnded(folder, Dropped); });
        group.add(query, {{kFolder, folder}});
        pending_.insert(folder, true);
    }
    execQueryGroup(group);
}

void DBOpDeleteFolders::onQueryEnded(const QString& folder, QueryEnd how)
{
    if (!pending_.remove(folder))
        return; // a query ends once
    switch (how) {
    case Committed:
        qCDebug(lcDeleteFolders).noquote() << "DBOpDeleteFolders::onQueryCommited: ------------>" << folder;
        committed_ << folder;
        break;
    case NotKept: failed_ << folder; break;
    case Dropped: anyCanceled_ = true; break;
    }
    if (!pending_.isEmpty())
        return;
    if (!failed_.isEmpty())
        notifyFailed();
    else if (anyCanceled_)
        notifyCanceled();
    else
        notifyDone();
}
