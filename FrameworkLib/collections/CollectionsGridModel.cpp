#include "FrameworkLib/collections/CollectionsGridModel.h"

CollectionsGridModel::CollectionsGridModel(QObject* parent) : QStandardItemModel(parent), selection_(this)
{
    connect(&selection_, &QItemSelectionModel::selectionChanged, this,
            [this]() { emit countChanged(selectedCount()); });
}

bool CollectionsGridModel::setItemsData(const QModelIndexList& indexes, const QVariantList& values, int role)
{
    if (indexes.size() != values.size() || indexes.isEmpty())
        return false;
    for (const QModelIndex& index : indexes) {
        if (index.model() != this || !(flags(index) & Qt::ItemIsEditable))
            return false;
    }
    for (int i = 0; i < indexes.size(); ++i)
        setData(indexes.at(i), values.at(i), role);
    ++batches_;
    return true;
}
