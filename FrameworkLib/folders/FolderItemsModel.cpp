#include "FrameworkLib/folders/FolderItemsModel.h"

#include <algorithm>

#include <QAction>
#include <QActionGroup>
#include <QDir>
#include <QFileInfo>
#include <QMenu>

#include "FrameworkLib/collections/CollectionManager.h"
#include "FrameworkLib/core/Service.h"
#include "FrameworkLib/db/DBOpGetFolders.h"
#include "FrameworkLib/folders/FolderMonitor.h"
#include "FrameworkLib/folders/FolderScannerThread.h"
#include "FrameworkLib/folders/VolumeInfo.h"
#include "FrameworkLib/util/FilePathString.h"
#include "FrameworkLib/util/StringUtils.h"

namespace {

QString forDisplay(const QString& text)
{
    return QDir::toNativeSeparators(text).normalized(QString::NormalizationForm_C);
}

QIcon twoModeIcon(const QString& file)
{
    QIcon icon;
    icon.addFile(file, QSize(), QIcon::Normal, QIcon::Off);
    icon.addFile(file, QSize(), QIcon::Selected, QIcon::Off);
    return icon;
}

} // namespace

FolderItemsModel::FolderItemsModel(QObject* parent)
    : QAbstractItemModel(parent), folderIcon_(twoModeIcon(QStringLiteral(":/icons/resources/folder.png"))),
      quickCollectionIcon_(twoModeIcon(QStringLiteral(":/icons/resources/quick_collection.png"))),
      smartCollectionIcon_(twoModeIcon(QStringLiteral(":/icons/resources/smart_collection.png")))
{
    monitoringIcon_.addFile(QStringLiteral(":/icons/resources/monitoring_folder.png"), QSize(), QIcon::Normal);
    monitoringIcon_.addFile(QStringLiteral(":/icons/resources/monitoring_folder_active.png"), QSize(), QIcon::Active);

    const std::shared_ptr<FolderModelLaunchOptions> options = Service<FolderModelLaunchOptions>::get();
    const int bits = options ? options->bits : 0;
    if (bits & FolderModelLaunchOptions::ShowDatabaseFolders) {
        loaded_ = false;
        auto* op = new DBOpGetFolders(this);
        connect(op, &DBOpGetFolders::foldersRetrieved, this, &FolderItemsModel::onFoldersRetrieved);
        // A read that fails still ends the wait; the tree then shows what the scanner finds.
        connect(op, &DBOp::done, this, &FolderItemsModel::onDBOpDone);
        connect(op, &DBOp::failed, this, &FolderItemsModel::onDBOpDone);
        connect(op, &DBOp::canceled, this, &FolderItemsModel::onDBOpDone);
        op->buildDBQuery();
    }
    if (!(bits & FolderModelLaunchOptions::NoFolderScanner)) {
        scannerThread_ = new FolderScannerThread(this);
        connect(scannerThread_, &FolderScannerThread::scanned, this, &FolderItemsModel::onFolderScanned);
        connect(scannerThread_, &FolderScannerThread::scanFailed, this, &FolderItemsModel::onFolderScanFailed);
        scannerThread_->start(QThread::InheritPriority);
    }
}

FolderItemsModel::~FolderItemsModel()
{
    if (scannerThread_) {
        scannerThread_->stop();
        scannerThread_->wait();
    }
}

void FolderItemsModel::init(CollectionManager* collections, FolderMonitor* monitor)
{
    collections_ = collections;
    monitor_ = monitor;

    const int row = root_.childCount();
    beginInsertRows(QModelIndex(), row, row);
    root_.insertChild(
        row, std::make_unique<FolderTreeNode>(VirtualPath(VirtualPath::CollectionScheme, QStringList()), &root_));
    endInsertRows();

    if (!collections_)
        return;
    for (const VirtualPath& p : collections_->collections())
        onCollectionAdded(p);
    QList<VirtualPath> smart = collections_->smartCollections().values();
    std::sort(smart.begin(), smart.end());
    for (const VirtualPath& p : smart)
        onCollectionAdded(p);
    connect(collections_, &CollectionManager::collectionAdded, this, &FolderItemsModel::onCollectionAdded);
    connect(collections_, &CollectionManager::collectionRemoved, this, &FolderItemsModel::onCollectionRemoved);
    connect(collections_, &CollectionManager::collectionMoved, this, &FolderItemsModel::onCollectionMoved);
}

