// The folder model's tree updates: locations and root folders going, the operation queue,
// and the reports of the watcher, the file operations and the collection manager.
#include <algorithm>
#include <cerrno>

#include <QDateTime>
#include <QFileInfo>
#include <QTimer>

#include <sys/stat.h>

#include "FrameworkLib/collections/CollectionManager.h"
#include "FrameworkLib/folders/FolderItemsModel.h"
#include "FrameworkLib/folders/FolderScannerThread.h"
#include "FrameworkLib/folders/VolumeInfo.h"
#include "FrameworkLib/util/FilePathString.h"

namespace {

// A waiting PopulateToPath retries from 50 ms up to once a second and gives up after 30 s.
constexpr int kFirstRetryMs = 50;
constexpr int kMaxRetryMs = 1000;
constexpr qint64 kGiveUpMs = 30000;

QString parentOf(const QString& path)
{
    QString p = path;
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    return QFileInfo(p).absolutePath();
}

// Only a definite "no such file" counts as gone: a permission error or a stalled mount
// says nothing about the folder.
bool verifiedGone(const QString& path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) != 0 && errno == ENOENT;
}

} // namespace

QString FolderItemsModel::reparentPath(const QString& path, const QString& oldPrefix, const QString& newPrefix)
{
    // Exact identity: on a case-sensitive disk /A and /a are different folders.
    if (path.isEmpty() || oldPrefix.isEmpty() || !path.startsWith(oldPrefix))
        return QString();
    return withTrailingSlash(newPrefix) + path.mid(oldPrefix.size());
}

void FolderItemsModel::removeChildren(const QModelIndex& parent)
{
    FolderTreeNode* node = nodeFromIndex(parent);
    if (!node || node->childCount() == 0)
        return;
    for (int row = 0; row < node->childCount(); ++row)
        removeChildren(index(row, 0, parent));
    beginRemoveRows(parent, 0, node->childCount() - 1);
    std::vector<std::unique_ptr<FolderTreeNode>> removed;
    while (node->childCount() > 0)
        removed.push_back(node->takeChild(node->childCount() - 1));
    endRemoveRows();
}

void FolderItemsModel::removeLocation(int row)
{
    if (row < 0 || row >= root_.childCount() || root_.child(row)->kind() != FolderTreeNode::Location)
        return;
    FolderTreeNode* location = root_.child(row);
    QStringList paths;
    for (int i = 0; i < location->childCount(); ++i) {
        if (location->child(i)->kind() == FolderTreeNode::RootFolder)
            paths << location->child(i)->path();
    }
    removeChildren(index(row, 0));
    beginRemoveRows(QModelIndex(), row, row);
    std::unique_ptr<FolderTreeNode> gone = root_.takeChild(row);
    endRemoveRows();
    // A volume going away is no request to forget its folders.
    if (!paths.isEmpty())
        emit rootFoldersRemoved(paths, QStringList(), false);
}

void FolderItemsModel::emitSubtreeChanged(const QModelIndex& at)
{
    emit dataChanged(at, at, {});
    for (int row = 0; row < rowCount(at); ++row)
        emitSubtreeChanged(index(row, 0, at));
}

void FolderItemsModel::refreshLocation(int row)
{
    if (row < 0 || row >= root_.childCount())
        return;
    const QModelIndex at = index(row, 0);
    emitSubtreeChanged(at);
    FolderTreeNode* location = root_.child(row);
    for (int i = 0; i < location->childCount(); ++i) {
        if (location->child(i)->kind() == FolderTreeNode::RootFolder)
            scanNode(location->child(i));
    }
}

QString FolderItemsModel::removeRootFolder(const QModelIndex& at)
{
    FolderTreeNode* node = nodeFromIndex(at);
    if (!node || node->kind() != FolderTreeNode::RootFolder)
        return QString();
    FolderTreeNode* location = node->parent();
    const QString path = node->path();
    const int row = node->row();
    beginRemoveRows(at.parent(), row, row);
    std::unique_ptr<FolderTreeNode> gone = location->takeChild(row);
    endRemoveRows();

    // Exact identity: only folders that are truly inside or around the removed one.
    const QString removed = withTrailingSlash(path);
    QStringList exclude;
    for (int i = 0; i < location->childCount(); ++i) {
        const FolderTreeNode* other = location->child(i);
        if (other->kind() != FolderTreeNode::RootFolder)
            continue;
        const QString slashed = withTrailingSlash(other->path());
        if ((slashed.size() > removed.size() && slashed.startsWith(removed))
            || (slashed.size() < removed.size() && removed.startsWith(slashed)))
            exclude << other->path();
    }
    gone.reset();
    emit rootFoldersRemoved(QStringList{path}, exclude, !removalByEvent_);
    return path;
}

void FolderItemsModel::populatePendingFolders()
{
    for (const QString& path : catalogueFolders_) {
        // A path outside every root folder is skipped; later ones may still be covered.
        if (isUnderRootFolder(path))
            nodeForPath(path, true);
    }
}

