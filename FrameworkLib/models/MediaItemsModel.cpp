#include "FrameworkLib/models/MediaItemsModel.h"

MediaItemsModel::MediaItemsModel(QObject* parent) : QAbstractListModel(parent), selection_(this) {}

int MediaItemsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : items_.size();
}

QVariant MediaItemsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= items_.size())
        return QVariant();
    const MediaItem& item = items_.at(index.row());
    if (role == ItemRole)
        return QVariant::fromValue(item);
    if (role == DisplayParamsRole)
        return displayParamsRoleData(displayParamsFor(item), role);
    return QVariant();
}

void MediaItemsModel::setItems(const QList<MediaItem>& items)
{
    beginResetModel();
    items_ = items;
    endResetModel();
}

DisplayParams MediaItemsModel::displayParamsFor(const MediaItem& item) const
{
    const QModelIndex current = selection_.currentIndex();
    if (current.isValid() && current.row() < items_.size() && items_.at(current.row()).data() == item.data())
        return current_;
    return DisplayParams();
}

QVariant MediaItemsModel::displayParamsRoleData(const DisplayParams& params, int role) const
{
    return role == DisplayParamsRole ? QVariant::fromValue(params) : QVariant();
}

void MediaItemsModel::notifyItemDataReplaced(int row)
{
    const QModelIndex i = index(row, 0);
    emit dataChanged(i, i, {ItemDataReplacedRole});
}
