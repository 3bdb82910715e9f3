#pragma once

#include <memory>

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QUuid>

#include "FrameworkLib/virtualpaths/VirtualPaths.h"
#include "FrameworkLib/virtualpaths/VirtualPathsPreset.h"

// For each keyword or collection path, the edits (by id) that held it.
using VirtualPathEditIds = QHash<VirtualPath, QSet<QUuid>>;

// One delete, move or copy of a keyword or collection started in the media items pool, as
// the virtual-paths pool that asked sees it: done or failed is emitted once, in the thread
// that started the request, and the ticket then deletes itself.
class VirtualPathRequestTicket : public QObject
{
    Q_OBJECT
public:
    enum Kind
    {
        Delete = 2,
        Move = 3,
        Copy = 4,
        File = 5, // give edits their paths back
    };

    VirtualPathRequestTicket(const QUuid& id, int kind, const VirtualPathList& paths, QObject* parent = nullptr)
        : QObject(parent), id_(id), kind_(kind), paths_(paths)
    {}

    QUuid id() const { return id_; }
    int kind() const { return kind_; }
    // The paths as the finished request holds them: [path] or [from, to].
    const VirtualPathList& paths() const { return paths_; }
    void setPaths(const VirtualPathList& paths) { paths_ = paths; }
    // A finished delete: the edits that lost the path or a path below it. File: the edits
    // to give each path.
    const VirtualPathEditIds& editIds() const { return editIds_; }
    void setEditIds(const VirtualPathEditIds& ids) { editIds_ = ids; }

signals:
    void done();
    void failed();

private:
    QUuid id_;
    int kind_;
    VirtualPathList paths_;
    VirtualPathEditIds editIds_;
};

// The media items pool's side of keyword and collection changes: it rewrites the catalogue
// and its cached items, then reports through the ticket. Installed with
// Service<VirtualPathRequestSource> by whoever owns the media items pool; a pool made while
// none is installed, or after it is gone, starts nothing.
class VirtualPathRequestSource
{
public:
    virtual ~VirtualPathRequestSource() = default;
    // Each returns a ticket made in the calling thread, or null when nothing was started.
    virtual VirtualPathRequestTicket* deleteVirtualPath(const VirtualPath& path) = 0;
    virtual VirtualPathRequestTicket* moveVirtualPath(const VirtualPath& from, const VirtualPath& to) = 0;
    virtual VirtualPathRequestTicket* copyVirtualPath(const VirtualPath& from, const VirtualPath& to, bool flag) = 0;
    // Adds each path back to its edits (the undo of a delete); a source that cannot starts
    // nothing.
    virtual VirtualPathRequestTicket* fileVirtualPaths(const VirtualPathEditIds& edits)
    {
        Q_UNUSED(edits);
        return nullptr;
    }
};

// The thread-local front end of the virtual-path registry: it hears the registry's changes
// as signals in its own thread, limited to its schemes, and it is the way to delete, move or
// copy a keyword or collection: the media items pool does the work, and once it is done the
// pool applies the change to the registry, whose events then reach every pool. Request
// operations are called in the pool's thread.
class VirtualPathsPool : public QObject
{
    Q_OBJECT
public:
    explicit VirtualPathsPool(QObject* parent = nullptr);
    ~VirtualPathsPool() override;

    // The request id, or a null id when nothing was started: the media items pool is gone,
    // or a path is empty, not a keyword or collection, of two schemes, or (move) the target
    // lies below the source.
    QUuid deleteVirtualPath(const VirtualPath& vp);
    QUuid moveVirtualPath(const VirtualPath& from, const VirtualPath& to);
    QUuid copyVirtualPath(const VirtualPath& from, const VirtualPath& to);
    // Null as well when there is nothing to file.
    QUuid fileVirtualPaths(const VirtualPathEditIds& edits);

    bool event(QEvent* e) override;

