#pragma once

#include <functional>
#include <memory>

#include <QHash>
#include <QModelIndex>
#include <QModelIndexList>
#include <QObject>
#include <QSet>
#include <QUuid>

#include "FrameworkLib/collections/Undoer.h"
#include "FrameworkLib/virtualpaths/VirtualPathsPool.h"

class CollectionsGridModel;
class QAction;
class QLineEdit;
class QTimer;
class SortedListItemModel;

// Owns the user's collections: plain ones in the registry's collection list, smart ones
// (saved queries) in its own file, and the Quick Collection in the settings. It adds and
// removes collections on images through the grid model, keeps a completion list of names,
// and takes part in the window's undo. Interface thread only.
class CollectionManager : public QObject, public Undoable
{
    Q_OBJECT
public:
    // One undoable change made by the manager, kept so that undo applies its inverse and
    // leaves everything else (collections made since by a card copy, incoming images, a
    // keyword move) as it is. Shared by every fragment that contains it.
    struct Change
    {
        VirtualPathList registered; // newly registered by the step, outermost first
        VirtualPathList listed; // registered before, put into the collection list by the step
        VirtualPath deleted; // with its subtree
        VirtualPathList deletedList; // the collection-list paths the delete took
        VirtualPathEditIds deletedEdits; // the edits that lost each deleted path
        VirtualPathPairList moved; // [from, to]
        VirtualPathPairList copied; // [from, to]
        VirtualPathList smartRemoved;
        VirtualPathList smartAdded;
        // The Quick Collection around a catalogue request: a delete or move of it changes it.
        VirtualPath quickBefore;
        VirtualPath quickAfter;
    };
    using ChangePtr = std::shared_ptr<Change>;

    class CollectionsUndoStateFragmentData : public UndoStateFragmentData
    {
    public:
        std::shared_ptr<UndoStateFragmentData> clone() const override
        {
            return std::make_shared<CollectionsUndoStateFragmentData>(*this);
        }

        QList<ChangePtr> changes; // every recorded change up to this state, oldest first
        VirtualPathSet smartCollections;
        VirtualPath quickCollection;
    };

    // Asked before collections are taken from images; true to go on.
    using Confirmation = std::function<bool(int imageCount)>;

    CollectionManager(const QString& dataFolder, CollectionsGridModel* gridModel);
    ~CollectionManager() override;

    QList<VirtualPath> collections() const;
    const VirtualPathSet& smartCollections() const { return smartCollections_; }
    const VirtualPath& quickCollection() const { return quickCollection_; }
    const VirtualPath& defaultQuickCollection() const { return defaultQuickCollection_; }
    const VirtualPath& lastCopyFromCardCollection() const { return lastCopyFromCardCollection_; }
    QAction* addToQuickCollectionAction() const { return action_; }
    SortedListItemModel* completionModel() const { return completionModel_; }
    CollectionsPool* collectionsPool() const { return pool_; }
    QString filePath() const;

    bool containsCollection(const VirtualPath& path) const;
    void setupAutocomplete(QLineEdit* lineEdit);

    // Each refuses a path with a level that is not an acceptable name.
    void addCollection(const VirtualPath& path);
    void deleteCollection(const VirtualPath& path);
    void moveCollection(const VirtualPath& from, const VirtualPath& to);
    void copyCollection(const VirtualPath& from, const VirtualPath& to);
    void setQuickCollection(const VirtualPath& path);
    // False when the keyword's levels are not acceptable names.
    bool createKeywordCollection(const VirtualPath& keyword, VirtualPath* collection);

    bool registerCollection(const VirtualPath& path);
    void requestCollectionDelete(const VirtualPath& path, QUuid* requestId = nullptr);

    void notifyAdded(const VirtualPath& collection, bool added);
    void notifyRemoved(const VirtualPath& collection);
    void notifyAddedToQuickCollection(bool added);
    void notifyRemovedFromQuickCollection();

    void fillUndoState(CollectionsUndoStateFragmentData* fragment) const;
    void recordUndoState(bool emitChanged);
    void restore() override;

