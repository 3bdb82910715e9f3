#pragma once

#include <QSortFilterProxyModel>

class CollectionManager;
class FolderItemsModel;

// The Folders panel's view of the folder model: a text filter that keeps the context of a
// match (its ancestors and descendants), and the Quick Collection first among collections
// while everything else keeps the source model's order.
class FolderItemsProxyModel : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    FolderItemsProxyModel(FolderItemsModel* source, CollectionManager* collections);

    void setFilterText(const QString& text);
    const QString& filterText() const { return filterText_; }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    bool isQuickCollection(const QModelIndex& sourceIndex) const;

    FolderItemsModel* source_;
    CollectionManager* collections_;
    QString filterText_;
};
