#include "FrameworkLib/mediapool/MediaItemsPool.h"

#include "FrameworkLib/mediapool/AbstractMediaItemsPoolPrivate.h"
#include "FrameworkLib/mediapool/LoadedItemsHandler.h"
#include "FrameworkLib/mediapool/MediaItemsWatcher.h"
#include "FrameworkLib/mediapool/PoolBinding.h"
#include "FrameworkLib/mediapool/PoolRequest.h"
#include "FrameworkLib/mediapool/PropertyFilters.h"

namespace {
void setFlag(bool* flag, bool value)
{
    if (flag)
        *flag = value;
}
} // namespace

MediaItemsPool::MediaItemsPool(const QString& name, bool urgent, QObject* parent)
    : QObject(parent), name_(name), urgent_(urgent)
{
    registerPoolMetaTypes();
}

MediaItemsPool::~MediaItemsPool() = default;

MediaItemsPool* MediaItemsPool::instance()
{
    static const std::unique_ptr<MediaItemsPool> shared
        = std::make_unique<MediaItemsPool>(QStringLiteral("Instance_Pool"), false);
    return shared.get();
}

std::shared_ptr<AbstractMediaItemsPoolPrivate> MediaItemsPool::implementation()
{
    if (d_)
        return d_;
    d_ = PoolBinding::current()->bind(nullptr, name_);
    using P = AbstractMediaItemsPoolPrivate;
    connect(d_.get(), &P::mediaFilesLoadFinished, this, &MediaItemsPool::mediaFilesLoadFinished, Qt::QueuedConnection);
    connect(d_.get(), &P::mediaFilesLoadFailed, this, &MediaItemsPool::mediaFilesLoadFailed, Qt::QueuedConnection);
    connect(d_.get(), &P::virtualPathLoaded, this, &MediaItemsPool::onAnyVirtualPathLoaded, Qt::QueuedConnection);
    return d_;
}

MediaItemsWatcher* MediaItemsPool::itemsWatcher() const
{
    return itemsWatcher_;
}

MediaItemsWatcher* MediaItemsPool::searchWatcher() const
{
    return searchWatcher_;
}

MediaItemsWatcher* MediaItemsPool::foldersWatcher() const
{
    return foldersWatcher_;
}

void MediaItemsPool::releaseWatcher(QPointer<MediaItemsWatcher>& member)
{
    if (!member)
        return;
    member->disconnect();
    if (d_)
        QObject::disconnect(d_.get(), nullptr, member, nullptr);
    member->deleteLater();
    member = nullptr;
}

MediaItemsWatcher* MediaItemsPool::replaceWatcher(QPointer<MediaItemsWatcher>& member, int mode)
{
    releaseWatcher(member);
    member = new MediaItemsWatcher(mode, this);
    return member;
}

MediaItemsWatcher* MediaItemsPool::makeItemsWatcher()
{
    MediaItemsWatcher* watcher = replaceWatcher(itemsWatcher_, MediaItemsWatcher::ItemList);
    connect(watcher, &MediaItemsWatcher::mediaItemAdded, this, &MediaItemsPool::mediaItemAdded);
    return watcher;
}

MediaItemsWatcher* MediaItemsPool::makePathLoadWatcher()
{
    auto* watcher = new MediaItemsWatcher(MediaItemsWatcher::PathLoad, this);
    connect(watcher, &MediaItemsWatcher::virtualPathLoaded, this, &MediaItemsPool::onVirtualPathLoaded);
    return watcher;
}

MediaList MediaItemsPool::loadAllMediaItems()
{
    MediaItemsWatcher* watcher = makeItemsWatcher();
    return implementation()->folderMediaItems(FolderString(QStringLiteral("*/")), false, urgent_, watcher, nullptr);
}

MediaList MediaItemsPool::mediaItems(const FolderString& folder, bool recursive, bool* more)
{
    if (folder.isEmpty()) {
        setFlag(more, false);
        return {};
    }
    MediaItemsWatcher* watcher = makePathLoadWatcher();
    bool m = false;
    MediaList items = implementation()->folderMediaItems(folder, recursive, urgent_, watcher, &m);
    setFlag(more, m);
    return items;
}

MediaList MediaItemsPool::loadMediaItems(const FolderString& folder, bool recursive, bool* more)
{
    MediaItemsWatcher* watcher = makeItemsWatcher();
    if (folder.isEmpty()) {
        setFlag(more, false);
        return {};
    }
    connect(watcher, &MediaItemsWatcher::virtualPathLoaded, this, &MediaItemsPool::onVirtualPathLoaded);
    bool m = false;
    MediaList items = implementation()->folderMediaItems(folder, recursive, urgent_, watcher, &m);
    setFlag(more, m);
    return items;
}

MediaFileList MediaItemsPool::mediaFiles(const FolderString& folder, bool* more)
{
    if (folder.isEmpty()) {
        setFlag(more, false);
        return {};
    }
    MediaItemsWatcher* watcher = makePathLoadWatcher();
    bool m = false;
    MediaFileList files = implementation()->folderMediaFiles(folder, watcher, &m);
    setFlag(more, m);
    return files;
}

