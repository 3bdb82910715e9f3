#pragma once

#include "FrameworkLib/mediaitems/MediaItemPropertyID.h"
#include "FrameworkLib/mediaitems/SearchValue.h"
#include "FrameworkLib/mediapool/LoaderStatements.h"
#include "FrameworkLib/mediapool/PoolNeighbours.h"
#include "FrameworkLib/mediapool/PoolTypes.h"
#include "FrameworkLib/virtualpaths/VirtualPath.h"
#include "FrameworkLib/virtualpaths/VirtualPaths.h"

#include <QHash>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QUuid>
#include <QVector>

#include <deque>
#include <functional>
#include <map>
#include <memory>

class DBIdProvider;
class DBThread;
class QSqlQuery;
class QSqlRecord;

// Every read of the catalogue that the media items pool asks for. Requests come from any
// thread into one queue and run one at a time on the loader's database thread, smallest
// priority first, first come first served among equals; every answer is a signal that the
// pool connects directly, so its handlers run on that thread inside the emission (and may
// call process for follow-up reads, outside the queue).
//
// Every load first takes a strong reference to its database thread and does nothing when
// the thread is gone. Each load ends with one finishing signal whose success flag is true
// only when every statement it ran succeeded; requestProcessed repeats that flag.
class MediaItemsPoolLoader : public QObject
{
    Q_OBJECT
public:
    // Which load carries out a request.
    enum class Route
    {
        None,
        LoadHashes,
        LoadDbIds,
        Get,
        GetMediaFiles,
        GetMediaFolders,
        SearchFolder,
        SearchAll,
        SearchVirtualPath,
        LoadQueryPath,
        LoadStaticPath,
    };

    MediaItemsPoolLoader(const std::shared_ptr<DBThread>& thread, const DBIdProvider& ids, QObject* parent = nullptr);
    ~MediaItemsPoolLoader() override;

    // Any thread: queues the request; never runs it.
    void addRequest(const MediaItemsRequestPtr& request);
    // Carries out one request at once; only on the loader's thread.
    void process(const MediaItemsRequestPtr& request);
    // True when the thread is gone or its idle flag is set.
    bool isIdle() const;

    static Route route(const MediaItemsRequest& request);

    // Runs one statement on the thread's main or second connection, writing its text to
    // the loader's statement log (off by default: searches carry the user's words).
    static bool runStatement(DBThread& thread, bool extra, const QString& sql,
                             const std::function<void(QSqlQuery&)>& binder,
                             const std::function<void(const QSqlRecord&)>& rows);

    // The searches. Each returns the matching edit ids and whether every statement it
    // ran succeeded; a failed statement fails the search (with no ids), it neither finds
    // nothing nor restricts nothing. A condition that cannot be turned into SQL restricts
    // nothing and runs nothing.
    enum MatchCollectionMode
    {
        MatchAll = 0,
        MatchAny = 1,
        MatchNone = 2,
    };
    using PropertyConditions = QList<QPair<MediaItemPropertyID, SearchValue>>;
    struct SearchOutcome
    {
        QSet<QUuid> ids;
        bool ok = true;
    };

    // The full-text statement binds :searchstring to matchString.
    SearchOutcome searchFts(DBThread& thread, const LoaderSql::BoundStatement& statement,
                            const QString& matchString) const;
    // The edits of the folders that the MPR_Path conditions (SVDPaths values) select;
    // statement takes the folder clause as "%1".
    SearchOutcome searchFolders(DBThread& thread, const QString& statement, const PropertyConditions& conditions,
                                bool matchAll) const;
    SearchOutcome searchAll(DBThread& thread, const LoaderSql::BoundStatement& statement) const;
    // Conditions on catalogue attributes; statement is one of the attribute edit
    // statements, binding :valueIds (and :valueCount when it counts).
    SearchOutcome searchAttributes(DBThread& thread, const LoaderSql::BoundStatement& statement,
                                   const PropertyConditions& conditions, bool matchAll) const;
    // Conditions on the columns of columnAttributeTable: MediaFiles first, then Media, then Edits.
    SearchOutcome searchColumnAttributes(DBThread& thread, const PropertyConditions& conditions, bool matchAll) const;
    // Conditions answered by the fixed statements of specialSearchTable.
    SearchOutcome searchCustomAttributes(DBThread& thread, const PropertyConditions& conditions, bool matchAll) const;
    // Membership in the paths and every path below them; statement binds :pathIds. With
    // MatchNone it is the not-member statement, run once over every catalogued path given,
    // so that paths the catalogue lacks exclude nothing.
    SearchOutcome searchVirtualPaths(DBThread& thread, const LoaderSql::BoundStatement& statement,
                                     const QSet<VirtualPath>& paths, MatchCollectionMode mode) const;

