#pragma once

#include <functional>

#include <QAbstractItemModel>
#include <QHash>
#include <QSet>
#include <QStringList>

// A one-column list of names kept sorted (letter case ignored), each row carrying an
// identifier (IdentifierRole) that leads from a chosen or typed name back to what it names.
// Read-only for views; changed through the slots below, each sending the row signals.
class SortedListItemModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    enum
    {
        IdentifierRole = Qt::UserRole + 1
    };
    using Comparator = std::function<bool(const QString& a, const QString& b)>;

    explicit SortedListItemModel(QObject* parent = nullptr);

    QModelIndex index(int row, int column = 0, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // First row whose item (identifier) equals the text exactly, or -1.
    int indexOfItem(const QString& item) const;
    int indexOfIdentifier(const QString& identifier) const;
    // Expect a row in range.
    QString itemAt(int row) const { return items_.at(row); }
    QString identifierAt(int row) const { return identifiers_.at(row); }

    const Comparator& comparator() const { return comparator_; }

public slots:
    // Replaces everything: the list sorted (duplicates kept), each identifier its item.
    void setList(const QStringList& list);
    // Inserts at the sorted place unless the very same text is already there; an empty
    // identifier means the item text.
    void addItem(const QString& item, const QString& identifier);
    void addItem(const QString& item) { addItem(item, QString()); }
    void addItems(const QSet<QString>& items);
    void removeItem(const QString& item);
    void removeItemByIdentifier(const QString& identifier);
    void clear();

private:
    // First row at or after `from` whose item does not sort before `item`.
    int lowerBound(const QString& item, int from) const;
    void insertRow(int row, const QString& item, const QString& identifier);
    void removeRowAt(int row);

    QStringList items_;
    QStringList identifiers_;
    // How many rows carry each identifier: a look-up or removal of an absent identifier
    // costs a hash probe, so that replacing entries one by one while loading a large
    // library stays linear.
    QHash<QString, int> identifierCounts_;
    Comparator comparator_;
};