FolderStringList MediaItemsPool::mediaFolders(const FolderString& folder, bool* more)
{
    if (folder.isEmpty()) {
        setFlag(more, false);
        return {};
    }
    auto* watcher = new MediaItemsWatcher(MediaItemsWatcher::FolderListing, this);
    connect(watcher, &MediaItemsWatcher::mediaFoldersRetrieved, this, &MediaItemsPool::mediaFoldersRetrieved);
    bool m = false;
    FolderStringList folders = implementation()->folderSubfolders(folder, watcher, &m);
    setFlag(more, m);
    return folders;
}

bool MediaItemsPool::loadFolder(const FolderString& folder, bool recursive)
{
    if (folder.isEmpty())
        return false;
    MediaItemsWatcher* watcher = makePathLoadWatcher();
    return implementation()->loadFolder(folder, recursive, urgent_, watcher);
}

QSet<QUuid> MediaItemsPool::searchMediaItems(const SearchCriteria& criteria, const VirtualPath& path, bool recursive,
                                             bool* searching)
{
    MediaItemsWatcher* watcher = nullptr;
    if (criteria.isEmpty() || path.isEmpty()) {
        releaseWatcher(searchWatcher_);
    } else {
        watcher = replaceWatcher(searchWatcher_, MediaItemsWatcher::Search);
        connect(watcher, &MediaItemsWatcher::mediaItemsFound, this, &MediaItemsPool::mediaItemsFound);
        connect(watcher, &MediaItemsWatcher::mediaItemsFilteredIn, this, &MediaItemsPool::mediaItemsFilteredIn);
        connect(watcher, &MediaItemsWatcher::mediaItemsFilteredOut, this, &MediaItemsPool::mediaItemsFilteredOut);
    }
    bool s = false;
    QSet<QUuid> ids = implementation()->searchMediaItems(criteria, path, recursive, urgent_, watcher, &s);
    setFlag(searching, s);
    return ids;
}

OrderedMediaCollection MediaItemsPool::currentCollection(const VirtualPath& path, bool recursive, bool* more)
{
    setFlag(more, false);
    if (path.isEmpty())
        return collectionForPath(path, recursive);
    return implementation()->currentCollection(path, recursive, more);
}

OrderedMediaCollection MediaItemsPool::loadCollection(const VirtualPath& path, bool recursive, bool* more)
{
    setFlag(more, false);
    MediaItemsWatcher* watcher = makeItemsWatcher();
    if (path.isEmpty())
        return collectionForPath(path, recursive);
    connect(watcher, &MediaItemsWatcher::virtualPathLoaded, this, &MediaItemsPool::onVirtualPathLoaded);
    if (isValidQueryPath(path)) {
        connect(watcher, &MediaItemsWatcher::mediaItemsFilteredIn, this, &MediaItemsPool::mediaItemsFilteredIn);
        connect(watcher, &MediaItemsWatcher::mediaItemsFilteredOut, this, &MediaItemsPool::mediaItemsFilteredOut);
    }
    return implementation()->loadCollection(path, recursive, more, urgent_, watcher);
}

FolderSet MediaItemsPool::virtualPathFolders(const VirtualPath& path, bool recursive, bool* more)
{
    MediaItemsWatcher* watcher = replaceWatcher(foldersWatcher_, MediaItemsWatcher::PathFolders);
    setFlag(more, false);
    if (path.isEmpty())
        return {};
    connect(watcher, &MediaItemsWatcher::virtualPathLoaded, this, &MediaItemsPool::onVirtualPathFoldersLoaded);
    bool m = false;
    FolderSet folders = implementation()->virtualPathFolders(path, recursive, &m, urgent_, watcher);
    setFlag(more, m);
    return folders;
}

void MediaItemsPool::setLoadedItemsHandler(LoadedItemsHandler* handler)
{
    delete loadedItemsHandler_.data();
    loadedItemsHandler_ = handler;
    if (handler)
        handler->setParent(this);
}

PoolRequest* MediaItemsPool::requestMediaItem(const MediaItem& item)
{
    return implementation()->requestMediaItem(item);
}

void MediaItemsPool::onVirtualPathLoaded(VirtualPath vp, bool, MediaList mis, bool more)
{
    emit moreMediaItems(vp, mis, more);
}

void MediaItemsPool::onAnyVirtualPathLoaded(VirtualPath, bool, MediaList mis)
{
    if (loadedItemsHandler_ && !mis.isEmpty())
        loadedItemsHandler_->itemsLoaded(mis);
}

void MediaItemsPool::onVirtualPathFoldersLoaded(VirtualPath vp, bool, MediaList, bool more)
{
    if (!more)
        emit virtualPathFoldersLoaded(vp);
}

MediaItemsPoolClient::~MediaItemsPoolClient() = default;

MediaItemsPool* MediaItemsPoolClient::pool()
{
    if (!pool_)
        pool_ = std::make_unique<MediaItemsPool>(QStringLiteral("Default"), false);
    return pool_.get();
}