QModelIndex FolderItemsModel::index(int row, int column, const QModelIndex& parent) const
{
    if (row < 0 || column < 0 || row >= rowCount(parent) || column >= columnCount(parent))
        return QModelIndex();
    const FolderTreeNode* node = nodeFromIndex(parent);
    FolderTreeNode* child = node ? node->child(row) : nullptr;
    return child ? createIndex(row, column, child) : QModelIndex();
}

QModelIndex FolderItemsModel::parent(const QModelIndex& index) const
{
    if (!index.isValid() || !index.internalPointer())
        return QModelIndex();
    FolderTreeNode* up = static_cast<FolderTreeNode*>(index.internalPointer())->parent();
    if (!up || up == &root_)
        return QModelIndex();
    return createIndex(up->row(), 0, up);
}

int FolderItemsModel::rowCount(const QModelIndex& parent) const
{
    if (parent.column() > 0)
        return 0;
    const FolderTreeNode* node = nodeFromIndex(parent);
    return node ? node->childCount() : 0;
}

int FolderItemsModel::columnCount(const QModelIndex& parent) const
{
    return parent.column() < 1 ? 1 : 0;
}

bool FolderItemsModel::hasChildren(const QModelIndex& parent) const
{
    if (parent.column() > 0)
        return false;
    const FolderTreeNode* node = nodeFromIndex(parent);
    return node && node->hasChildren();
}

QVariant FolderItemsModel::headerData(int, Qt::Orientation, int) const
{
    return QVariant();
}

Qt::ItemFlags FolderItemsModel::flags(const QModelIndex& index) const
{
    if (!index.isValid() || !index.internalPointer())
        return Qt::NoItemFlags;
    const FolderTreeNode* node = static_cast<const FolderTreeNode*>(index.internalPointer());
    const Qt::ItemFlags full = Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsEnabled;
    switch (node->kind()) {
    case FolderTreeNode::Location: return Qt::ItemIsEnabled;
    case FolderTreeNode::RootFolder:
    case FolderTreeNode::Subfolder: return node->isWritable() ? full : Qt::NoItemFlags;
    case FolderTreeNode::Collection:
    case FolderTreeNode::SmartCollection:
        return node->collection()->fragments().isEmpty() ? Qt::ItemFlags(Qt::ItemIsEnabled) : full;
    default: return Qt::NoItemFlags;
    }
}

QIcon FolderItemsModel::decoration(const FolderTreeNode* node) const
{
    const int kind = node->kind();
    if (kind == FolderTreeNode::RootFolder || kind == FolderTreeNode::Subfolder) {
        if (monitor_ && monitor_->isMonitoring() && monitor_->monitoredFolder() == node->path())
            return monitoringIcon_;
        return kind == FolderTreeNode::RootFolder ? folderIcon_ : QIcon();
    }
    if (kind == FolderTreeNode::Collection) {
        if (collections_ && collections_->quickCollection().toString() == node->collection()->toString())
            return quickCollectionIcon_;
        return QIcon();
    }
    if (kind == FolderTreeNode::SmartCollection)
        return smartCollectionIcon_;
    return QIcon();
}

QVariant FolderItemsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.model() != this || !index.internalPointer())
        return QVariant();
    const FolderTreeNode* node = static_cast<const FolderTreeNode*>(index.internalPointer());
    const int kind = node->kind();
    switch (role) {
    case Qt::DisplayRole:
        // Names keep the file system's text; only what is shown is composed.
        return forDisplay(kind == FolderTreeNode::RootFolder ? displayPath(node->name(), true) : node->name());
    case Qt::DecorationRole: {
        const QIcon icon = decoration(node);
        return icon.isNull() ? QVariant() : QVariant(icon);
    }
    case Qt::EditRole: return kind == FolderTreeNode::RootFolder ? QFileInfo(node->name()).fileName() : node->name();
    case Qt::ToolTipRole:
        if (kind == FolderTreeNode::Collection || kind == FolderTreeNode::SmartCollection)
            return node->collection()->fragments().join(QLatin1Char('/'));
        if (kind == FolderTreeNode::RootFolder || kind == FolderTreeNode::Subfolder)
            return forDisplay(node->path());
        return QVariant();
    case PathRole: return node->path();
    case KindRole: return kind;
    case WritableRole: return node->isWritable();
    default: return QVariant();
    }
}

