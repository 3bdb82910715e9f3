#pragma once

#include <QObject>
#include <QSet>
#include <QUuid>
#include <QVariant>

#include "FrameworkLib/mediapool/PoolTypes.h"
#include "FrameworkLib/virtualpaths/UniPath.h"
#include "FrameworkLib/virtualpaths/VirtualPath.h"

// Carries the pool implementation's signals for one request into the thread of the front
// end that made it: the implementation's signals arrive queued, the watcher keeps what
// concerns its path and request and re-emits it. One-shot watchers (modes 1 and 2) end
// themselves when answered; the others live until their front end replaces them.
class MediaItemsWatcher : public QObject
{
    Q_OBJECT
public:
    enum Mode
    {
        ItemList = 0, // the persistent item list of a front end
        PathLoad = 1, // one folder or path load
        FolderListing = 2, // one folder listing
        Search = 3, // the persistent search of a front end
        PathFolders = 4, // the persistent folder set of a keyword or collection path
    };

    explicit MediaItemsWatcher(int mode, QObject* parent = nullptr);

    // Points the watcher at the path a read operation was asked about; active is the
    // operation's more flag (whether results are still to come).
    void watch(QObject* source, const VirtualPath& path, bool recursive, bool active);

    int mode() const { return mode_; }
    const VirtualPath& path() const { return path_; }
    bool watchesAll() const { return watchesAll_; }
    bool isRecursive() const { return recursive_; }
    bool isActive() const { return active_; }

    // Whether a notice about candidate concerns the watched path. Folder paths compare
    // exactly (two folders that differ in letter case are two folders); keyword and
    // collection paths without letter case, as the catalogue keeps them.
    bool matches(const VirtualPath& candidate) const;

signals:
    void mediaItemAdded(MediaItem mi);
    void virtualPathLoaded(VirtualPath vp, bool recursive, MediaList mis, bool more);
    void mediaFoldersRetrieved(FolderString folder, FolderStringList folders);
    void mediaItemsFound(UniPath path, QSet<QUuid> mis);
    void mediaItemsFilteredIn(UniPath path, FolderString folder, MediaList mis, QVariant data);
    void mediaItemsFilteredOut(UniPath path, FolderString folder, MediaList mis, QVariant data);

public slots:
    void onMediaItemAdded(MediaItem mi);
    void onVirtualPathLoaded(VirtualPath vp, bool recursive, MediaList mis);
    void onVirtualPathLoadFinished(VirtualPath vp, bool recursive);
    void onMediaFoldersRetrieved(FolderString folder, FolderStringList folders);
    void onMediaItemsFound(UniPath path, QSet<QUuid> mis);
    void onMediaItemsFilteredIn(UniPath path, FolderString folder, MediaList mis, QVariant data);
    void onMediaItemsFilteredOut(UniPath path, FolderString folder, MediaList mis, QVariant data);

private:
    bool isOneShot() const { return mode_ == PathLoad || mode_ == FolderListing; }
    void endLife();
    void endsLoadDelivery();
    bool forwardsFilterNotice(const UniPath& path, const QVariant& data) const;
    void connectFilterNotices(QObject* source);

    const int mode_;
    VirtualPath path_;
    bool watchesAll_ = false;
    bool recursive_ = true;
    bool active_ = true;
};