    // The criteria of a scoped search, run in this order; every part must hold.
    enum SearchPart
    {
        AllPart = 0, // every edit of the scope (alone, when nothing else is asked)
        FullTextPart = 1,
        AttributesPart = 2,
        VirtualPathsPart = 3,
    };
    enum SearchScope
    {
        FolderScope = 0,
        VirtualPathScope = 1,
        FolderAndVirtualPathScope = 2,
        CatalogueScope = 3,
    };
    static QVector<int> searchParts(bool hasText, bool hasProperties, bool hasVirtualPaths);
    // The edits of the scope that satisfy every part; stops at the first part that leaves
    // nothing. A failed statement fails the search.
    SearchOutcome searchInScope(DBThread& thread, const QVector<int>& parts, int scope, const QList<qint64>& folderIds,
                                const QList<qint64>& pathIds, const QString& fullText,
                                const SearchTextParser::Properties& properties,
                                const QSet<VirtualPath>& virtualPaths) const;
    // A smart collection's conditions over the whole catalogue, combined by the match
    // mode: 0 any, 1 all, 2 none (every undeleted edit that meets no condition).
    SearchOutcome searchQueryConditions(DBThread& thread, PropertyConditions conditions, int matchMode) const;

public slots:
    // Takes and carries out the next request; invoked queued by addRequest and by itself.
    void extract();

signals:
    // The receiver may set the request's abandoned flag.
    void aboutToProcessRequest(const MediaItemsRequestPtr& request);
    void requestProcessed(const MediaItemsRequestPtr& request, bool success);
    void requestAbandoned(const MediaItemsRequestPtr& request);
    // Mini hash to the number of media files that have it.
    void hashesLoadFinished(const MediaItemsRequestPtr& request, const QHash<uint, int>& hashes, bool success);
    void virtualPathsLoadFinished(const MediaItemsRequestPtr& request, const VirtualPathSet& virtualPaths,
                                  bool success);
    void mediaFoldersLoadFinished(const MediaItemsRequestPtr& request, const FolderStringList& subfolders,
                                  bool success);
    void mediaFilesLoadFinished(const MediaItemsRequestPtr& request, const MediaFileList& mediaFiles,
                                const FolderSet& folders, bool success);
    void searchMediaItemsFinished(const MediaItemsRequestPtr& request, const QSet<QUuid>& editIds, bool success);
    // Once for each folder or path whose items were read.
    void virtualPathLoaded(const VirtualPath& virtualPath, MediaList& items);
    // Before each folder or path is read; the receiver may clear proceed to skip it.
    void aboutToLoadVirtualPath(const VirtualPath& virtualPath, bool& proceed);
    void virtualPathLoadFinished(const MediaItemsRequestPtr& request, bool success);

private:
    bool processLoadHashesRequest(const MediaItemsRequestPtr& request);
    bool processLoadDbIdsRequest(const MediaItemsRequestPtr& request);
    bool processGetMediaFilesRequest(const MediaItemsRequestPtr& request);
    bool processGetMediaFoldersRequest(const MediaItemsRequestPtr& request);
    bool processGetRequest(const MediaItemsRequestPtr& request);
    bool processLoadStaticVirtualPathRequest(const MediaItemsRequestPtr& request);
    bool processLoadQueryVirtualPathRequest(const MediaItemsRequestPtr& request);
    // Each answers a request that is not cancelled with exactly one searchMediaItemsFinished.
    bool processSearchFolderRequest(const MediaItemsRequestPtr& request);
    bool processSearchVirtualPathRequest(const MediaItemsRequestPtr& request);
    bool processSearchAllRequest(const MediaItemsRequestPtr& request);

    // The items of one folder, by file name; false when the statement failed.
    bool loadFolder(DBThread& thread, const FolderString& folder, qint64 folderId, MediaList& items);
    // The undeleted items of one path, by folder and file name.
    bool loadVirtualPath(DBThread& thread, qint64 pathId, MediaList& items);
    // Emits aboutToLoadVirtualPath; true when the receiver let the path be read.
    bool mayLoad(const VirtualPath& path);

    const std::weak_ptr<DBThread> thread_;
    const std::unique_ptr<DBIdProvider> ids_; // a handle sharing the pool's tables

    // Guards queue_ and queued_; held while a request is queued or taken, never while one runs.
    mutable QMutex mutex_;
    std::map<int, std::deque<MediaItemsRequestPtr>> queue_; // by priority, arrival order within
    int queued_ = 0;
};

// The items of the ids that the provider holds, in item order (folder, file name, then
// virtual copy); every id it does not hold is appended to missing. With skipDeleted, an
// item marked deleted is neither listed nor missing.
MediaList itemsFromIdProvider(const DBIdProvider& ids, const QSet<QUuid>& editIds, QList<QUuid>& missing,
                              bool skipDeleted);
// Reads the undeleted items of a batch of edit ids (their braced texts, at most
// kItemBatchSize) and merges them into items, which stays in item order. False, with
// items unchanged, when the statement failed.
bool loadMisById(const std::shared_ptr<DBThread>& thread, DBIdProvider& ids, const QList<QVariant>& editIds,
                 MediaList& items);
constexpr int kItemBatchSize = 900;
// Hands the ids to loadBatch as braced texts, kItemBatchSize at a time, in order; stops at
// the first batch that fails. True when every batch loaded.
bool loadInBatches(const QList<QUuid>& ids, const std::function<bool(const QList<QVariant>&)>& loadBatch);

// Each moves the conditions on its level's catalogue attributes, in order, from conditions
// to the result and leaves the others in place.
MediaItemsPoolLoader::PropertyConditions
takeMediaAttributeConditions(MediaItemsPoolLoader::PropertyConditions& conditions);
MediaItemsPoolLoader::PropertyConditions
takeEditAttributeConditions(MediaItemsPoolLoader::PropertyConditions& conditions);