bool FolderItemsModel::canFetchMore(const QModelIndex& parent) const
{
    if (parent.isValid() && !parent.internalPointer())
        return false;
    return nodeFromIndex(parent)->needsScan(1);
}

void FolderItemsModel::fetchMore(const QModelIndex& parent)
{
    if (canFetchMore(parent))
        scanNode(nodeFromIndex(parent));
}

void FolderItemsModel::scanNode(FolderTreeNode* node)
{
    if (!scannerThread_ || !node)
        return;
    const int kind = node->kind();
    if (kind == FolderTreeNode::RootFolder || kind == FolderTreeNode::Subfolder)
        scannerThread_->requestScan(node->path(), 1);
}

QModelIndex FolderItemsModel::insertLocation(int row, VolumeInfo* volume)
{
    row = std::max(0, std::min(row, root_.childCount()));
    beginInsertRows(QModelIndex(), row, row);
    root_.insertChild(row, std::make_unique<FolderTreeNode>(volume, &root_));
    endInsertRows();
    return index(row, 0);
}

QModelIndex FolderItemsModel::addFolderNode(const QModelIndex& location, const QString& path)
{
    FolderTreeNode* parent = nodeFromIndex(location);
    if (!parent || parent->kind() != FolderTreeNode::Location)
        return QModelIndex();
    const int row = parent->insertionRow(path);
    beginInsertRows(location, row, row);
    parent->insertChild(row, std::make_unique<FolderTreeNode>(path, parent));
    endInsertRows();
    return index(row, 0, location);
}

QString FolderItemsModel::takeRootFolder(const QModelIndex& index)
{
    if (!isRootFolder(index))
        return QString();
    FolderTreeNode* node = nodeFromIndex(index);
    const QString path = node->path();
    beginRemoveRows(index.parent(), index.row(), index.row());
    node->parent()->removeChild(index.row());
    endRemoveRows();
    return path;
}

FolderTreeNode* FolderItemsModel::createChildNode(FolderTreeNode* parent, const QString& name)
{
    const int row = parent->insertionRow(name);
    beginInsertRows(indexForNode(parent), row, row);
    parent->insertChild(row, std::make_unique<FolderTreeNode>(name, parent));
    endInsertRows();
    return parent->child(row);
}

QModelIndex FolderItemsModel::indexForNode(const FolderTreeNode* node, int column) const
{
    if (!node || node == &root_)
        return QModelIndex();
    return createIndex(node->row(), column, const_cast<FolderTreeNode*>(node));
}

FolderTreeNode* FolderItemsModel::nodeFromIndex(const QModelIndex& index) const
{
    if (!index.isValid())
        return const_cast<FolderTreeNode*>(&root_);
    return static_cast<FolderTreeNode*>(index.internalPointer());
}

bool FolderItemsModel::isRootFolder(const QModelIndex& index) const
{
    return index.isValid() && index.internalPointer()
        && static_cast<FolderTreeNode*>(index.internalPointer())->kind() == FolderTreeNode::RootFolder;
}

QList<FolderTreeNode*> FolderItemsModel::rootFoldersContaining(const QString& path) const
{
    QList<FolderTreeNode*> all;
    root_.collectRootFolders(all);
    QList<FolderTreeNode*> out;
    for (FolderTreeNode* n : all) {
        if (n->coversPath(path))
            out << n;
    }
    return out;
}

FolderTreeNode* FolderItemsModel::rootFolderForPath(const QString& path) const
{
    QList<FolderTreeNode*> all;
    root_.collectRootFolders(all);
    std::stable_sort(all.begin(), all.end(), [](const FolderTreeNode* a, const FolderTreeNode* b) {
        return a->name().size() > b->name().size();
    });
    for (FolderTreeNode* n : all) {
        if (n->coversPath(path))
            return n;
    }
    return nullptr;
}

FolderTreeNode* FolderItemsModel::locationForPath(const QString& path) const
{
    for (int i = 0; i < root_.childCount(); ++i) {
        FolderTreeNode* n = root_.child(i);
        if (n->kind() == FolderTreeNode::Location && n->coversPath(path))
            return n;
    }
    return nullptr;
}

