#include "FrameworkLib/folders/FolderTreeNode.h"

#include <algorithm>

#include <QCoreApplication>

#include "FrameworkLib/folders/FolderWritability.h"
#include "FrameworkLib/folders/VolumeInfo.h"
#include "FrameworkLib/util/FilePathString.h"
#include "FrameworkLib/util/StringUtils.h"

namespace {

// A scan younger than this is fresh enough to skip.
constexpr qint64 kScanFreshMs = 5000;

} // namespace

FolderTreeNode::FolderTreeNode()
{
    init();
}

FolderTreeNode::FolderTreeNode(bool scannable) : scannable_(scannable)
{
    init();
}

FolderTreeNode::FolderTreeNode(VolumeInfo* volume, FolderTreeNode* parent)
    : parent_(parent), volume_(volume), scannable_(false)
{
    init();
    if (volume && parent)
        name_ = volume->rootPath();
}

FolderTreeNode::FolderTreeNode(const VirtualPath& collection, FolderTreeNode* parent)
    : parent_(parent), collection_(std::make_unique<VirtualPath>(collection))
{
    init();
    const QStringList& fragments = collection.fragments();
    name_ = fragments.isEmpty() ? QCoreApplication::translate("QObject", "Collections") : fragments.last();
}

FolderTreeNode::FolderTreeNode(const QString& name, FolderTreeNode* parent) : name_(name), parent_(parent)
{
    init();
}

// Children are owned by the vector: they go with it and never reach back into it.
FolderTreeNode::~FolderTreeNode() = default;

void FolderTreeNode::init()
{
    folderRecord_ = new FolderRecord;
}

int FolderTreeNode::kind() const
{
    if (!parent_)
        return Root;
    if (volume_)
        return Location;
    if (collection_)
        return collection_->isQuery() ? SmartCollection : Collection;
    return parent_->volume_ ? RootFolder : Subfolder;
}

QString FolderTreeNode::path(const QString& suffix) const
{
    const int k = kind();
    if (k == Location)
        return name_;
    if (k == Collection || k == SmartCollection)
        return collection_->toString();
    QStringList parts;
    if (!suffix.isEmpty())
        parts << suffix;
    for (const FolderTreeNode* n = this; n; n = n->parent_) {
        if (n->kind() == Location)
            break;
        parts.prepend(n->name_);
    }
    if (!parts.isEmpty() && parts.first() == QLatin1String("/")) {
        parts.removeFirst();
        return QLatin1Char('/') + parts.join(QLatin1Char('/'));
    }
    return parts.join(QLatin1Char('/'));
}

void FolderTreeNode::setCollection(const VirtualPath& path)
{
    collection_ = std::make_unique<VirtualPath>(path);
}

FolderTreeNode* FolderTreeNode::child(int row) const
{
    if (row < 0 || row >= childCount())
        return nullptr;
    return children_[size_t(row)].get();
}

int FolderTreeNode::row() const
{
    if (!parent_)
        return -1;
    const auto& siblings = parent_->children_;
    size_t start = 0;
    // Below the root the list is sorted: start at this name's run.
    if (parent_->parent_)
        start = size_t(parent_->lowerBound(name_));
    for (size_t i = start; i < siblings.size(); ++i) {
        if (siblings[i].get() == this)
            return int(i);
    }
    for (size_t i = 0; i < start; ++i) {
        if (siblings[i].get() == this)
            return int(i);
    }
    return -1;
}

void FolderTreeNode::insertChild(int row, std::unique_ptr<FolderTreeNode> child)
{
    row = std::max(0, std::min(row, childCount()));
    child->parent_ = this;
    children_.insert(children_.begin() + row, std::move(child));
}

std::unique_ptr<FolderTreeNode> FolderTreeNode::takeChild(int row)
{
    if (row < 0 || row >= childCount())
        return nullptr;
    std::unique_ptr<FolderTreeNode> out = std::move(children_[size_t(row)]);
    children_.erase(children_.begin() + row);
    out->parent_ = nullptr;
    return out;
}

void FolderTreeNode::removeChild(int row)
{
    // Taken out first so that the list is whole while the subtree is destroyed.
    std::unique_ptr<FolderTreeNode> gone = takeChild(row);
}

