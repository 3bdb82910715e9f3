#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QSignalSpy>

#include "CollectionTestSupport.h"
#include "FrameworkLib/collections/Analytics.h"
#include "FrameworkLib/collections/CollectionsFile.h"
#include "FrameworkLib/collections/Undoer.h"
#include "FrameworkLib/mediaitems/MediaItemPropertyID.h"
#include "FrameworkLib/mediaitems/MediaItemsQuery.h"
#include "FrameworkLib/virtualpaths/SortedListItemModel.h"

using namespace collectiontest;
using R = VirtualPathsPoolPrivate;

namespace {

const QString defaultPreset = QStringLiteral("Default");

// A smart collection whose query looks for one keyword.
VirtualPath keywordQuery(const QStringList& levels, const VirtualPath& keyword)
{
    MediaItemsQuery::Terms terms;
    terms << MediaItemsQuery::Term(
        qint64(MediaItemPropertyID::MPR_VirtualPaths),
        SearchValue(std::make_unique<SVDVirtualPaths>(VirtualPaths(VirtualPathList{keyword}), SetMatchMode::All)));
    VirtualPath q;
    EXPECT_TRUE(MediaItemsQuery(terms, MediaItemsQuery::AllTerms, QStringLiteral("k")).writeToVirtualPath(&q));
    return VirtualPath(VirtualPath::CollectionScheme, levels, q.data());
}

VirtualPath smart(const QStringList& levels, const QString& keyword = QStringLiteral("q"))
{
    return keywordQuery(levels, kw({keyword}));
}

VirtualPathList queryKeywords(const VirtualPath& smartPath)
{
    for (const auto& term : MediaItemsQuery::fromVirtualPath(smartPath).terms()) {
        if (const auto* v = term.value.as<SVDVirtualPaths>())
            return v->pathList;
    }
    return {};
}

struct Manager : ::testing::Test, ManagerFixture
{
    Manager() { connect(); }
    void connect()
    {
        QObject::connect(Analytics::instance(), &Analytics::eventTracked, &events,
                         [this](const QString&, const QString& action) { tracked << action; });
    }
    QObject events;
    QStringList tracked;
};

} // namespace

TEST_F(Manager, FirstRunCreatesTheListAndWritesAnEmptyFile)
{
    make();
    EXPECT_EQ(R::preset(VirtualPath::CollectionScheme, defaultPreset).scheme(), quint32(VirtualPath::CollectionScheme));
    manager.reset();
    EXPECT_EQ(fileBytes(), QByteArray(R"({"collections":[],"smartCollections":[]})"));
}