void FolderItemsModel::onFolderScanFailed(const QString& path)
{
    // Nothing to change: an unreadable folder is not an empty one, so its children and its
    // scan time stay as they are.
    Q_UNUSED(path);
}

// ---- operation queue

void FolderItemsModel::startOperationTimer(int intervalMs)
{
    if (!operationTimer_) {
        operationTimer_ = new QTimer(this);
        operationTimer_->setSingleShot(true);
        connect(operationTimer_, &QTimer::timeout, this, &FolderItemsModel::processOperations);
    }
    if (!operationTimer_->isActive())
        operationTimer_->start(intervalMs);
}

void FolderItemsModel::queueOperation(const QString& path, int mode)
{
    auto put = [this](int kind, const QString& p) {
        Operation op;
        op.kind = kind;
        op.argument = p;
        operations_.removeAll(op);
        operations_.append(op);
    };
    put(PopulateToPath, path);
    if (mode >= 0 && mode <= 2)
        put(mode + 1, path);
    startOperationTimer(0);
}

void FolderItemsModel::processOperations()
{
    if (!operations_.isEmpty()) {
        const Operation op = operations_.takeLast();
        const QString path = op.argument.toString();
        switch (op.kind) {
        case PopulateToPath: runPopulateToPath(op); break;
        case RescanRootFolder:
            if (FolderTreeNode* n = rootFolderForPath(path)) {
                n->clearScanTimes();
                scanNode(n);
            }
            break;
        case RescanFolder:
        case RescanParentFolder: {
            const QModelIndex at = indexForPath(path, 0);
            if (!at.isValid())
                break;
            FolderTreeNode* n = nodeFromIndex(at);
            if (op.kind == RescanParentFolder && at.parent().isValid())
                n = nodeFromIndex(at.parent());
            if (n && (n->kind() == FolderTreeNode::RootFolder || n->kind() == FolderTreeNode::Subfolder)) {
                n->clearScanTimes();
                scanNode(n);
            }
            break;
        }
        default: break;
        }
    }
    if (operations_.isEmpty())
        return;
    // A lone waiting retry backs off; anything else runs at the next pass.
    const Operation& last = operations_.last();
    const bool loneRetry = operations_.size() == 1 && last.kind == PopulateToPath && last.retryDelayMs > 0;
    startOperationTimer(loneRetry ? last.retryDelayMs : 0);
}

