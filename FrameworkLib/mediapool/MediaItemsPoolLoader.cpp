#include "FrameworkLib/mediapool/MediaItemsPoolLoader.h"

#include "FrameworkLib/core/ApplicationLog.h"
#include "FrameworkLib/db/DBConnection.h"
#include "FrameworkLib/db/DBIdProvider.h"
#include "FrameworkLib/db/DBThread.h"
#include "FrameworkLib/db/DBUtil.h"
#include "FrameworkLib/mediapool/LoaderStatements.h"
#include "FrameworkLib/util/FilePathString.h"
#include "FrameworkLib/util/StringUtils.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QMap>
#include <QMutexLocker>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <iterator>

// Off by default: search statements carry the user's words.
Q_LOGGING_CATEGORY(lcLoaderStatements, "strovan.catalogue.loader.statements", QtWarningMsg)

namespace {

QString yesNo(bool value)
{
    return value ? QStringLiteral("Yes") : QStringLiteral("No");
}

// By reference: the sorts compare each item many times.
bool byFileName(const MediaItem& a, const MediaItem& b)
{
    return VirtualFileName::compare(a.mediaFile().virtualFilePath(), b.mediaFile().virtualFilePath()) < 0;
}

bool byFolderAndFileName(const MediaItem& a, const MediaItem& b)
{
    return VirtualFilePath::compare(a.mediaFile().virtualFilePath(), b.mediaFile().virtualFilePath()) < 0;
}

// Items come in row order; one sort of the whole list instead of an insertion per row.
// Reversing first keeps equal items last-read first, as insertion at the lower bound did.
template <class Less> void sortItems(MediaList& items, Less less)
{
    std::reverse(items.begin(), items.end());
    std::stable_sort(items.begin(), items.end(), less);
}

} // namespace

MediaItemsPoolLoader::MediaItemsPoolLoader(const std::shared_ptr<DBThread>& thread, const DBIdProvider& ids,
                                           QObject* parent)
    : QObject(parent), thread_(thread), ids_(std::make_unique<DBIdProvider>(ids))
{}

MediaItemsPoolLoader::~MediaItemsPoolLoader() = default;

bool MediaItemsPoolLoader::runStatement(DBThread& thread, bool extra, const QString& sql,
                                        const std::function<void(QSqlQuery&)>& binder,
                                        const std::function<void(const QSqlRecord&)>& rows)
{
    qCDebug(lcLoaderStatements).noquote() << sql;
    return DBThread::executeStatement(&thread, extra ? thread.extraStatementCache() : thread.mainStatementCache(), sql,
                                      binder, rows);
}

void MediaItemsPoolLoader::addRequest(const MediaItemsRequestPtr& request)
{
    if (!request)
        return;
    QMutexLocker lock(&mutex_);
    queue_[request->priority].push_back(request);
    // A queue that held requests already has its extract on the way.
    if (++queued_ == 1)
        QMetaObject::invokeMethod(this, "extract", Qt::QueuedConnection);
}

void MediaItemsPoolLoader::extract()
{
    MediaItemsRequestPtr request;
    bool more = false;
    {
        QMutexLocker lock(&mutex_);
        if (queue_.empty()) {
            if (const std::shared_ptr<DBThread> thread = thread_.lock())
                thread->setIdle(true);
            return;
        }
        const auto first = queue_.begin();
        request = first->second.front();
        first->second.pop_front();
        if (first->second.empty())
            queue_.erase(first);
        more = --queued_ > 0;
        if (more)
            QMetaObject::invokeMethod(this, "extract", Qt::QueuedConnection);
    }
    if (const std::shared_ptr<DBThread> thread = thread_.lock())
        thread->setIdle(false);
    process(request);
    if (!more) {
        if (const std::shared_ptr<DBThread> thread = thread_.lock())
            thread->setIdle(true);
    }
}

bool MediaItemsPoolLoader::isIdle() const
{
    const std::shared_ptr<DBThread> thread = thread_.lock();
    return !thread || thread->isIdle();
}

MediaItemsPoolLoader::Route MediaItemsPoolLoader::route(const MediaItemsRequest& request)
{
    switch (request.kind) {
    case MediaItemsRequest::LoadHashes: return Route::LoadHashes;
    case MediaItemsRequest::LoadDbIds: return Route::LoadDbIds;
    case MediaItemsRequest::Get: return Route::Get;
    case MediaItemsRequest::GetMediaFiles: return Route::GetMediaFiles;
    case MediaItemsRequest::GetMediaFolders: return Route::GetMediaFolders;
    case MediaItemsRequest::Search:
        if (request.path.schemeType() == VirtualPath::FolderScheme)
            return Route::SearchFolder;
        return request.path.isQuery() ? Route::SearchAll : Route::SearchVirtualPath;
    case MediaItemsRequest::LoadVirtualPath:
        return request.path.isQuery() ? Route::LoadQueryPath : Route::LoadStaticPath;
    default: return Route::None;
    }
}

