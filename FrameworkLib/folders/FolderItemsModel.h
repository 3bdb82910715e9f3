#pragma once

#include <functional>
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
class QTimer;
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

    // Work that needs a scan result first; kinds as in OperationKind.
    struct Operation
    {
        int kind = 0;
        QVariant argument;
        // Retry state of a waiting PopulateToPath; not part of the identity.
        qint64 firstTryMs = -1;
        int retryDelayMs = 0;
        bool operator==(const Operation& o) const { return kind == o.kind && argument == o.argument; }
    };
    enum OperationKind
    {
        PopulateToPath = 0,
        RescanRootFolder = 1,
        RescanFolder = 2,
        RescanParentFolder = 3,
    };
    void queueOperation(const QString& path, int mode);
    const QList<Operation>& queuedOperations() const { return operations_; }

    void removeLocation(int row);
    void refreshLocation(int row);
    QString removeRootFolder(const QModelIndex& index);
    void removeChildren(const QModelIndex& parent);
    void emitSubtreeChanged(const QModelIndex& index);
    void populatePendingFolders();

    // path re-rooted from oldPrefix to newPrefix; empty unless path lies under oldPrefix.
    static QString reparentPath(const QString& path, const QString& oldPrefix, const QString& newPrefix);

    // The panel's commands. Folder commands go to the file operations and collection
    // commands to the collection manager; the tree follows when they report back.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    bool renameItem(const QModelIndex& index, const QString& newName);
    bool createFolder(const QModelIndex& parent, const QString& name);
    bool createCollection(const QModelIndex& parent, const QString& name);
    bool addSmartCollection(const QModelIndex& parent, const QString& name, const VirtualPath& query);
    bool duplicateCollection(const QModelIndex& index);
    // The first free "<name> copy", "<name> copy 2", ... among the node's siblings.
    static QString duplicateName(const FolderTreeNode* node);
    bool deleteItem(const QModelIndex& index);
    bool isSelfOrAncestor(const QModelIndex& source, const QModelIndex& target) const;
    bool moveItem(const QModelIndex& source, const QModelIndex& target);
    bool copyItem(const QModelIndex& source, const QModelIndex& target);
    bool copyCollection(const VirtualPath& from, const VirtualPath& to);
    // A typed folder name that names a direct child: no "/", no NUL, not "." or "..".
    static bool isAcceptableFolderName(const QString& name);

    // How warnings and the delete confirmation are shown; message boxes unless replaced.
    using WarningHandler = std::function<void(const QString& title, const QString& text)>;
    using ConfirmHandler = std::function<bool(bool folder, const QString& name)>;
    void setWarningHandler(WarningHandler handler) { warn_ = std::move(handler); }
    void setConfirmHandler(ConfirmHandler handler) { confirm_ = std::move(handler); }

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
    // userRequested is false when a volume went away or a folder event removed the root
    // folder: receivers then keep the catalogue content.
    void rootFoldersRemoved(QStringList paths, QStringList exclude, bool userRequested);
    // A folder was renamed or moved on disk: one catalogue move keeps its edits.
    void folderMoved(QString oldPath, QString newPath);
    void requestAddRootFolder(QString path);
    void requestRemoveRootFolder(QModelIndex index);
    void flushChangesForFolder(QString path);

public slots:
    void onFolderScanned(const QString& path, const QStringList& subfolders);
    void onCollectionAdded(const VirtualPath& collection);
    // The scanner could not list path: the node keeps its children and scan time.
    void onFolderScanFailed(const QString& path);

    void updateAddedFolder(const QString& newFolderPath);
    void updateChangedFolder(const QString& newFolderPath);
    void updateDeletedFolder(const QString& oldFolderPath);
    void updateMovedFolder(const QString& oldFolderPath, const QString& newFolderPath);
    void updateRenamedFolder(const QString& oldFolderPath, const QString& newFolderPath);
    void onUnknownPathChange(const QString& path);

private slots:
    void onFoldersRetrieved(const QStringList& folders);
    void onDBOpDone(DBOp* op);
    void processOperations();
    void onCollectionRemoved(const VirtualPath& collection);
    void onCollectionMoved(const VirtualPath& from, const VirtualPath& to);

private:
    // Walks the parts of path below the root folder from; stops at the first missing part
    // (complete tells whether every part was found) and gives the deepest node reached.
    static FolderTreeNode* descendFolders(FolderTreeNode* from, const QString& path, bool* complete);
    FolderTreeNode* collectionsHeader() const;
    // Every root folder whose slashed path equals (MatchEqual) or lies below (MatchBeneath)
    // the slashed path, compared exactly.
    QList<QPersistentModelIndex> rootFolderIndexes(const QString& slashedPath, int match) const;
    void emitRemoveRootFolders(const QList<QPersistentModelIndex>& indexes);
    void runPopulateToPath(Operation op);
    void warn(const char* title, const char* text) const;
    bool transfer(const QModelIndex& source, const QModelIndex& target, bool move);
    void startOperationTimer(int intervalMs);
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
    QList<Operation> operations_;
    QTimer* operationTimer_ = nullptr;
    // Set while an update slot asks the volume tracker to drop root folders.
    bool removalByEvent_ = false;
    WarningHandler warn_;
    ConfirmHandler confirm_;
};
