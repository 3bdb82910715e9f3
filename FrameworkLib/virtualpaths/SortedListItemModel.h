#pragma once

#include <functional>

#include <QAbstractListModel>
#include <QList>
#include <QSet>

// A flat list model kept sorted by its comparator (natural, case-insensitive text order
// by default). Each row has a display text and an identifier (Qt::UserRole).
class SortedListItemModel : public QAbstractListModel
{
    Q_OBJECT
public:
    using LessThan = std::function<bool(const QString& a, const QString& b)>;

    explicit SortedListItemModel(QObject* parent = nullptr);

    void setComparator(LessThan lessThan);
    void addItem(const QString& text, const QString& identifier);
    void removeItemByIdentifier(const QString& identifier);
    void clear();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    struct Item
    {
        QString text;
        QString identifier;
    };
    QList<Item> items_;
    // The identifiers of items_: adding a new item need not look through the whole list.
    QSet<QString> identifiers_;
    LessThan lessThan_;
};
