#pragma once

#include <memory>
#include <vector>

#include <QDateTime>
#include <QExplicitlySharedDataPointer>
#include <QSharedData>
#include <QString>

#include "FrameworkLib/virtualpaths/VirtualPath.h"

class VolumeInfo;

// The catalogue side of a folder node, shared between copies of a node's data.
struct FolderRecord : public QSharedData
{
    qint64 catalogueId = -1;
};

// A node of the Folders panel tree: the invisible root, a volume ("location"), a root
// folder bookmarked on a volume, a subfolder, the collections header, a collection or a
// smart collection. A node owns its children; below the root they are kept in natural
// path order ignoring case, and equal-ignoring-case names sit side by side.
class FolderTreeNode
{
public:
    enum Kind
    {
        Root = 0,
        Location = 1,
        RootFolder = 2,
        Subfolder = 3,
        Collection = 4,
        SmartCollection = 5
    };

    // What a move or copy onto another node is.
    enum DropAction
    {
        CopyAction = 0,
        MoveAction = 1
    };

    FolderTreeNode();
    explicit FolderTreeNode(bool scannable);
    FolderTreeNode(VolumeInfo* volume, FolderTreeNode* parent);
    FolderTreeNode(const VirtualPath& collection, FolderTreeNode* parent);
    FolderTreeNode(const QString& name, FolderTreeNode* parent);
    ~FolderTreeNode();

    FolderTreeNode(const FolderTreeNode&) = delete;
    FolderTreeNode& operator=(const FolderTreeNode&) = delete;

    int kind() const;
    // The folder path (with suffix appended), a location's root or a collection's text.
    QString path(const QString& suffix = QString()) const;

    const QString& name() const { return name_; }
    void setName(const QString& name) { name_ = name; }
    FolderTreeNode* parent() const { return parent_; }
    VolumeInfo* volume() const { return volume_; }
    const VirtualPath* collection() const { return collection_.get(); }
    void setCollection(const VirtualPath& path);
    bool isScannable() const { return scannable_; }

    int childCount() const { return int(children_.size()); }
    FolderTreeNode* child(int row) const;
    // This node's row in its parent, -1 for the root.
    int row() const;
    bool hasChildren() const { return !children_.empty(); }

    // Takes ownership and places the child at row (0..childCount); sets its parent.
    void insertChild(int row, std::unique_ptr<FolderTreeNode> child);
    // Hands the child at row over to the caller, its parent cleared.
    std::unique_ptr<FolderTreeNode> takeChild(int row);
    // Deletes the child at row with its subtree.
    void removeChild(int row);

    // Case-insensitive: the child of exactly that name when there is one, else the first
    // equal ignoring case. Case-sensitive: only the child of exactly that name.
    FolderTreeNode* childByName(const QString& name, Qt::CaseSensitivity cs = Qt::CaseInsensitive) const;
    FolderTreeNode* findByFragments(const QStringList& fragments) const;
    // Whether a path lies at or below this node's folder (locations and root folders).
    bool coversPath(const QString& path) const;
    // On the root: every root folder, in location order, then child order.
    void collectRootFolders(QList<FolderTreeNode*>& out) const;

    // Kept from the last check until the node is scanned again (see markScanned).
    bool isWritable() const;
    bool needsScan(int depth) const;
    const QDateTime& lastScanned() const { return lastScanned_; }
    // A scan result was applied now: the scan time is set and writability is asked again.
    void markScanned(const QDateTime& when);
    void clearScanTimes();

    int lowerBound(const QString& name) const;
    int insertionRow(const QString& name) const { return lowerBound(name); }

    qint64 catalogueId() const { return folderRecord_->catalogueId; }
    void setCatalogueId(qint64 id) { folderRecord_->catalogueId = id; }
    bool hasCatalogueIdBelow() const;

    void rebaseCollectionPath(const VirtualPath& parentPath);

    void setDeletePending(bool pending) { deletePending_ = pending; }
    bool isDeletePending(bool recursive = false) const;

    bool canDrop(int action, const FolderTreeNode* target) const;

private:
    void init();
    static bool isFolderKind(int kind) { return kind >= Root && kind <= Subfolder; }

    QString name_;
    FolderTreeNode* parent_ = nullptr;
    std::vector<std::unique_ptr<FolderTreeNode>> children_;
    QExplicitlySharedDataPointer<FolderRecord> folderRecord_;
    VolumeInfo* volume_ = nullptr;
    std::unique_ptr<VirtualPath> collection_;
    bool scannable_ = true;
    QDateTime lastScanned_;
    bool deletePending_ = false;
    // -1 unknown, else the last answer of the writability check.
    mutable int writable_ = -1;
};
