#pragma once

#include <QAbstractListModel>
#include <QItemSelectionModel>
#include <QList>

#include "FrameworkLib/mediaitems/DisplayParams.h"
#include "FrameworkLib/mediaitems/MediaItem.h"

// A model over media items, one row each. Only what the render manager needs so
// far: the item and display-parameter roles, the current item and the role that
// announces replaced item data. Main thread only.
class MediaItemsModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Roles
    {
        ItemRole = Qt::UserRole + 1, // 257: the row's item as "MediaItemPtr"
        ItemDataReplacedRole = Qt::UserRole + 60, // 316: no data; announced in dataChanged
        DisplayParamsRole = 321, // "DisplayParams"
    };

    explicit MediaItemsModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    void setItems(const QList<MediaItem>& items);
    QItemSelectionModel* selectionModel() { return &selection_; }
    void setCurrentDisplayParams(const DisplayParams& params) { current_ = params; }

    // The current display parameters for the item at the current index, defaults otherwise.
    DisplayParams displayParamsFor(const MediaItem& item) const;
    QVariant displayParamsRoleData(const DisplayParams& params, int role) const;
    // Tells views that the data of the item in row was replaced.
    void notifyItemDataReplaced(int row);

private:
    QList<MediaItem> items_;
    QItemSelectionModel selection_;
    DisplayParams current_;
};