    // Writes the file now when a save is due (the orderly quit).
    void flush();
    // The collections file was unusable and kept: it is never written over.
    bool isSaveBlocked() const { return saveBlocked_; }
    void setConfirmation(Confirmation confirm) { confirm_ = std::move(confirm); }
    // Coalescing delay of saves, in milliseconds.
    static constexpr int saveDelay = 3000;

signals:
    void collectionAdded(VirtualPath collection);
    void collectionRemoved(VirtualPath collection);
    void collectionMoved(VirtualPath from, VirtualPath to);
    void quickCollectionChanged(VirtualPath quickCollection);
    void notificationRequested(QString message);
    void undoableChanged();

public slots:
    bool addCollectionToSelectedImages(const VirtualPath& collection);
    bool addCollectionsToSelectedImages(const VirtualPathSet& collections);
    bool addCollectionsToImages(const VirtualPathSet& collections, const QModelIndexList& modelIndexes);
    bool addCollectionsToImage(const VirtualPathSet& collections, const QModelIndex& modelIndex);
    bool addCollectionToImages(const VirtualPath& collection, const QModelIndexList& modelIndexes);
    bool addCollectionToImage(const VirtualPath& collection, const QModelIndex& modelIndex);
    void removeCollectionFromSelectedImages(const VirtualPath& collection, bool recursive = false);
    void removeCollectionsFromSelectedImages(const VirtualPathSet& collections, bool recursive = false);
    void removeCollectionsFromImages(const VirtualPathSet& collections, const QModelIndexList& modelIndexes,
                                     bool recursive = false);
    void removeCollectionFromImages(const VirtualPath& collection, const QModelIndexList& modelIndexes,
                                    bool recursive = false);
    void removeCollectionFromImage(const VirtualPath& collection, const QModelIndex& modelIndex,
                                   bool recursive = false);
    void toggleCollectionOnSelectedImages(const VirtualPath& collection);
    void onKeywordMoved(const VirtualPath& from, const VirtualPath& to);

protected slots:
    void onCollectionsAdded(QUuid requestId, VirtualPathList collections);
    void onCollectionDeleted(QUuid requestId, VirtualPath collection);
    void onCollectionDeletedFromEdits(QUuid requestId, VirtualPath collection, VirtualPathEditIds edits);
    void onCollectionMoved(QUuid requestId, VirtualPath from, VirtualPath to);
    void onCountChanged(int numSelected);

private:
    static bool isAcceptable(const VirtualPath& path);
    VirtualPathsPreset collectionsPreset() const;
    VirtualPathsPresetId collectionsPresetId() const;
    void loadCollections();
    void saveCollections();
    void scheduleSave();
    void loadQuickCollection();
    void saveQuickCollection();
    QModelIndexList selectedIndexes() const;
    void track(const QString& action) const;
    bool confirmRemoval(int imageCount) const;
    void dropSmartBelow(const VirtualPath& path, Change* change);
    void setQuickCollectionQuietly(const VirtualPath& path);
    // A catalogue request whose completion is the step: a null id records at once.
    void recordRequest(const QUuid& requestId, const ChangePtr& change);
    void record(const ChangePtr& change);
    void pendingCheck(const QUuid& requestId);
    CollectionsUndoStateFragmentData* current() const;
    // Applies one recorded change forwards (redo) or backwards (undo).
    void apply(const Change& change, bool forwards);
    void applySmart(const VirtualPathList& remove, const VirtualPathList& add);
    void deleteQuietly(const VirtualPath& path, const ChangePtr& refresh);

    QString dataFolder_;
    CollectionsGridModel* gridModel_;
    CollectionsPool* pool_;
    SortedListItemModel* completionModel_;
    VirtualPathSet smartCollections_;
    VirtualPath defaultQuickCollection_;
    VirtualPath quickCollection_;
    VirtualPath lastCopyFromCardCollection_;
    QAction* action_ = nullptr;
    QTimer* saveTimer_;
    QHash<QUuid, ChangePtr> pendingRequests_;
    // Deletes of this manager whose edits arrived before the registry's report.
    QHash<QUuid, VirtualPathEditIds> deletedEdits_;
    // Deletes made by undo and redo: their edits refresh the change they re-did.
    QHash<QUuid, ChangePtr> refreshRequests_;
    QList<ChangePtr> changes_; // the changes the present state contains
    bool saveBlocked_ = false;
    Confirmation confirm_;
};
