#include "FrameworkLib/mediapool/MediaItemsWatcher.h"

#include "FrameworkLib/mediapool/AbstractMediaItemsPoolPrivate.h"
#include "FrameworkLib/virtualpaths/VirtualPaths.h"

namespace {

// The folder path of the all-items folder that loadAllMediaItems asks for.
const VirtualPath& allItemsPath()
{
    static const VirtualPath path{FolderString(QStringLiteral("*/"))};
    return path;
}

bool isQueryPath(const VirtualPath& path)
{
    return path.isValid() && path.data().kind == VirtualPath::Data::QueryData;
}

Qt::CaseSensitivity caseFor(const VirtualPath& path)
{
    return path.schemeType() == VirtualPath::FolderScheme ? Qt::CaseSensitive : Qt::CaseInsensitive;
}

} // namespace

MediaItemsWatcher::MediaItemsWatcher(int mode, QObject* parent) : QObject(parent), mode_(mode)
{
    registerPoolMetaTypes();
}

void MediaItemsWatcher::watch(QObject* source, const VirtualPath& path, bool recursive, bool active)
{
    auto* pool = qobject_cast<AbstractMediaItemsPoolPrivate*>(source);
    if (path.isEmpty() || !pool) {
        if (isOneShot())
            deleteLater();
        return;
    }
    path_ = path;
    recursive_ = recursive;
    active_ = active;
    watchesAll_ = path == allItemsPath();

    using P = AbstractMediaItemsPoolPrivate;
    const auto queued = Qt::QueuedConnection;
    if (mode_ == ItemList)
        connect(pool, &P::mediaItemAdded, this, &MediaItemsWatcher::onMediaItemAdded, queued);

    if (!active) {
        if (isOneShot()) {
            setParent(nullptr);
            deleteLater();
        } else if (mode_ == ItemList && isQueryPath(path_)) {
            connectFilterNotices(pool);
        }
        return;
    }
    switch (mode_) {
    case ItemList:
    case PathLoad:
    case PathFolders:
        connect(pool, &P::virtualPathLoaded, this, &MediaItemsWatcher::onVirtualPathLoaded, queued);
        connect(pool, &P::virtualPathLoadFinished, this, &MediaItemsWatcher::onVirtualPathLoadFinished, queued);
        if (isQueryPath(path_))
            connectFilterNotices(pool);
        break;
    case FolderListing:
        connect(pool, &P::mediaFoldersRetrieved, this, &MediaItemsWatcher::onMediaFoldersRetrieved, queued);
        break;
    case Search:
        connect(pool, &P::mediaItemsFound, this, &MediaItemsWatcher::onMediaItemsFound, queued);
        connectFilterNotices(pool);
        break;
    default: break;
    }
}

void MediaItemsWatcher::connectFilterNotices(QObject* source)
{
    auto* pool = static_cast<AbstractMediaItemsPoolPrivate*>(source);
    using P = AbstractMediaItemsPoolPrivate;
    connect(pool, &P::mediaItemsFilteredIn, this, &MediaItemsWatcher::onMediaItemsFilteredIn, Qt::QueuedConnection);
    connect(pool, &P::mediaItemsFilteredOut, this, &MediaItemsWatcher::onMediaItemsFilteredOut, Qt::QueuedConnection);
}

bool MediaItemsWatcher::matches(const VirtualPath& candidate) const
{
    if (watchesAll_)
        return true;
    const Qt::CaseSensitivity cs = caseFor(path_);
    if (!recursive_)
        return candidate.schemeType() == path_.schemeType() && candidate.toString().compare(path_.toString(), cs) == 0;
    if (candidate.isEmpty())
        return path_.isEmpty();
    // Texts end in the level separator, so "kywd:||People|" takes its children but not
    // a sibling whose name merely begins with People.
    return candidate.schemeType() == path_.schemeType() && candidate.toString().startsWith(path_.toString(), cs);
}

void MediaItemsWatcher::onMediaItemAdded(MediaItem mi)
{
    bool belongs = watchesAll_;
    if (!belongs && path_.schemeType() == VirtualPath::FolderScheme) {
        belongs = matches(VirtualPath(mi.mediaFile().folder()));
    } else if (!belongs) {
        const QString watched = path_.toString();
        const bool recursive = recursive_;
        belongs = mi.virtualPaths().containsMatching(path_, [&](const VirtualPath&, const VirtualPath& member) {
            const QString text = member.toString();
            if (text.compare(watched, Qt::CaseInsensitive) == 0)
                return true;
            return recursive && !member.isEmpty() && text.startsWith(watched, Qt::CaseInsensitive);
        });
    }
    if (belongs)
        emit mediaItemAdded(mi);
}

void MediaItemsWatcher::onVirtualPathLoaded(VirtualPath vp, bool, MediaList mis)
{
    if (active_ && matches(vp))
        emit virtualPathLoaded(vp, recursive_, mis, true);
}

void MediaItemsWatcher::onVirtualPathLoadFinished(VirtualPath vp, bool recursive)
{
    if (!active_ || (!recursive && recursive_))
        return;
    if (!matches(vp))
        return;
    active_ = false;
    emit virtualPathLoaded(vp, recursive_, MediaList(), false);
    if (isOneShot())
        endLife();
}

void MediaItemsWatcher::onMediaFoldersRetrieved(FolderString folder, FolderStringList folders)
{
    if (!active_ || !matches(VirtualPath(folder)))
        return;
    active_ = false;
    emit mediaFoldersRetrieved(folder, folders);
    endLife();
}

void MediaItemsWatcher::onMediaItemsFound(UniPath path, QSet<QUuid> mis)
{
    // The pool keeps one search at a time, so the path needs no comparison.
    if (!active_)
        return;
    active_ = false;
    emit mediaItemsFound(path, mis);
}

bool MediaItemsWatcher::forwardsFilterNotice(const UniPath& path, const QVariant& data) const
{
    if (mode_ == Search)
        return data.userType() == qMetaTypeId<QUuid>();
    return mode_ == ItemList && isQueryPath(path_) && path.kind() == UniPath::Virtual
        && path.virtualPath().toString() == path_.toString();
}

void MediaItemsWatcher::onMediaItemsFilteredIn(UniPath path, FolderString folder, MediaList mis, QVariant data)
{
    endsLoadDelivery();
    if (forwardsFilterNotice(path, data))
        emit mediaItemsFilteredIn(path, folder, mis, data);
}

void MediaItemsWatcher::onMediaItemsFilteredOut(UniPath path, FolderString folder, MediaList mis, QVariant data)
{
    endsLoadDelivery();
    if (forwardsFilterNotice(path, data))
        emit mediaItemsFilteredOut(path, folder, mis, data);
}

void MediaItemsWatcher::endsLoadDelivery()
{
    // A search's live notices start with the search, usually before its result: they
    // must not cost the search its result.
    if (mode_ != Search)
        active_ = false;
}

void MediaItemsWatcher::endLife()
{
    setParent(nullptr);
    deleteLater();
}