    // Requests started here and not yet answered.
    int pendingRequestCount() const { return requests_.size(); }

signals:
    void virtualPathsInserted(QUuid requestId, VirtualPathList vps, VirtualPathsPresetId presetId);
    void virtualPathsRemoved(QUuid requestId, VirtualPathList vps, VirtualPathsPresetId presetId);
    void virtualPathsRenamed(QUuid requestId, VirtualPathPairList vps, VirtualPathsPresetId presetId);
    void virtualPathsAdded(QUuid requestId, VirtualPathList vps);
    void virtualPathDeleted(QUuid requestId, VirtualPath vp);
    // A delete of this pool is done: sent in this pool only, just before the registry's
    // change, with the edits that lost the path or a path below it.
    void virtualPathDeletedFromEdits(QUuid requestId, VirtualPath vp, VirtualPathEditIds edits);
    void virtualPathDeleteFailed(QUuid requestId, VirtualPath vp);
    void virtualPathMoved(QUuid requestId, VirtualPath fromVp, VirtualPath toVp);
    void virtualPathMoveFailed(QUuid requestId, VirtualPath fromVp, VirtualPath toVp);
    void virtualPathCopyFailed(QUuid requestId, VirtualPath fromVp, VirtualPath toVp);
    void presetInserted(QUuid requestId, quint32 schemeType, VirtualPathsPresetId presetId);
    void presetRemoved(QUuid requestId, quint32 schemeType, VirtualPathsPresetId presetId);
    void presetIdChanged(QUuid requestId, quint32 schemeType, VirtualPathsPresetId presetId,
                         VirtualPathsPresetId oldPresetId);

protected:
    // Narrows the schemes whose events are passed on (subclasses).
    void setSchemes(const QSet<quint32>& schemes) { schemes_ = schemes; }

private:
    QUuid track(VirtualPathRequestTicket* ticket);
    void onPoolRequestDone(const QString& id);
    void onPoolRequestFailed(const QString& id);

    QSet<quint32> schemes_;
    std::weak_ptr<VirtualPathRequestSource> source_;
    QHash<QString, QPointer<VirtualPathRequestTicket>> requests_; // this pool's thread only
};

// The pool narrowed to collections, with the organiser's names for its signals.
class CollectionsPool : public VirtualPathsPool
{
    Q_OBJECT
public:
    explicit CollectionsPool(QObject* parent = nullptr);

signals:
    void collectionsInserted(QUuid requestId, VirtualPathList vps, VirtualPathsPresetId presetId);
    void collectionsRemoved(QUuid requestId, VirtualPathList vps, VirtualPathsPresetId presetId);
    void collectionsRenamed(QUuid requestId, VirtualPathPairList vps, VirtualPathsPresetId presetId);
    void collectionsAdded(QUuid requestId, VirtualPathList vps);
    void collectionDeleted(QUuid requestId, VirtualPath vp);
    void collectionDeletedFromEdits(QUuid requestId, VirtualPath vp, VirtualPathEditIds edits);
    void collectionDeleteFailed(QUuid requestId, VirtualPath vp);
    void collectionMoved(QUuid requestId, VirtualPath fromVp, VirtualPath toVp);
    void collectionMoveFailed(QUuid requestId, VirtualPath fromVp, VirtualPath toVp);
};

// The pool narrowed to keywords; keyword sets are announced by their own signals.
class KeywordsPool : public VirtualPathsPool
{
    Q_OBJECT
public:
    explicit KeywordsPool(QObject* parent = nullptr);

signals:
    void keywordsInserted(QUuid requestId, VirtualPathList vps, VirtualPathsPresetId presetId);
    void keywordsRemoved(QUuid requestId, VirtualPathList vps, VirtualPathsPresetId presetId);
    void keywordsRenamed(QUuid requestId, VirtualPathPairList vps, VirtualPathsPresetId presetId);
    void keywordsAdded(QUuid requestId, VirtualPathList vps);
    void keywordDeleted(QUuid requestId, VirtualPath vp);
    void keywordDeleteFailed(QUuid requestId, VirtualPath vp);
    void keywordMoved(QUuid requestId, VirtualPath fromVp, VirtualPath toVp);
    void keywordMoveFailed(QUuid requestId, VirtualPath fromVp, VirtualPath toVp);
    void keywordPresetInserted(QUuid requestId, VirtualPathsPresetId presetId);
    void keywordPresetRemoved(QUuid requestId, VirtualPathsPresetId presetId);
    void keywordPresetRenamed(QUuid requestId, VirtualPathsPresetId newPresetName, VirtualPathsPresetId oldPresetName);

private slots:
    void onPresetInserted(QUuid requestId, quint32 schemeType, VirtualPathsPresetId presetId);
    void onPresetRemoved(QUuid requestId, quint32 schemeType, VirtualPathsPresetId presetId);
    void onPresetIdChanged(QUuid requestId, quint32 schemeType, VirtualPathsPresetId presetId,
                           VirtualPathsPresetId oldPresetId);
};
