#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>

#include "FrameworkLib/collections/KeywordSetModel.h"

namespace {

VirtualPath kw(const QStringList& levels)
{
    return VirtualPath(VirtualPath::KeywordScheme, levels);
}

// The texts of the rows below index, depth first, each indented by its depth.
QStringList tree(const QAbstractItemModel& model, const QModelIndex& index = QModelIndex(), int depth = 0)
{
    QStringList out;
    for (int row = 0; row < model.rowCount(index); ++row) {
        const QModelIndex child = model.index(row, 0, index);
        out << QString(depth, QLatin1Char('.')) + child.data().toString();
        out << tree(model, child, depth + 1);
    }
    return out;
}

TEST(KeywordSetModel, InsertMarksKeywordsAndRemovePrunesEmptyLevels)
{
    KeywordSetModel model;
    model.insertKeyword(kw({"People", "Family"}), "S");
    KeywordSetNode* set = model.keywordSetNode("S");
    ASSERT_NE(set, nullptr);
    KeywordSetNode* people = model.findNode(set, kw({"People"}));
    KeywordSetNode* family = model.findNode(set, kw({"People", "Family"}));
    ASSERT_TRUE(people && family);
    EXPECT_FALSE(people->isKeyword());
    EXPECT_TRUE(family->isKeyword());
    EXPECT_EQ(family->path(), kw({"People", "Family"}));

    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    model.insertKeyword(kw({"People"}), "S");
    EXPECT_EQ(inserted.count(), 0);
    EXPECT_TRUE(people->isKeyword());

    // People is a keyword of its own, so only Family goes.
    model.removeKeyword(kw({"People", "Family"}), "S");
    EXPECT_EQ(tree(model, model.keywordSetIndex("S")), QStringList({"People"}));

    // A level that is no keyword and has no children goes with its last child.
    model.insertKeyword(kw({"Places", "Paris"}), "S");
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    model.removeKeyword(kw({"Nowhere"}), "S");
    model.removeKeyword(kw({"Places", "Rome"}), "S");
    EXPECT_EQ(removed.count(), 0);
    model.removeKeyword(kw({"Places", "Paris"}), "S");
    EXPECT_EQ(removed.count(), 2);
    EXPECT_EQ(tree(model, model.keywordSetIndex("S")), QStringList({"People"}));
    // The set itself stays when it empties.
    model.removeKeyword(kw({"People"}), "S");
    EXPECT_TRUE(model.keywordSetIndex("S").isValid());
    EXPECT_EQ(model.rowCount(model.keywordSetIndex("S")), 0);
}

TEST(KeywordSetModel, SameRecentsAreSilentAndMovesCarryTheSubtree)
{
    KeywordSetModel model;
    const VirtualPathList recents{kw({"A"}), kw({"B", "C"})};
    model.setRecents(recents);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    model.setRecents(recents);
    EXPECT_EQ(inserted.count() + removed.count(), 0);
    model.setRecents({kw({"A"})});
    EXPECT_EQ(tree(model, model.recentsIndex()), QStringList({"A"}));

    // People is only a level; the move makes Persons a keyword and carries its subtree.
    model.setAllKeywords({kw({"People", "Family", "Kids"}), kw({"People", "Friends"}), kw({"Other"})});
    model.keywordMoved(kw({"People"}), kw({"Persons"}));
    EXPECT_EQ(tree(model, model.allKeywordsIndex()),
              QStringList({"Other", "Persons", ".Family", "..Kids", ".Friends"}));
    KeywordSetNode* all = model.nodeAt(model.allKeywordsIndex());
    EXPECT_TRUE(model.findNode(all, kw({"Persons"}))->isKeyword());
    EXPECT_FALSE(model.findNode(all, kw({"Persons", "Family"}))->isKeyword());
    EXPECT_EQ(model.findNode(all, kw({"Persons", "Family", "Kids"}))->path(), kw({"Persons", "Family", "Kids"}));

    // Renames inside a set; a missing set or path changes nothing.
    model.insertKeyword(kw({"Dog"}), "Animals");
    model.keywordRenamed(kw({"Dog"}), kw({"Hound"}), "Animals");
    model.keywordRenamed(kw({"Cat"}), kw({"Lion"}), "Animals");
    model.keywordRenamed(kw({"Dog"}), kw({"Wolf"}), "Missing");
    EXPECT_EQ(tree(model, model.keywordSetIndex("Animals")), QStringList({"Hound"}));
}

TEST(KeywordSetModel, RolesFlagsAndMarkedWithoutDataChanged)
{
    KeywordSetModel model;
    model.insertKeyword(kw({"A>B", "C"}), "My Set");
    const QModelIndex set = model.keywordSetIndex("My Set");
    const QModelIndex level = model.index(0, 0, set);
    EXPECT_EQ(set.data(KeywordSetModel::KindRole).toInt(), 3);
    EXPECT_EQ(level.data(KeywordSetModel::KindRole).toInt(), 4);
    EXPECT_EQ(model.recentsIndex().data(KeywordSetModel::KindRole).toInt(), 1);
    EXPECT_EQ(model.allKeywordsIndex().row(), 1);
    EXPECT_EQ(level.data(KeywordSetModel::PathRole).value<VirtualPath>(), kw({"A>B"}));
    EXPECT_EQ(set.data(KeywordSetModel::PathRole).value<VirtualPath>(), kw({"My Set"}));
    EXPECT_EQ(model.flags(set), Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    EXPECT_EQ(model.flags(level), Qt::ItemIsEnabled);
    EXPECT_EQ(model.flags(QModelIndex()), Qt::NoItemFlags);
    EXPECT_FALSE(model.parent(set).isValid());
    EXPECT_EQ(model.parent(level), set);

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    EXPECT_TRUE(model.setData(level, true, KeywordSetModel::MarkedRole));
    EXPECT_TRUE(level.data(KeywordSetModel::MarkedRole).toBool());
    EXPECT_FALSE(model.setData(level, "x", Qt::EditRole));
    EXPECT_EQ(changed.count(), 0);

    model.renameKeywordSet("My Set", "Renamed");
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(model.keywordSetNames(), QStringList({"Renamed"}));
    model.removeKeywordSet("Renamed");
    EXPECT_TRUE(model.keywordSetNames().isEmpty());
}

TEST(KeywordSetProxyModel, SortsListsFirstAndFiltersWithOneWalk)
{
    KeywordSetModel model;
    KeywordSetProxyModel proxy(&model);
    model.insertKeyword(kw({"People", "Family", "Kids"}), "b set");
    model.insertKeyword(kw({"Places", "Paris"}), "b set");
    model.insertKeyword(kw({"Dog"}), "A set");
    model.setRecents({kw({"Other"})});
    model.setAllKeywords({kw({"Zoo"})});
    EXPECT_EQ(tree(proxy).filter(QRegExp("^[^.]")), QStringList({"Recent", "All", "A set", "b set"}));
    EXPECT_EQ(proxy.keywordSetNames(), QStringList({"A set", "b set"}));

    QSignalSpy filterChanged(&proxy, &KeywordSetProxyModel::filterChanged);
    proxy.setFilter("fam");
    proxy.setFilter("fam");
    EXPECT_EQ(filterChanged.count(), 1);
    // The set, the level above the match, the match and everything below it.
    EXPECT_EQ(tree(proxy), QStringList({"b set", ".People", "..Family", "...Kids"}));
    EXPECT_EQ(proxy.walkCount(), 1);

    // A set whose name matches shows whole; a list row shows only for what is below it.
    proxy.setFilter("a set");
    EXPECT_EQ(tree(proxy), QStringList({"A set", ".Dog"}));
    model.keywordAdded(kw({"Pets", "A setter"}));
    QCoreApplication::processEvents();
    EXPECT_EQ(tree(proxy), QStringList({"All", ".Pets", "..A setter", "A set", ".Dog"}));
    const int walks = proxy.walkCount();
    EXPECT_EQ(walks, 3);

    proxy.setFilter(QString());
    EXPECT_EQ(tree(proxy).size(), tree(model).size());
}

} // namespace
