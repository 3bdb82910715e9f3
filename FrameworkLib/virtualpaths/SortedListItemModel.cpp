#include "FrameworkLib/virtualpaths/SortedListItemModel.h"

#include <algorithm>
#include <memory>

#include <QCollator>

SortedListItemModel::SortedListItemModel(QObject* parent) : QAbstractListModel(parent)
{
    auto collator = std::make_shared<QCollator>();
    collator->setNumericMode(true);
    collator->setCaseSensitivity(Qt::CaseInsensitive);
    lessThan_ = [collator](const QString& a, const QString& b) {
        const int c = collator->compare(a, b);
        return c != 0 ? c < 0 : a < b;
    };
}

void SortedListItemModel::setComparator(LessThan lessThan)
{
    beginResetModel();
    lessThan_ = std::move(lessThan);
    std::stable_sort(items_.begin(), items_.end(),
                     [this](const Item& a, const Item& b) { return lessThan_(a.text, b.text); });
    endResetModel();
}

void SortedListItemModel::addItem(const QString& text, const QString& identifier)
{
    removeItemByIdentifier(identifier);
    const auto pos = std::upper_bound(items_.begin(), items_.end(), text,
                                      [this](const QString& t, const Item& item) { return lessThan_(t, item.text); });
    const int row = int(pos - items_.begin());
    beginInsertRows(QModelIndex(), row, row);
    items_.insert(row, Item{text, identifier});
    identifiers_.insert(identifier);
    endInsertRows();
}

void SortedListItemModel::removeItemByIdentifier(const QString& identifier)
{
    if (!identifiers_.remove(identifier))
        return;
    for (int row = 0; row < items_.size(); ++row) {
        if (items_.at(row).identifier == identifier) {
            beginRemoveRows(QModelIndex(), row, row);
            items_.removeAt(row);
            endRemoveRows();
            return;
        }
    }
}

void SortedListItemModel::clear()
{
    if (items_.isEmpty())
        return;
    beginResetModel();
    items_.clear();
    identifiers_.clear();
    endResetModel();
}

int SortedListItemModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : items_.size();
}

QVariant SortedListItemModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= items_.size())
        return QVariant();
    const Item& item = items_.at(index.row());
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return item.text;
    if (role == Qt::UserRole)
        return item.identifier;
    return QVariant();
}
