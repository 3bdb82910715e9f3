#pragma once

#include <QItemSelectionModel>
#include <QModelIndexList>
#include <QStandardItemModel>
#include <QVariantList>

// The browser's grid as the collection and keyword managers see it: one row per image,
// its keyword paths in role 292 and its collection paths in role 293, a selection, and a
// batch write that is one step of the grid's own undo. Stands in for the full grid model
// until that model carries these roles.
class CollectionsGridModel : public QStandardItemModel
{
    Q_OBJECT
public:
    enum Roles
    {
        KeywordsRole = 292, // "KeywordPaths"
        CollectionsRole = 293, // "CollectionPaths"
        EditIdRole = Qt::UserRole + 1, // the image's edit id, a QUuid
    };

    explicit CollectionsGridModel(QObject* parent = nullptr);

    QItemSelectionModel* selectionModel() { return &selection_; }
    int selectedCount() const { return selection_.selectedIndexes().size(); }

    // One value per index (as many values as indexes); false, and nothing written, otherwise.
    bool setItemsData(const QModelIndexList& indexes, const QVariantList& values, int role);
    // Batches written so far: each is one undo step of the grid.
    int batchCount() const { return batches_; }

signals:
    void countChanged(int numSelected);

private:
    QItemSelectionModel selection_;
    int batches_ = 0;
};
