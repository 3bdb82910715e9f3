#include "FrameworkLib/folders/FolderItemsProxyModel.h"

#include "FrameworkLib/collections/CollectionManager.h"
#include "FrameworkLib/folders/FolderItemsModel.h"

FolderItemsProxyModel::FolderItemsProxyModel(FolderItemsModel* source, CollectionManager* collections)
    : QSortFilterProxyModel(source), source_(source), collections_(collections)
{
    setSourceModel(source);
    setSortCaseSensitivity(Qt::CaseInsensitive);
    sort(0, Qt::AscendingOrder);
    setFilterCaseSensitivity(Qt::CaseInsensitive);
    if (collections_)
        connect(collections_, &CollectionManager::quickCollectionChanged, this, &FolderItemsProxyModel::invalidate);
}

void FolderItemsProxyModel::setFilterText(const QString& text)
{
    if (text == filterText_)
        return;
    filterText_ = text;
    setFilterFixedString(text);
}

bool FolderItemsProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    if (QSortFilterProxyModel::filterAcceptsRow(sourceRow, sourceParent))
        return true;
    for (QModelIndex a = sourceParent; a.isValid(); a = a.parent()) {
        if (QSortFilterProxyModel::filterAcceptsRow(a.row(), a.parent()))
            return true;
    }
    const QModelIndex self = source_->index(sourceRow, 0, sourceParent);
    const int children = source_->rowCount(self);
    for (int r = 0; r < children; ++r) {
        if (filterAcceptsRow(r, self))
            return true;
    }
    return false;
}

bool FolderItemsProxyModel::isQuickCollection(const QModelIndex& sourceIndex) const
{
    if (!collections_)
        return false;
    const FolderTreeNode* node = source_->nodeFromIndex(sourceIndex);
    return node && node->collection() && node->collection()->toString() == collections_->quickCollection().toString();
}

bool FolderItemsProxyModel::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    const auto isCollection = [](const QModelIndex& i) {
        const int kind = i.data(FolderItemsModel::KindRole).toInt();
        return kind == FolderTreeNode::Collection || kind == FolderTreeNode::SmartCollection;
    };
    if (isCollection(left) && isCollection(right)) {
        if (isQuickCollection(left))
            return true;
        if (isQuickCollection(right))
            return false;
    }
    return left.row() < right.row();
}