FolderTreeNode* FolderTreeNode::childByName(const QString& name, Qt::CaseSensitivity cs) const
{
    if (!parent_) {
        FolderTreeNode* loose = nullptr;
        for (const auto& c : children_) {
            if (c->name_ == name)
                return c.get();
            if (!loose && cs == Qt::CaseInsensitive && ks_pathicmp(c->name_, name) == 0)
                loose = c.get();
        }
        return loose;
    }
    // Names equal ignoring case form one run from the lower bound; prefer the exact one.
    FolderTreeNode* loose = nullptr;
    for (int i = lowerBound(name); i < childCount(); ++i) {
        FolderTreeNode* c = children_[size_t(i)].get();
        if (ks_pathicmp(c->name_, name) != 0)
            break;
        if (c->name_ == name)
            return c;
        if (!loose)
            loose = c;
    }
    return cs == Qt::CaseInsensitive ? loose : nullptr;
}

FolderTreeNode* FolderTreeNode::findByFragments(const QStringList& fragments) const
{
    const FolderTreeNode* n = this;
    for (const QString& f : fragments) {
        n = n->childByName(f);
        if (!n)
            return nullptr;
    }
    return const_cast<FolderTreeNode*>(n);
}

bool FolderTreeNode::coversPath(const QString& path) const
{
    const QString mine = withTrailingSlash(name_);
    const QString other = withTrailingSlash(path);
    if (mine.isEmpty())
        return other.isEmpty();
    // Folder names on Linux differ by case: "/ph/Raw/" does not hold "/ph/raw/x".
    return other.startsWith(mine, Qt::CaseSensitive);
}

void FolderTreeNode::collectRootFolders(QList<FolderTreeNode*>& out) const
{
    if (parent_)
        return;
    for (const auto& location : children_) {
        if (location->kind() != Location)
            continue;
        for (const auto& folder : location->children_)
            out << folder.get();
    }
}

bool FolderTreeNode::isWritable() const
{
    const int k = kind();
    if (k == Location)
        return volume_->isValid() && volume_->isReady() && !volume_->isReadOnly();
    if (k != RootFolder && k != Subfolder)
        return true;
    const FolderTreeNode* location = parent_;
    while (location && location->kind() != Location)
        location = location->parent_;
    if (!location || !location->volume_->isValid() || !location->volume_->isReady())
        return false;
    // Asked on every repaint: keep the answer until the folder is scanned again.
    if (writable_ < 0)
        writable_ = isFolderWritable(path()) ? 1 : 0;
    return writable_ == 1;
}

bool FolderTreeNode::needsScan(int depth) const
{
    if (!scannable_)
        return false;
    if (lastScanned_.isNull() || lastScanned_.msecsTo(QDateTime::currentDateTimeUtc()) >= kScanFreshMs)
        return true;
    if (depth < 1)
        return false;
    return std::any_of(children_.begin(), children_.end(),
                       [depth](const std::unique_ptr<FolderTreeNode>& c) { return c->needsScan(depth - 1); });
}

void FolderTreeNode::markScanned(const QDateTime& when)
{
    lastScanned_ = when.toUTC();
    writable_ = -1;
}

void FolderTreeNode::clearScanTimes()
{
    if (lastScanned_.isNull())
        return;
    lastScanned_ = QDateTime();
    for (const auto& c : children_)
        c->clearScanTimes();
}

int FolderTreeNode::lowerBound(const QString& name) const
{
    const auto it = std::lower_bound(
        children_.begin(), children_.end(), name,
        [](const std::unique_ptr<FolderTreeNode>& c, const QString& n) { return ks_pathicmp(c->name_, n) < 0; });
    return int(it - children_.begin());
}

bool FolderTreeNode::hasCatalogueIdBelow() const
{
    if (catalogueId() != -1)
        return true;
    return std::any_of(children_.begin(), children_.end(),
                       [](const std::unique_ptr<FolderTreeNode>& c) { return c->hasCatalogueIdBelow(); });
}

void FolderTreeNode::rebaseCollectionPath(const VirtualPath& parentPath)
{
    if (collection_ && collection_->isQuery()) {
        QStringList fragments = parentPath.fragments();
        fragments << name_;
        collection_ = std::make_unique<VirtualPath>(parentPath.schemeType(), fragments, collection_->data());
        return;
    }
    const VirtualPath mine = parentPath.appended(name_);
    collection_ = std::make_unique<VirtualPath>(mine);
    for (const auto& c : children_)
        c->rebaseCollectionPath(mine);
}

bool FolderTreeNode::isDeletePending(bool recursive) const
{
    if (deletePending_ || !recursive)
        return deletePending_;
    return std::any_of(children_.begin(), children_.end(),
                       [](const std::unique_ptr<FolderTreeNode>& c) { return c->isDeletePending(true); });
}

bool FolderTreeNode::canDrop(int action, const FolderTreeNode* target) const
{
    if (!target || action < CopyAction || action > MoveAction)
        return false;
    const int source = kind();
    const int onto = target->kind();
    if (source == Collection || source == SmartCollection)
        return onto == Collection;
    return isFolderKind(onto);
}