void MediaItemsPoolLoader::process(const MediaItemsRequestPtr& request)
{
    if (!request)
        return;
    emit aboutToProcessRequest(request);
    if (request->abandoned) {
        emit requestAbandoned(request);
        return;
    }
    bool success = true;
    const Route how = route(*request);
    switch (how) {
    case Route::None: break;
    case Route::LoadHashes: success = processLoadHashesRequest(request); break;
    case Route::LoadDbIds: success = processLoadDbIdsRequest(request); break;
    case Route::Get: success = processGetRequest(request); break;
    case Route::GetMediaFiles: success = processGetMediaFilesRequest(request); break;
    case Route::GetMediaFolders: success = processGetMediaFoldersRequest(request); break;
    case Route::LoadStaticPath: success = processLoadStaticVirtualPathRequest(request); break;
    case Route::LoadQueryPath: success = processLoadQueryVirtualPathRequest(request); break;
    case Route::SearchFolder: success = processSearchFolderRequest(request); break;
    case Route::SearchAll: success = processSearchAllRequest(request); break;
    case Route::SearchVirtualPath: success = processSearchVirtualPathRequest(request); break;
    }
    emit requestProcessed(request, success);
}

bool MediaItemsPoolLoader::processLoadHashesRequest(const MediaItemsRequestPtr& request)
{
    const std::shared_ptr<DBThread> thread = thread_.lock();
    if (!thread)
        return false;
    thread->setActivity({QStringLiteral("Loading hashes.")});
    // Counts stay whole: the pool compares them with the files it holds.
    QHash<uint, int> hashes;
    const bool ok = runStatement(*thread, false, LoaderSql::hashCountsSql, {}, [&](const QSqlRecord& record) {
        if (record.count() == 2)
            hashes.insert(record.value(0).toUInt(), record.value(1).toInt());
    });
    thread->setActivity({QStringLiteral("Hashes loaded. Count: %1").arg(hashes.size())});
    emit hashesLoadFinished(request, hashes, ok);
    return ok;
}

bool MediaItemsPoolLoader::processLoadDbIdsRequest(const MediaItemsRequestPtr& request)
{
    const std::shared_ptr<DBThread> thread = thread_.lock();
    if (!thread)
        return false;
    thread->setActivity({QStringLiteral("Loading dbids.")});
    bool ok = false;
    DBConnection* main = thread->mainConnection();
    DBConnection* extra = thread->extraConnection();
    if (main && extra) {
        const bool values = ids_->loadAttributeValues(main->database());
        const bool paths = ids_->loadVirtualPaths(extra->database(), &main->database());
        ok = values && paths;
    } else {
        logMessage(QStringLiteral("[Error] - The loading thread has no connection to both catalogue files."));
    }
    const QList<VirtualPath> known = ids_->virtualPaths();
    const VirtualPathSet paths(known.cbegin(), known.cend());
    thread->setActivity({QStringLiteral("Dbids loaded.")});
    emit virtualPathsLoadFinished(request, paths, ok);
    return ok;
}

bool MediaItemsPoolLoader::processGetMediaFilesRequest(const MediaItemsRequestPtr& request)
{
    const std::shared_ptr<DBThread> thread = thread_.lock();
    if (!thread)
        return false;
    const QString hash = request->hash.toString();
    thread->setActivity({QStringLiteral("Loading media files for: %1").arg(hash)});
    MediaFileList files;
    FolderSet folders;
    const bool ok = runStatement(
        *thread, false, LoaderSql::mediaFilesByHashSql,
        [&](QSqlQuery& query) { query.bindValue(QStringLiteral(":hash"), hash); },
        [&](const QSqlRecord& record) {
            const MediaFile file = DBUtil::mediaFileFromRecord(record);
            if (file.fileName().toString().isNull())
                return;
            files.append(file);
            folders.insert(file.folder().toString());
        });
    thread->setActivity({QStringLiteral("Media files for: %1 loaded.").arg(hash)});
    emit mediaFilesLoadFinished(request, files, folders, ok);
    return ok;
}