TEST_F(Manager, LoadsTheFileAndWritesItBack)
{
    const VirtualPath red = smart({"Red"});
    const QByteArray text = QStringLiteral(R"({"collections":[["A",""],[],"x",["B","C"]],)"
                                           R"("smartCollections":["%1","coll:||NoQuery|"]})")
                                .arg(red.toString())
                                .toUtf8();
    QFile f(dir.filePath("CollectionManager.json"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
    f.close();

    make();
    EXPECT_TRUE(R::contains(coll({"A"}), defaultPreset));
    EXPECT_TRUE(R::contains(coll({"B", "C"}), defaultPreset));
    EXPECT_EQ(R::virtualPaths(VirtualPath::CollectionScheme, defaultPreset).size(), 3); // A, B, B > C
    EXPECT_EQ(manager->smartCollections(), VirtualPathSet{red});
    EXPECT_TRUE(manager->containsCollection(red));
    EXPECT_FALSE(manager->containsCollection(smart({"Red"}, "other")));
    EXPECT_TRUE(manager->containsCollection(coll({"b", "c"})));

    manager->addCollection(coll({"D"}));
    manager->flush();
    CollectionsFile::Contents c;
    ASSERT_TRUE(CollectionsFile::decode(fileBytes(), &c));
    EXPECT_EQ(c.collections, (QList<QStringList>{{"A"}, {"B"}, {"B", "C"}, {"D"}}));
    EXPECT_EQ(c.smartCollections, VirtualPathList{red});
}

TEST_F(Manager, CorruptFileStaysBesideTheNewOne)
{
    QFile f(dir.filePath("CollectionManager.json"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("{\"smartCollections\":[\"coll:||Only here");
    f.close();

    make();
    manager->addCollection(coll({"New"}));
    manager.reset();
    const QStringList aside = QDir(dir.path()).entryList({"CollectionManager.json.corrupt-*"});
    ASSERT_EQ(aside.size(), 1);
    QFile kept(dir.filePath(aside.first()));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("{\"smartCollections\":[\"coll:||Only here"));
    CollectionsFile::Contents c;
    ASSERT_TRUE(CollectionsFile::decode(fileBytes(), &c));
    EXPECT_EQ(c.collections, (QList<QStringList>{{"New"}}));
}

TEST_F(Manager, NamesAreCheckedAtEveryEntry)
{
    make();
    manager->addCollection(coll({"Trips"}));
    FakeSource::pump();
    const int before = R::virtualPaths(VirtualPath::CollectionScheme, QString()).size();
    for (const QString& bad : {QStringLiteral("a|b"), QStringLiteral("  ")}) {
        manager->addCollection(coll({bad}));
        manager->moveCollection(coll({"Trips"}), coll({bad}));
        manager->copyCollection(coll({"Trips"}), coll({bad}));
    }
    VirtualPath out;
    EXPECT_FALSE(manager->createKeywordCollection(kw({"a|b"}), &out));
    FakeSource::pump();
    EXPECT_EQ(R::virtualPaths(VirtualPath::CollectionScheme, QString()).size(), before);
    EXPECT_TRUE(source->requests.isEmpty());
}

TEST_F(Manager, AddingToImages)
{
    const QModelIndexList images = addImages({{coll({"A"})}, {coll({"A"}), coll({"B"})}});
    make();
    EXPECT_FALSE(manager->addCollectionToImages(coll({"A"}), images));
    EXPECT_TRUE(tracked.isEmpty());
    EXPECT_EQ(grid->batchCount(), 0);

    EXPECT_TRUE(manager->addCollectionToImages(coll({"B"}), images));
    EXPECT_EQ(tracked, QStringList{"Images Added"});
    EXPECT_EQ(grid->batchCount(), 1); // one grid step for the whole batch
    EXPECT_TRUE(held(images[0]).contains(coll({"B"})));
    EXPECT_FALSE(manager->addCollectionsToImages({}, images));
}

TEST_F(Manager, RemovingFromImages)
{
    const VirtualPath trips = coll({"Trips"});
    const VirtualPathList all{trips, coll({"Trips", "Paris"}), coll({"Tripsy"}), coll({"Other"})};
    struct Case
    {
        VirtualPath collection;
        bool recursive;
        bool confirmed;
        VirtualPathList left;
    };
    const Case cases[] = {
        {trips, true, true, {coll({"Tripsy"}), coll({"Other"})}},
        {trips, false, true, {coll({"Trips", "Paris"}), coll({"Tripsy"}), coll({"Other"})}},
        {trips, true, false, all},
        // The empty path's text form starts every collection's: it must match none.
        {coll({}), true, true, all},
    };
    make();
    for (const Case& c : cases) {
        grid->clear();
        tracked.clear();
        const QModelIndexList images = addImages({all});
        confirm = c.confirmed;
        manager->removeCollectionFromImages(c.collection, images, c.recursive);
        EXPECT_EQ(held(images[0]), collectionPaths(c.left)) << c.recursive << c.confirmed;
        EXPECT_EQ(tracked.size(), c.left.size() < all.size() ? 1 : 0);
    }
}

TEST_F(Manager, ActionAndToggleFollowTheSelection)
{
    const QModelIndexList images = addImages({{}, {coll({"Quick Collection"})}});
    make();
    QAction* action = manager->addToQuickCollectionAction();
    EXPECT_FALSE(action->isEnabled());
    EXPECT_EQ(action->shortcut(), QKeySequence(Qt::Key_L));
    grid->selectionModel()->select(images[0], QItemSelectionModel::Select);
    grid->selectionModel()->select(images[1], QItemSelectionModel::Select);
    EXPECT_TRUE(action->isEnabled());

    QSignalSpy notices(manager.get(), &CollectionManager::notificationRequested);
    action->trigger();
    EXPECT_TRUE(held(images[0]).contains(manager->quickCollection()));
    action->trigger();
    EXPECT_TRUE(held(images[0]).isEmpty());
    EXPECT_TRUE(held(images[1]).isEmpty());
    ASSERT_EQ(notices.size(), 2);
    EXPECT_EQ(notices[0][0].toString(), QStringLiteral("Added to Quick Collection"));
    EXPECT_EQ(notices[1][0].toString(), QStringLiteral("Removed from Quick Collection"));
    EXPECT_EQ(tracked, (QStringList{"Images Added", "Images Removed"}));

    grid->selectionModel()->clearSelection();
    EXPECT_FALSE(action->isEnabled());
}

TEST_F(Manager, QuickCollectionFollowsDeletesAndMoves)
{
    make();
    const VirtualPath mine = coll({"Mine"});
    manager->addCollection(mine);
    QSignalSpy changed(manager.get(), &CollectionManager::quickCollectionChanged);
    manager->setQuickCollection(mine);
    manager->setQuickCollection(mine);
    manager->setQuickCollection(kw({"Mine"}));
    EXPECT_EQ(changed.size(), 1);

    manager->moveCollection(mine, coll({"Ours"}));
    source->finishAll();
    EXPECT_EQ(manager->quickCollection(), coll({"Ours"}));
    manager->deleteCollection(coll({"Ours"}));
    source->finishAll();
    EXPECT_EQ(manager->quickCollection(), manager->defaultQuickCollection());
    EXPECT_EQ(changed.size(), 3);

    // The default one stays whatever happens to it.
    manager->addCollection(manager->defaultQuickCollection());
    manager->deleteCollection(manager->defaultQuickCollection());
    source->finishAll();
    EXPECT_EQ(changed.size(), 3);

    manager->setQuickCollection(coll({"Kept"}));
    make();
    EXPECT_EQ(manager->quickCollection(), coll({"Kept"}));
}

TEST_F(Manager, MovingAPlainCollectionRepointsSmartOnesBelow)
{
    make();
    manager->addCollection(coll({"Trips"}));
    const VirtualPath best = smart({"Trips", "Best"});
    manager->addCollection(best);
    FakeSource::pump();
    QSignalSpy moved(manager.get(), &CollectionManager::collectionMoved);
    manager->moveCollection(coll({"Trips"}), coll({"Travel"}));
    source->finishAll();
    const VirtualPath travelBest(VirtualPath::CollectionScheme, QStringList{"Travel", "Best"}, best.data());
    EXPECT_EQ(manager->smartCollections(), VirtualPathSet{travelBest});
    ASSERT_EQ(moved.size(), 1); // the plain collection's move only
    EXPECT_EQ(moved[0][1].value<VirtualPath>(), coll({"Travel"}));
}

TEST_F(Manager, KeywordCollectionsAndKeywordMoves)
{
    make();
    QSignalSpy added(manager.get(), &CollectionManager::collectionAdded);
    VirtualPath first;
    ASSERT_TRUE(manager->createKeywordCollection(kw({"People", "Family"}), &first));
    EXPECT_EQ(first.fragments(), (QStringList{"Keyword Collections", "People > Family"}));
    const MediaItemsQuery query = MediaItemsQuery::fromVirtualPath(first);
    EXPECT_EQ(query.name(), QStringLiteral("People > Family"));
    EXPECT_EQ(queryKeywords(first), VirtualPathList{kw({"People", "Family"})});
    VirtualPath second;
    ASSERT_TRUE(manager->createKeywordCollection(kw({"People", "Family"}), &second));
    EXPECT_EQ(second, first);
    EXPECT_EQ(added.size(), 1);

    manager->onKeywordMoved(kw({"People"}), kw({"Persons"}));
    ASSERT_EQ(manager->smartCollections().size(), 1);
    const VirtualPath rewritten = *manager->smartCollections().begin();
    EXPECT_EQ(rewritten.fragments(), first.fragments());
    EXPECT_EQ(queryKeywords(rewritten), VirtualPathList{kw({"Persons", "Family"})});
}

TEST_F(Manager, CompletionListFollowsTheCollections)
{
    make();
    manager->addCollection(coll({"Trips", "A>B"}));
    R::addVirtualPath(manager->lastCopyFromCardCollection());
    FakeSource::pump();
    SortedListItemModel* names = manager->completionModel();
    EXPECT_GE(names->indexOfItem(QStringLiteral("Trips > A&#x3eB")), 0);
    EXPECT_EQ(names->indexOfItem(QStringLiteral("Last Copy From Card")), -1);
    manager->deleteCollection(coll({"Trips", "A>B"}));
    source->finishAll();
    EXPECT_EQ(names->indexOfItem(QStringLiteral("Trips > A&#x3eB")), -1);
}

// ---- undo -------------------------------------------------------------------------------

struct ManagerUndo : Manager
{
    void makeWithUndo()
    {
        make();
        undoer.registerUndoable(manager.get());
        QObject::connect(manager.get(), &CollectionManager::undoableChanged, &undoer, &Undoer::push);
    }
    Undoer undoer;
};

TEST_F(ManagerUndo, CreateUndoRedo)
{
    makeWithUndo();
    manager->addCollection(coll({"Trips"}));
    FakeSource::pump();
    ASSERT_TRUE(undoer.canUndo());
    undoer.undo();
    source->finishAll();
    EXPECT_FALSE(R::contains(coll({"Trips"})));
    undoer.redo();
    FakeSource::pump();
    EXPECT_TRUE(R::contains(coll({"Trips"}), defaultPreset));
    EXPECT_FALSE(undoer.canRedo());
}

TEST_F(ManagerUndo, RenameIsUndoneByOneMove)
{
    makeWithUndo();
    manager->addCollection(coll({"Trips"}));
    manager->moveCollection(coll({"Trips"}), coll({"Travel"}));
    source->finishAll();
    source->requests.clear();
    undoer.undo();
    source->finishAll();
    EXPECT_EQ(source->kinds(), QList<int>{3});
    EXPECT_EQ(source->requests[0].paths, (VirtualPathList{coll({"Travel"}), coll({"Trips"})}));
    EXPECT_TRUE(R::contains(coll({"Trips"})));
    EXPECT_FALSE(R::contains(coll({"Travel"})));
}

TEST_F(ManagerUndo, UndoDeleteOfTheQuickCollectionGivesBackCollectionImagesAndQuickCollection)
{
    const QModelIndexList images = addImages({{}, {}, {}});
    makeWithUndo();
    const VirtualPath mine = coll({"Mine"});
    manager->addCollection(mine);
    manager->setQuickCollection(mine);
    FakeSource::pump();
    manager->addCollectionToImages(mine, images);

    VirtualPathEditIds lost;
    for (const QModelIndex& i : images)
        lost[mine].insert(i.data(CollectionsGridModel::EditIdRole).toUuid());
    manager->deleteCollection(mine);
    source->finishAll(lost);
    ASSERT_EQ(manager->quickCollection(), manager->defaultQuickCollection());
    source->requests.clear();

    undoer.undo();
    source->finishAll();
    EXPECT_EQ(manager->quickCollection(), mine);
    EXPECT_TRUE(R::contains(mine, defaultPreset));
    ASSERT_EQ(source->kinds(), QList<int>{5});
    EXPECT_EQ(source->requests[0].edits, lost);
}

TEST_F(ManagerUndo, SmartCreationUndoneAndWritten)
{
    makeWithUndo();
    const VirtualPath red = smart({"Red"});
    manager->addCollection(red);
    manager->flush();
    QSignalSpy removed(manager.get(), &CollectionManager::collectionRemoved);
    undoer.undo();
    EXPECT_TRUE(manager->smartCollections().isEmpty());
    ASSERT_EQ(removed.size(), 1);
    manager->flush();
    CollectionsFile::Contents c;
    ASSERT_TRUE(CollectionsFile::decode(fileBytes(), &c));
    EXPECT_TRUE(c.smartCollections.isEmpty());
}

TEST_F(ManagerUndo, UndoTouchesOnlyWhatTheStepChanged)
{
    makeWithUndo();
    // A step that registered two paths is taken back by deleting, never moving.
    manager->addCollection(coll({"X", "Y"}));
    FakeSource::pump();
    // Registered since by other means, and a keyword move rewriting a smart collection.
    const VirtualPath people = keywordQuery({"People"}, kw({"People"}));
    manager->addCollection(people);
    R::addVirtualPath(manager->lastCopyFromCardCollection());
    manager->onKeywordMoved(kw({"People"}), kw({"Persons"}));
    FakeSource::pump();
    const VirtualPathSet rewritten = manager->smartCollections();
    source->requests.clear();

    manager->addCollection(coll({"Z"}));
    FakeSource::pump();
    undoer.undo(); // Z
    source->finishAll();
    EXPECT_TRUE(R::contains(manager->lastCopyFromCardCollection()));
    EXPECT_EQ(manager->smartCollections(), rewritten);
    EXPECT_FALSE(R::contains(coll({"Z"})));

    undoer.undo(); // the smart collection, whatever its query now
    EXPECT_TRUE(manager->smartCollections().isEmpty());
    undoer.undo(); // X > Y
    source->finishAll();
    EXPECT_FALSE(source->kinds().contains(3));
    EXPECT_FALSE(R::contains(coll({"X"})));
    EXPECT_TRUE(R::contains(manager->lastCopyFromCardCollection()));
}

TEST_F(ManagerUndo, SmartMoveIsTwoSteps)
{
    makeWithUndo();
    const VirtualPath red = smart({"Red"});
    manager->addCollection(red);
    manager->moveCollection(red, coll({"Crimson"}));
    const VirtualPath crimson(VirtualPath::CollectionScheme, QStringList{"Crimson"}, red.data());
    EXPECT_EQ(manager->smartCollections(), VirtualPathSet{crimson});
    undoer.undo();
    EXPECT_EQ(manager->smartCollections(), (VirtualPathSet{red, crimson}));
    undoer.undo();
    EXPECT_EQ(manager->smartCollections(), VirtualPathSet{red});
}