void FolderItemsModel::runPopulateToPath(Operation op)
{
    const QString path = op.argument.toString();
    FolderTreeNode* r = rootFolderForPath(path);
    if (!r) {
        emit populateToPathFailed(path);
        return;
    }
    const QStringList parts = path.mid(r->name().size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    FolderTreeNode* node = r;
    int matched = 0;
    bool waiting = false;
    while (matched < parts.size()) {
        if (node->needsScan(0)) {
            waiting = true;
            break;
        }
        FolderTreeNode* c = node->childByName(parts[matched], Qt::CaseSensitive);
        if (!c)
            break;
        node = c;
        ++matched;
    }
    if (matched == parts.size()) {
        emit populateToPathFinished(path);
        return;
    }
    // Without a scanner a folder waiting for its listing never gets one.
    const bool canWait = (waiting && scannerThread_) || (!waiting && !loaded_);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (op.firstTryMs < 0)
        op.firstTryMs = now;
    if (!canWait || now - op.firstTryMs >= kGiveUpMs) {
        emit populateToPathFailed(path);
        return;
    }
    if (waiting)
        scanNode(node);
    op.retryDelayMs = op.retryDelayMs == 0 ? kFirstRetryMs : std::min(op.retryDelayMs * 2, kMaxRetryMs);
    // Behind the rest of the queue, so that a wait does not hold up other work.
    operations_.prepend(op);
}

// ---- update slots

void FolderItemsModel::updateAddedFolder(const QString& newFolderPath)
{
    if (isLocationPath(parentOf(newFolderPath)))
        emit requestAddRootFolder(newFolderPath);
    queueOperation(newFolderPath, 1);
}

void FolderItemsModel::updateChangedFolder(const QString& newFolderPath)
{
    Q_UNUSED(newFolderPath);
}

QList<QPersistentModelIndex> FolderItemsModel::rootFolderIndexes(const QString& slashedPath, int match) const
{
    QList<FolderTreeNode*> all;
    root_.collectRootFolders(all);
    QList<QPersistentModelIndex> out;
    for (FolderTreeNode* n : all) {
        const QString slashed = withTrailingSlash(n->path());
        const bool equal = slashed == slashedPath;
        const bool beneath = slashed.size() > slashedPath.size() && slashed.startsWith(slashedPath);
        if (((match & MatchEqual) && equal) || ((match & MatchBeneath) && beneath))
            out << QPersistentModelIndex(indexForNode(n));
    }
    return out;
}

void FolderItemsModel::emitRemoveRootFolders(const QList<QPersistentModelIndex>& indexes)
{
    // Collected first and asked once each, so a receiver that keeps one cannot stall us.
    const bool before = removalByEvent_;
    removalByEvent_ = true;
    for (const QPersistentModelIndex& at : indexes) {
        if (at.isValid())
            emit requestRemoveRootFolder(QModelIndex(at));
    }
    removalByEvent_ = before;
}

void FolderItemsModel::updateDeletedFolder(const QString& oldFolderPath)
{
    FolderTreeNode* location = locationForPath(oldFolderPath);
    const bool mounted = location && location->volume() && location->volume()->isReady();
    if (mounted && verifiedGone(oldFolderPath))
        emitRemoveRootFolders(rootFolderIndexes(withTrailingSlash(oldFolderPath), MatchEqual | MatchBeneath));
    queueOperation(oldFolderPath, 2);
}

void FolderItemsModel::updateMovedFolder(const QString& oldFolderPath, const QString& newFolderPath)
{
    const QString o = withTrailingSlash(oldFolderPath);
    const QString n = withTrailingSlash(newFolderPath);
    // One catalogue move keeps the folder's edits, copies and memberships.
    emit folderMoved(oldFolderPath, newFolderPath);

    const QList<QPersistentModelIndex> inner = rootFolderIndexes(o, MatchBeneath);
    QStringList movedRoots;
    for (const QPersistentModelIndex& at : inner)
        movedRoots << reparentPath(withTrailingSlash(nodeFromIndex(at)->path()), o, n);
    emitRemoveRootFolders(inner);

    const QString p = parentOf(newFolderPath);
    const QList<QPersistentModelIndex> self = rootFolderIndexes(o, MatchEqual);
    bool done = false;
    if (!self.isEmpty()) {
        emitRemoveRootFolders(self);
        if (parentOf(oldFolderPath).compare(p, Qt::CaseInsensitive) == 0) {
            emit requestAddRootFolder(newFolderPath);
            done = true;
        }
    }
    if (!done) {
        if (isLocationPath(p))
            emit requestAddRootFolder(newFolderPath);
        else
            nodeForPath(p, true);
    }
    for (const QString& moved : movedRoots)
        emit requestAddRootFolder(moved);
    queueOperation(oldFolderPath, 2);
    queueOperation(p, 1);
}

void FolderItemsModel::updateRenamedFolder(const QString& oldFolderPath, const QString& newFolderPath)
{
    Q_UNUSED(oldFolderPath);
    queueOperation(newFolderPath, 1);
}

void FolderItemsModel::onUnknownPathChange(const QString& path)
{
    queueOperation(path, 2);
}

// ---- collections

void FolderItemsModel::onCollectionRemoved(const VirtualPath& collection)
{
    FolderTreeNode* header = collectionsHeader();
    if (!header || collection.schemeType() != VirtualPath::CollectionScheme || collection.fragments().isEmpty())
        return;
    FolderTreeNode* node = header->findByFragments(collection.fragments());
    if (!node)
        return;
    FolderTreeNode* parent = node->parent();
    const int row = node->row();
    beginRemoveRows(indexForNode(parent), row, row);
    std::unique_ptr<FolderTreeNode> gone = parent->takeChild(row);
    endRemoveRows();
}

void FolderItemsModel::onCollectionMoved(const VirtualPath& from, const VirtualPath& to)
{
    FolderTreeNode* header = collectionsHeader();
    if (!header || from.fragments().isEmpty() || to.fragments().isEmpty())
        return;
    FolderTreeNode* node = header->findByFragments(from.fragments());
    if (!node)
        return;
    const QString newName = to.fragments().last();
    FolderTreeNode* oldParent = node->parent();
    const QModelIndex oldParentIndex = indexForNode(oldParent);
    if (from.parent().fragments() == to.parent().fragments()) {
        const int i = node->row();
        const int j = oldParent->insertionRow(newName);
        node->setCollection(to);
        node->setName(newName);
        const QModelIndex at = indexForNode(node);
        emit dataChanged(at, at, {Qt::DisplayRole, PathRole});
        if (j < i || j > i + 1) {
            beginMoveRows(oldParentIndex, i, i, oldParentIndex, j);
            std::unique_ptr<FolderTreeNode> taken = oldParent->takeChild(i);
            oldParent->insertChild(i < j ? j - 1 : j, std::move(taken));
            endMoveRows();
        }
        node->rebaseCollectionPath(to.parent());
        return;
    }
    const QString oldName = node->name();
    node->setCollection(to);
    node->setName(newName);
    const QModelIndex at = indexForNode(node);
    if (oldName != newName)
        emit dataChanged(at, at, {Qt::DisplayRole, PathRole});
    else
        emit dataChanged(at, at, {PathRole});
    FolderTreeNode* newParent = header->findByFragments(to.parent().fragments());
    if (!newParent)
        return;
    const int i = node->row();
    const int j = newParent->lowerBound(newName);
    beginMoveRows(oldParentIndex, i, i, indexForNode(newParent), j);
    std::unique_ptr<FolderTreeNode> taken = oldParent->takeChild(i);
    newParent->insertChild(j, std::move(taken));
    node->rebaseCollectionPath(to.parent());
    endMoveRows();
}