bool MediaItemsPoolLoader::processGetMediaFoldersRequest(const MediaItemsRequestPtr& request)
{
    const std::shared_ptr<DBThread> thread = thread_.lock();
    if (!thread)
        return false;
    const QString folder = request->path.toFolder().toString();
    thread->setActivity({QStringLiteral("Loading media folders for: %1").arg(folder)});
    FolderStringList subfolders;
    bool ok = true;
    // A request that names no folder asks for none (an empty bound would list them all).
    const QString end = LoaderSql::subtreeEnd(folder);
    if (!end.isEmpty()) {
        ok = runStatement(
            *thread, false, LoaderSql::subfolderPathsSql,
            [&](QSqlQuery& query) {
                query.bindValue(QStringLiteral(":path"), folder);
                query.bindValue(QStringLiteral(":pathEnd"), end);
            },
            [&](const QSqlRecord& record) {
                if (record.count() == 1)
                    subfolders.append(FolderString(withTrailingSlash(record.value(0).toString())));
            });
    }
    thread->setActivity({QStringLiteral("Media folders for: %1 loaded.").arg(folder)});
    emit mediaFoldersLoadFinished(request, subfolders, ok);
    return ok;
}

bool MediaItemsPoolLoader::mayLoad(const VirtualPath& path)
{
    bool proceed = true;
    emit aboutToLoadVirtualPath(path, proceed);
    return proceed;
}

bool MediaItemsPoolLoader::processGetRequest(const MediaItemsRequestPtr& request)
{
    const std::shared_ptr<DBThread> thread = thread_.lock();
    if (!thread)
        return false;
    const FolderString folder = request->path.toFolder();
    const bool recursive = request->recursive;
    thread->setActivity(
        {QStringLiteral("Loading media items for: %1 recursively: %2").arg(folder.toString(), yesNo(recursive))});

    bool success = false;
    const QString end = LoaderSql::subtreeEnd(folder.toString());
    if (end.isEmpty()) {
        logMessage(QStringLiteral("[Error] - No folder to load items for: %1").arg(request->path.toString()));
    } else {
        // Folder identity is exact: two folders that differ only in letter case are two keys.
        QMap<FolderString, qint64> folders;
        const bool listed = runStatement(
            *thread, false, LoaderSql::folderPathQuery(recursive),
            [&](QSqlQuery& query) {
                query.bindValue(QStringLiteral(":path"), folder.toString());
                if (recursive)
                    query.bindValue(QStringLiteral(":pathEnd"), end);
            },
            [&](const QSqlRecord& record) {
                if (record.count() == 2)
                    folders.insert(FolderString(withTrailingSlash(record.value(0).toString())),
                                   record.value(1).toLongLong());
            });
        if (listed) {
            success = true;
            if (!folders.contains(folder)) {
                const VirtualPath path(folder);
                if (mayLoad(path)) {
                    MediaList none;
                    emit virtualPathLoaded(path, none);
                }
            }
            MediaList items;
            for (auto it = folders.cbegin(); it != folders.cend(); ++it) {
                const VirtualPath path(it.key());
                if (!mayLoad(path))
                    continue;
                // One failed folder fails the request; the others are still announced.
                if (loadFolder(*thread, it.key(), it.value(), items))
                    emit virtualPathLoaded(path, items);
                else
                    success = false;
            }
        }
    }
    thread->setActivity(
        {QStringLiteral("Media items for: %1 recursively: %2 loaded.").arg(folder.toString(), yesNo(recursive))});
    emit virtualPathLoadFinished(request, success);
    return success;
}

bool MediaItemsPoolLoader::loadFolder(DBThread& thread, const FolderString& folder, qint64 folderId, MediaList& items)
{
    items.clear();
    const bool ok = runStatement(
        thread, false, LoaderSql::folderItemsSql,
        [&](QSqlQuery& query) { query.bindValue(QStringLiteral(":folderId"), folderId); },
        [&](const QSqlRecord& record) {
            const MediaItem item = DBUtil::mediaItemFromRecord(*ids_, folder.toString(), record, 0);
            if (!item.isNull())
                items.append(item);
        });
    sortItems(items, &byFileName);
    return ok;
}

