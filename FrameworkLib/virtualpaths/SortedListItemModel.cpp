#include "FrameworkLib/virtualpaths/SortedListItemModel.h"

#include <algorithm>

SortedListItemModel::SortedListItemModel(QObject* parent) : QAbstractItemModel(parent)
{
    comparator_ = [](const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseInsensitive) < 0; };
}

QModelIndex SortedListItemModel::index(int row, int column, const QModelIndex& parent) const
{
    if (parent.isValid() || column != 0 || row < 0 || row >= items_.size())
        return QModelIndex();
    return createIndex(row, column);
}

QModelIndex SortedListItemModel::parent(const QModelIndex&) const
{
    return QModelIndex();
}

int SortedListItemModel::rowCount(const QModelIndex& parent) const
{
    // Rows have no children: a tree view asking about a row must not see the list again.
    return parent.isValid() ? 0 : items_.size();
}

int SortedListItemModel::columnCount(const QModelIndex&) const
{
    return 1;
}

QVariant SortedListItemModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= items_.size())
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
    case Qt::ToolTipRole: return items_.at(index.row());
    case IdentifierRole: return identifiers_.at(index.row());
    default: return QVariant();
    }
}

int SortedListItemModel::indexOfItem(const QString& item) const
{
    return items_.indexOf(item);
}

int SortedListItemModel::indexOfIdentifier(const QString& identifier) const
{
    if (!identifierCounts_.contains(identifier))
        return -1;
    return identifiers_.indexOf(identifier);
}

int SortedListItemModel::lowerBound(const QString& item, int from) const
{
    // The rows are sorted by the comparator, so a binary search finds the same row as a walk.
    const auto pos
        = std::lower_bound(items_.cbegin() + from, items_.cend(), item,
                           [this](const QString& row, const QString& text) { return comparator_(row, text); });
    return int(pos - items_.cbegin());
}

void SortedListItemModel::insertRow(int row, const QString& item, const QString& identifier)
{
    beginInsertRows(QModelIndex(), row, row);
    items_.insert(row, item);
    identifiers_.insert(row, identifier);
    ++identifierCounts_[identifier];
    endInsertRows();
}

void SortedListItemModel::removeRowAt(int row)
{
    beginRemoveRows(QModelIndex(), row, row);
    items_.removeAt(row);
    const QString identifier = identifiers_.takeAt(row);
    auto count = identifierCounts_.find(identifier);
    if (--count.value() == 0)
        identifierCounts_.erase(count);
    endRemoveRows();
}

void SortedListItemModel::setList(const QStringList& list)
{
    beginResetModel();
    items_ = list;
    std::sort(items_.begin(), items_.end(), comparator_);
    identifiers_ = items_;
    identifierCounts_.clear();
    for (const QString& identifier : qAsConst(identifiers_))
        ++identifierCounts_[identifier];
    endResetModel();
}

void SortedListItemModel::addItem(const QString& item, const QString& identifier)
{
    const int row = lowerBound(item, 0);
    if (row < items_.size() && items_.at(row) == item)
        return;
    insertRow(row, item, identifier.isEmpty() ? item : identifier);
}

void SortedListItemModel::addItems(const QSet<QString>& items)
{
    QStringList texts = items.values();
    std::sort(texts.begin(), texts.end(), Comparator(comparator_));
    int from = 0;
    for (const QString& text : qAsConst(texts)) {
        const int row = lowerBound(text, from);
        if (row >= items_.size() || items_.at(row) != text)
            insertRow(row, text, text);
        from = std::min(row + 1, int(items_.size()));
    }
}

void SortedListItemModel::removeItem(const QString& item)
{
    const int row = items_.indexOf(item);
    if (row >= 0)
        removeRowAt(row);
}

void SortedListItemModel::removeItemByIdentifier(const QString& identifier)
{
    const int row = indexOfIdentifier(identifier);
    if (row >= 0)
        removeRowAt(row);
}

void SortedListItemModel::clear()
{
    if (items_.isEmpty())
        return;
    beginRemoveRows(QModelIndex(), 0, items_.size() - 1);
    items_.clear();
    identifiers_.clear();
    identifierCounts_.clear();
    endRemoveRows();
}
