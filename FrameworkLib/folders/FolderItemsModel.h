#pragma once

#include <memory>

#include <QAbstractItemModel>
#include <QIcon>
#include <QSet>
#include <QStringList>

#include "FrameworkLib/folders/FolderTreeNode.h"
#include "FrameworkLib/virtualpaths/VirtualPath.h"

class CollectionManager;
class DBOp;
class FolderMonitor;
class FolderScannerThread;
class QActionGroup;
class QMenu;
class VolumeInfo;

// The launch switches the folder model reads, as bits of the application's run options.
// The application installs them through Service<FolderModelLaunchOptions>; none installed
// means neither switch was given.
struct FolderModelLaunchOptions
{
    enum Bit
    {
        NoFolderScanner = 2,
        ShowDatabaseFolders = 4,
    };
    int bits = 0;
};

// The one-column model behind the Folders panel: volumes, the root folders bookmarked on
// each with their subfolders as the folder scanner lists them, and the user's collections
// and smart collections under a header row. Interface thread only.
class FolderItemsModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    enum Roles
    {
        PathRole = Qt::UserRole + 1,
        KindRole,
        WritableRole,
    };

    enum Match
    {
        MatchEqual = 1,
        MatchBeneath = 2,
    };

    explicit FolderItemsModel(QObject* parent = nullptr);
    ~FolderItemsModel() override;

    void init(CollectionManager* collections, FolderMonitor* monitor);

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

    bool isLoaded() const { return loaded_; }
    const QStringList& catalogueFolderPaths() const { return catalogueFolders_; }
    FolderScannerThread* scannerThread() const { return scannerThread_; }

    // Locations and root folders, as the volume tracker drives them.
    QModelIndex insertLocation(int row, VolumeInfo* volume);
    QModelIndex addFolderNode(const QModelIndex& location, const QString& path);
    // Removes the location at row with its folders.
    void removeLocation(int row);
    // Removes a root-folder row and gives its path; empty when the index is no root folder.
    QString takeRootFolder(const QModelIndex& index);
    QModelIndex indexForNode(const FolderTreeNode* node, int column = 0) const;

    FolderTreeNode* nodeFromIndex(const QModelIndex& index) const;
    bool isRootFolder(const QModelIndex& index) const;
    QList<FolderTreeNode*> rootFoldersContaining(const QString& path) const;
    FolderTreeNode* rootFolderForPath(const QString& path) const;
    FolderTreeNode* locationForPath(const QString& path) const;
    bool isUnderRootFolder(const QString& path) const;
    bool isLocationPath(const QString& path) const;
    QModelIndex indexOfLocation(const QString& path) const;
    QSet<FolderTreeNode*> nodesForPath(const QString& path) const;
    FolderTreeNode* nodeForPath(const QString& path, bool create = false);
    QModelIndex indexForPath(const QString& path, int column = 0) const;
    QModelIndex indexForCollection(const VirtualPath& path) const;
    QModelIndex firstCollectionIndex() const;
    QModelIndex findRootFolderIndex(const QString& path, int match) const;
    QSet<QString> filterPathsUnderRootFolders(const QStringList& paths) const;
    void refreshIndex(const QModelIndex& index);

    // Fills menu with the plain collections below parent (the header for an invalid one);
    // a collection with sub-collections gives both an action and a submenu.
    void populateCollectionsMenu(QMenu* menu, QActionGroup* group, const QSet<VirtualPath>& excluded,
                                 const QModelIndex& parent = QModelIndex());

    // Asks the folder scanner for the node's subfolders and theirs.
    void scanNode(FolderTreeNode* node);
    // Makes a missing subfolder node under parent at its sorted row.
    FolderTreeNode* createChildNode(FolderTreeNode* parent, const QString& name);

signals:
    void loaded();
    void populateToPathFinished(QString path);
    void populateToPathFailed(QString path);
    void populateToPathAborted(QString path);
    void collectionAdded(VirtualPath collection);
    void rootFoldersRemoved(QStringList paths, QStringList exclude);
    void requestAddRootFolder(QString path);
    void requestRemoveRootFolder(QModelIndex index);
    void flushChangesForFolder(QString path);

public slots:
    void onFolderScanned(const QString& path, const QStringList& subfolders);
    void onCollectionAdded(const VirtualPath& collection);

private slots:
    void onFoldersRetrieved(const QStringList& folders);
    void onDBOpDone(DBOp* op);

private:
    // Walks the parts of path below the root folder from; stops at the first missing part
    // (complete tells whether every part was found) and gives the deepest node reached.
    static FolderTreeNode* descendFolders(FolderTreeNode* from, const QString& path, bool* complete);
    FolderTreeNode* collectionsHeader() const;
    QIcon decoration(const FolderTreeNode* node) const;

    QIcon folderIcon_;
    QIcon quickCollectionIcon_;
    QIcon smartCollectionIcon_;
    QIcon monitoringIcon_;
    FolderTreeNode root_{false};
    FolderScannerThread* scannerThread_ = nullptr;
    CollectionManager* collections_ = nullptr;
    FolderMonitor* monitor_ = nullptr;
    bool loaded_ = true;
    QStringList catalogueFolders_;
};