bool MediaItemsPoolLoader::processLoadStaticVirtualPathRequest(const MediaItemsRequestPtr& request)
{
    const std::shared_ptr<DBThread> thread = thread_.lock();
    if (!thread)
        return false;
    const VirtualPath requested = request->path;
    const QString text = requested.toString();
    const bool recursive = request->recursive;
    thread->setActivity(
        {QStringLiteral("Loading media items for virtual path: %1 recursively: %2").arg(text, yesNo(recursive))});

    // Keywords and collections keep a case-insensitive identity (the Path column is NOCASE).
    const QString sql = LoaderSql::virtualPathIdsSql.arg(recursive ? QStringLiteral("LIKE") : QStringLiteral("="),
                                                         recursive ? QStringLiteral("ESCAPE '\\'") : QString());
    QMap<VirtualPath, qint64> paths;
    const bool listed = runStatement(
        *thread, true, sql,
        [&](QSqlQuery& query) {
            query.bindValue(QStringLiteral(":virtualpath"), recursive ? LoaderSql::likePrefixPattern(text) : text);
        },
        [&](const QSqlRecord& record) {
            if (record.count() == 2)
                paths.insert(VirtualPath(record.value(0).toString()), record.value(1).toLongLong());
        });
    bool success = false;
    if (listed) {
        success = true;
        // The requested path is announced only when the catalogue does not hold it in any
        // spelling; a stored spelling is announced in its own form instead.
        const bool stored = std::any_of(paths.keyBegin(), paths.keyEnd(), [&](const VirtualPath& path) {
            return path.toString().compare(text, Qt::CaseInsensitive) == 0;
        });
        if (!stored && mayLoad(requested)) {
            MediaList none;
            emit virtualPathLoaded(requested, none);
        }
        MediaList items;
        for (auto it = paths.cbegin(); it != paths.cend(); ++it) {
            if (!mayLoad(it.key()))
                continue;
            if (loadVirtualPath(*thread, it.value(), items))
                emit virtualPathLoaded(it.key(), items);
            else
                success = false;
        }
    }
    thread->setActivity(
        {QStringLiteral("Media items for virtual path: %1 recursively: %2 loaded.").arg(text, yesNo(recursive))});
    emit virtualPathLoadFinished(request, success);
    return success;
}

bool MediaItemsPoolLoader::loadVirtualPath(DBThread& thread, qint64 pathId, MediaList& items)
{
    items.clear();
    const bool ok = runStatement(
        thread, false, LoaderSql::virtualPathItemsSql,
        [&](QSqlQuery& query) { query.bindValue(QStringLiteral(":virtualPathId"), pathId); },
        [&](const QSqlRecord& record) {
            const QString folder = withTrailingSlash(record.value(0).toString());
            const MediaItem item = DBUtil::mediaItemFromRecord(*ids_, folder, record, 1);
            if (!item.isNull() && !item.isDeleted())
                items.append(item);
        });
    sortItems(items, &byFolderAndFileName);
    return ok;
}

MediaList itemsFromIdProvider(const DBIdProvider& ids, const QSet<QUuid>& editIds, QList<QUuid>& missing,
                              bool skipDeleted)
{
    MediaList items;
    items.reserve(editIds.size());
    ids.withItemsLocked([&] {
        for (const QUuid& id : editIds) {
            // A read-only lookup: nothing may detach or insert under the read lock.
            const MediaItem item = ids.registeredItemLocked(id);
            if (item.isNull())
                missing.append(id);
            else if (!skipDeleted || !item.isDeleted())
                items.append(item);
        }
    });
    sortItems(items, &byFolderAndFileName);
    return items;
}

bool loadMisById(const std::shared_ptr<DBThread>& thread, DBIdProvider& ids, const QList<QVariant>& editIds,
                 MediaList& items)
{
    if (!thread)
        return false;
    QJsonArray array;
    for (const QVariant& id : editIds)
        array.append(id.toString());
    const QString bound = QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
    MediaList read;
    const bool ok = MediaItemsPoolLoader::runStatement(
        *thread, false, LoaderSql::editItemsByIdSql,
        [&](QSqlQuery& query) { query.bindValue(QStringLiteral(":ids"), bound); },
        [&](const QSqlRecord& record) {
            const MediaItem item
                = DBUtil::mediaItemFromRecord(ids, withTrailingSlash(record.value(0).toString()), record, 1);
            if (!item.isNull() && !item.isDeleted())
                read.append(item);
        });
    if (!ok)
        return false;
    // The batch sorted, then merged in front of equal items already listed, as insertion
    // at the lower bound would place it.
    sortItems(read, &byFolderAndFileName);
    MediaList merged;
    merged.reserve(read.size() + items.size());
    std::merge(read.cbegin(), read.cend(), items.cbegin(), items.cend(), std::back_inserter(merged),
               &byFolderAndFileName);
    items.swap(merged);
    return true;
}