bool FolderItemsModel::isUnderRootFolder(const QString& path) const
{
    return rootFolderForPath(path) != nullptr;
}

bool FolderItemsModel::isLocationPath(const QString& path) const
{
    const FolderTreeNode* n = root_.childByName(path);
    return n && n->kind() == FolderTreeNode::Location;
}

QModelIndex FolderItemsModel::indexOfLocation(const QString& path) const
{
    const FolderTreeNode* n = root_.childByName(path);
    return n && n->kind() == FolderTreeNode::Location ? indexForNode(n) : QModelIndex();
}

FolderTreeNode* FolderItemsModel::descendFolders(FolderTreeNode* from, const QString& path, bool* complete)
{
    const QStringList parts = path.mid(from->name().size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    FolderTreeNode* n = from;
    for (const QString& part : parts) {
        // Folder names are exact: "raw" beside "Raw" is another folder.
        FolderTreeNode* c = n->childByName(part, Qt::CaseSensitive);
        if (!c) {
            *complete = false;
            return n;
        }
        n = c;
    }
    *complete = true;
    return n;
}

QSet<FolderTreeNode*> FolderItemsModel::nodesForPath(const QString& path) const
{
    QSet<FolderTreeNode*> out;
    if (path.isEmpty()) {
        out.insert(const_cast<FolderTreeNode*>(&root_));
        return out;
    }
    for (FolderTreeNode* rf : rootFoldersContaining(path)) {
        bool complete = false;
        FolderTreeNode* end = descendFolders(rf, path, &complete);
        if (complete)
            out.insert(end);
    }
    return out;
}

FolderTreeNode* FolderItemsModel::nodeForPath(const QString& path, bool create)
{
    FolderTreeNode* rf = path.isEmpty() ? nullptr : rootFolderForPath(path);
    if (!rf)
        return &root_;
    const QStringList parts = path.mid(rf->name().size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    FolderTreeNode* n = rf;
    for (const QString& part : parts) {
        FolderTreeNode* c = n->childByName(part, Qt::CaseSensitive);
        if (!c) {
            if (!create)
                return nullptr;
            c = createChildNode(n, part);
        }
        n = c;
    }
    return n;
}

FolderTreeNode* FolderItemsModel::collectionsHeader() const
{
    for (int i = root_.childCount() - 1; i >= 0; --i) {
        FolderTreeNode* n = root_.child(i);
        if (n->kind() == FolderTreeNode::Collection)
            return n;
    }
    return nullptr;
}

QModelIndex FolderItemsModel::indexForPath(const QString& path, int column) const
{
    if (path.isEmpty())
        return QModelIndex();
    static const QString collPrefix = VirtualPath::schemeString(VirtualPath::CollectionScheme) + QLatin1Char(':');
    if (path.startsWith(collPrefix, Qt::CaseSensitive)) {
        FolderTreeNode* n = collectionsHeader();
        if (!n)
            return QModelIndex();
        const VirtualPath collection(path);
        for (const QString& f : collection.fragments()) {
            FolderTreeNode* c = n->childByName(f);
            if (!c)
                break;
            n = c;
        }
        return indexForNode(n, column);
    }
    if (FolderTreeNode* rf = rootFolderForPath(path)) {
        bool complete = false;
        return indexForNode(descendFolders(rf, path, &complete), column);
    }
    return indexForNode(locationForPath(path), column);
}

QModelIndex FolderItemsModel::indexForCollection(const VirtualPath& path) const
{
    const FolderTreeNode* header = collectionsHeader();
    return header ? indexForNode(header->findByFragments(path.fragments())) : QModelIndex();
}

QModelIndex FolderItemsModel::firstCollectionIndex() const
{
    for (int i = 0; i < root_.childCount(); ++i) {
        if (root_.child(i)->kind() == FolderTreeNode::Collection)
            return index(i, 0);
    }
    return QModelIndex();
}

QModelIndex FolderItemsModel::findRootFolderIndex(const QString& path, int match) const
{
    QList<FolderTreeNode*> all;
    root_.collectRootFolders(all);
    for (FolderTreeNode* n : all) {
        const QString slashed = withTrailingSlash(n->path());
        const bool hit = match == MatchEqual
            ? slashed == path
            : match == MatchBeneath && slashed.size() > path.size() && slashed.startsWith(path, Qt::CaseSensitive);
        if (hit)
            return indexForNode(n);
    }
    return QModelIndex();
}

QSet<QString> FolderItemsModel::filterPathsUnderRootFolders(const QStringList& paths) const
{
    QList<FolderTreeNode*> all;
    root_.collectRootFolders(all);
    QSet<QString> out;
    for (const QString& p : paths) {
        if (std::any_of(all.begin(), all.end(), [&p](const FolderTreeNode* n) { return n->coversPath(p); }))
            out.insert(p);
    }
    return out;
}

void FolderItemsModel::refreshIndex(const QModelIndex& index)
{
    emit dataChanged(index, index, {Qt::DisplayRole});
}

void FolderItemsModel::populateCollectionsMenu(QMenu* menu, QActionGroup* group, const QSet<VirtualPath>& excluded,
                                               const QModelIndex& parent)
{
    const FolderTreeNode* node = parent.isValid() ? nodeFromIndex(parent) : collectionsHeader();
    if (!node)
        return;
    for (int i = 0; i < node->childCount(); ++i) {
        const FolderTreeNode* c = node->child(i);
        if (c->kind() != FolderTreeNode::Collection)
            continue;
        if (!excluded.contains(*c->collection())) {
            auto* action = new QAction(c->name(), menu);
            action->setData(c->collection()->toString());
            if (group)
                group->addAction(action);
            menu->addAction(action);
        }
        bool hasPlain = false;
        for (int j = 0; j < c->childCount() && !hasPlain; ++j)
            hasPlain = c->child(j)->kind() == FolderTreeNode::Collection;
        if (hasPlain)
            populateCollectionsMenu(menu->addMenu(c->name()), group, excluded, indexForNode(c));
    }
}

void FolderItemsModel::onFolderScanned(const QString& path, const QStringList& subfolders)
{
    if (!isUnderRootFolder(path))
        return;
    const QSet<QString> present(subfolders.begin(), subfolders.end());
    for (FolderTreeNode* node : nodesForPath(path)) {
        if (node->kind() != FolderTreeNode::RootFolder && node->kind() != FolderTreeNode::Subfolder)
            continue;
        node->markScanned(QDateTime::currentDateTimeUtc());
        const QModelIndex at = indexForNode(node);
        for (int row = node->childCount() - 1; row >= 0; --row) {
            // A subtree the catalogue knows stays even when the disk no longer shows it.
            if (present.contains(node->child(row)->name()) || node->child(row)->hasCatalogueIdBelow())
                continue;
            beginRemoveRows(at, row, row);
            node->removeChild(row);
            endRemoveRows();
        }
        for (const QString& name : subfolders) {
            if (!node->childByName(name, Qt::CaseSensitive))
                createChildNode(node, name);
        }
        emit dataChanged(at, at);
    }
}

void FolderItemsModel::onCollectionAdded(const VirtualPath& collection)
{
    FolderTreeNode* n = collectionsHeader();
    if (!n || collection.schemeType() != VirtualPath::CollectionScheme)
        return;
    const QStringList& fragments = collection.fragments();
    for (int i = 0; i < fragments.size(); ++i) {
        const bool last = i == fragments.size() - 1;
        FolderTreeNode* c = n->childByName(fragments[i]);
        if (!c) {
            const VirtualPath at
                = last ? collection : VirtualPath(VirtualPath::CollectionScheme, fragments.mid(0, i + 1));
            const int row = n->insertionRow(fragments[i]);
            beginInsertRows(indexForNode(n), row, row);
            n->insertChild(row, std::make_unique<FolderTreeNode>(at, n));
            endInsertRows();
            c = n->child(row);
        }
        n = c;
    }
    emit collectionAdded(collection);
}

void FolderItemsModel::onFoldersRetrieved(const QStringList& folders)
{
    catalogueFolders_ << folders;
    for (const QString& path : folders) {
        if (isUnderRootFolder(path))
            nodeForPath(path, true);
    }
}

void FolderItemsModel::onDBOpDone(DBOp* op)
{
    loaded_ = true;
    emit loaded();
    if (op)
        op->deleteLater();
}
