#include <gtest/gtest.h>

#include <QSignalSpy>

#include "FrameworkLib/virtualpaths/SortedListItemModel.h"

namespace {

QStringList rows(const SortedListItemModel& m)
{
    QStringList texts;
    for (int row = 0; row < m.rowCount(); ++row)
        texts << m.index(row).data().toString();
    return texts;
}

QStringList identifiers(const SortedListItemModel& m)
{
    QStringList ids;
    for (int row = 0; row < m.rowCount(); ++row)
        ids << m.index(row).data(SortedListItemModel::IdentifierRole).toString();
    return ids;
}

// Counts every structural signal the model sends.
struct Signals
{
    explicit Signals(SortedListItemModel& m)
        : inserted(&m, &QAbstractItemModel::rowsInserted), removed(&m, &QAbstractItemModel::rowsRemoved),
          reset(&m, &QAbstractItemModel::modelReset)
    {}
    int total() const { return inserted.count() + removed.count() + reset.count(); }
    QSignalSpy inserted, removed, reset;
};

} // namespace

TEST(SortedListItemModel, AddKeepsCaseIgnoringOrderAndSkipsExactDuplicates)
{
    SortedListItemModel m;
    m.addItem(QStringLiteral("beta"));
    m.addItem(QStringLiteral("Alpha"));
    m.addItem(QStringLiteral("gamma"), QStringLiteral("id-g"));
    EXPECT_EQ(rows(m), (QStringList{"Alpha", "beta", "gamma"}));
    EXPECT_EQ(identifiers(m), (QStringList{"Alpha", "beta", "id-g"}));

    Signals spy(m);
    m.addItem(QStringLiteral("beta"), QStringLiteral("other"));
    EXPECT_EQ(spy.total(), 0);
    m.addItem(QStringLiteral("Apple"));
    m.addItem(QStringLiteral("apple"), QString());
    EXPECT_EQ(rows(m), (QStringList{"Alpha", "apple", "Apple", "beta", "gamma"}));
    ASSERT_EQ(spy.inserted.count(), 2);
    EXPECT_EQ(spy.inserted.at(1).at(1).toInt(), 1);
    EXPECT_EQ(spy.inserted.at(1).at(2).toInt(), 1);
    EXPECT_EQ(m.indexOfIdentifier(QStringLiteral("apple")), 1);
}

TEST(SortedListItemModel, AddItemsInsertsNewTextsRowByRow)
{
    SortedListItemModel m;
    m.addItem(QStringLiteral("b"));
    m.addItem(QStringLiteral("d"));
    Signals spy(m);
    m.addItems(QSet<QString>{"e", "a", "d", "c", "B"});
    // "B" lands before "b": the walk stops at the first row that does not sort before it.
    EXPECT_EQ(rows(m), (QStringList{"a", "B", "b", "c", "d", "e"}));
    EXPECT_EQ(identifiers(m), rows(m));
    ASSERT_EQ(spy.inserted.count(), 4);
    const int expectedRows[] = {0, 1, 3, 5};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(spy.inserted.at(i).at(1).toInt(), expectedRows[i]);
        EXPECT_EQ(spy.inserted.at(i).at(2).toInt(), expectedRows[i]);
    }
    spy.inserted.clear();
    m.addItems(QSet<QString>{"a", "e"});
    EXPECT_EQ(spy.total(), 0);
}

TEST(SortedListItemModel, SetListRemoveAndClear)
{
    SortedListItemModel m;
    m.setList({"pear", "Fig", "pear", "apple"});
    EXPECT_EQ(rows(m), (QStringList{"apple", "Fig", "pear", "pear"}));
    EXPECT_EQ(identifiers(m), rows(m));

    m.addItem(QStringLiteral("Shown"), QStringLiteral("key"));
    Signals spy(m);
    m.removeItem(QStringLiteral("absent"));
    m.removeItem(QStringLiteral("fig"));
    m.removeItemByIdentifier(QStringLiteral("absent"));
    EXPECT_EQ(spy.total(), 0);
    m.removeItemByIdentifier(QStringLiteral("key"));
    EXPECT_EQ(m.indexOfItem(QStringLiteral("Shown")), -1);
    m.removeItem(QStringLiteral("pear"));
    EXPECT_EQ(rows(m), (QStringList{"apple", "Fig", "pear"}));
    EXPECT_EQ(m.indexOfIdentifier(QStringLiteral("pear")), 2);
    m.removeItemByIdentifier(QStringLiteral("pear"));
    EXPECT_EQ(m.indexOfIdentifier(QStringLiteral("pear")), -1);
    EXPECT_EQ(spy.removed.count(), 3);

    m.clear();
    EXPECT_EQ(m.rowCount(), 0);
    EXPECT_EQ(spy.removed.count(), 4);
    EXPECT_EQ(spy.removed.last().at(2).toInt(), 1);
    m.clear();
    EXPECT_EQ(spy.removed.count(), 4);
    EXPECT_EQ(m.indexOfIdentifier(QStringLiteral("apple")), -1);
}

TEST(SortedListItemModel, IndexesDataAndLookUps)
{
    SortedListItemModel m;
    m.addItem(QStringLiteral("Name"), QStringLiteral("id"));
    EXPECT_EQ(m.columnCount(), 1);
    const QModelIndex row0 = m.index(0, 0);
    ASSERT_TRUE(row0.isValid());
    EXPECT_FALSE(m.parent(row0).isValid());
    EXPECT_FALSE(m.index(0, 1).isValid());
    EXPECT_FALSE(m.index(1, 0).isValid());
    EXPECT_FALSE(m.index(-1, 0).isValid());
    EXPECT_FALSE(m.index(0, 0, row0).isValid());
    EXPECT_EQ(m.rowCount(row0), 0);
    for (int role : {int(Qt::DisplayRole), int(Qt::EditRole), int(Qt::ToolTipRole)})
        EXPECT_EQ(m.data(row0, role).toString(), QStringLiteral("Name"));
    EXPECT_EQ(m.data(row0, SortedListItemModel::IdentifierRole).toString(), QStringLiteral("id"));
    EXPECT_FALSE(m.data(row0, Qt::DecorationRole).isValid());
    EXPECT_FALSE(m.data(row0, Qt::UserRole).isValid());
    EXPECT_FALSE(m.data(QModelIndex(), Qt::DisplayRole).isValid());
    EXPECT_EQ(m.itemAt(0), QStringLiteral("Name"));
    EXPECT_EQ(m.identifierAt(0), QStringLiteral("id"));
    EXPECT_EQ(m.indexOfItem(QStringLiteral("name")), -1);
    EXPECT_EQ(m.indexOfItem(QStringLiteral("Name")), 0);
    EXPECT_EQ(m.indexOfIdentifier(QStringLiteral("ID")), -1);
    EXPECT_EQ(m.indexOfIdentifier(QStringLiteral("id")), 0);
    m.removeItem(QStringLiteral("Name"));
    EXPECT_FALSE(m.data(row0, Qt::DisplayRole).isValid());
}
