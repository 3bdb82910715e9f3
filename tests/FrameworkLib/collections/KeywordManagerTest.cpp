#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>

#include "CollectionTestSupport.h"
#include "FrameworkLib/collections/Analytics.h"
#include "FrameworkLib/collections/KeywordManager.h"
#include "FrameworkLib/collections/KeywordSetModel.h"
#include "FrameworkLib/collections/KeywordSetsFile.h"
#include "FrameworkLib/collections/Undoer.h"
#include "FrameworkLib/virtualpaths/SortedListItemModel.h"

using namespace collectiontest;
using R = VirtualPathsPoolPrivate;

inline void PrintTo(const QStringList& list, std::ostream* os)
{
    *os << list.join(" | ").toStdString();
}

inline void PrintTo(const QByteArray& bytes, std::ostream* os)
{
    *os << bytes.toStdString();
}

namespace {

const QString defaultSet = QStringLiteral("Default");

VirtualPathSet kws(const VirtualPathList& list)
{
    return VirtualPathSet(list.begin(), list.end());
}

KeywordPaths keywordPaths(const VirtualPathList& list)
{
    KeywordPaths out;
    for (const VirtualPath& p : list)
        out.insert(p);
    return out;
}

QStringList texts(const VirtualPathList& list)
{
    QStringList out;
    for (const VirtualPath& p : list)
        out << p.displayString();
    return out;
}

// A clean registry, a fake catalogue, settings and a data folder of its own, a grid of
// images, and the window's undo stack.
class KeywordManagerTest : public ::testing::Test
{
protected:
    KeywordManagerTest()
    {
        R::resetForTesting();
        previousSettings_ = SharedSettings::filePath();
        SharedSettings::setFilePath(dir.filePath(QStringLiteral("settings.ini")));
    }
    ~KeywordManagerTest() override
    {
        drop();
        FakeSource::pump();
        for (auto& r : source->requests)
            delete r.ticket;
        grid.reset();
        R::resetForTesting();
        SharedSettings::setFilePath(previousSettings_);
    }

    // The undo stack keeps plain pointers: a manager leaves it before it goes.
    void drop()
    {
        if (manager)
            undoer.unregisterUndoable(manager.get());
        manager.reset();
    }

    KeywordManager* make()
    {
        drop();
        FakeSource::pump();
        manager.reset(new KeywordManager(dir.path(), grid.get()));
        manager->setParent(nullptr); // the test owns it
        undoer.registerUndoable(manager.get());
        QObject::connect(manager.get(), &KeywordManager::undoableChanged, &undoer, &Undoer::push);
        FakeSource::pump();
        return manager.get();
    }

    QModelIndexList addImages(const QList<VirtualPathList>& held)
    {
        QModelIndexList out;
        for (const VirtualPathList& paths : held) {
            auto* item = new QStandardItem;
            item->setData(QVariant::fromValue(keywordPaths(paths)), CollectionsGridModel::KeywordsRole);
            grid->appendRow(item);
            out << item->index();
        }
        return out;
    }

    KeywordPaths held(const QModelIndex& index) const
    {
        return index.data(CollectionsGridModel::KeywordsRole).value<KeywordPaths>();
    }

    void writeFile(const QByteArray& bytes)
    {
        QFile f(dir.filePath(QStringLiteral("KeywordManager.json")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    QByteArray fileBytes() const
    {
        QFile f(dir.filePath(QStringLiteral("KeywordManager.json")));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    void setStoredRecents(const QStringList& recents)
    {
        SharedSettings settings;
        settings.setValue(QStringLiteral("KeywordManager/recents"), recents);
    }

    QTemporaryDir dir;
    std::shared_ptr<FakeSource> source = std::make_shared<FakeSource>();
    Service<VirtualPathRequestSource>::ScopedOverride installed{source};
    std::unique_ptr<CollectionsGridModel> grid = std::make_unique<CollectionsGridModel>();
    Undoer undoer;
    std::unique_ptr<KeywordManager> manager;

private:
    QString previousSettings_;
};

TEST_F(KeywordManagerTest, FirstDefaultAdditionCreatesTheSetAndTheFile)
{
    make();
    EXPECT_TRUE(manager->keywordSetNames().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(manager->filePath()));
    manager->addNewKeywordsToDefaultSet(kws({kw({"Animals", "Dog"})}));
    FakeSource::pump();
    EXPECT_EQ(manager->keywordSetNames(), QSet<QString>({defaultSet}));
    EXPECT_TRUE(manager->isSavePending());
    manager->flush();
    EXPECT_EQ(fileBytes(), QByteArray(R"({"sets":[{"keywords":[["Animals"],["Animals","Dog"]],"name":"Default"}]})"));
    EXPECT_TRUE(QFileInfo::exists(manager->filePath() + ".bak") == false);
}

TEST_F(KeywordManagerTest, LoadingSkipsBadEntriesAndStartUpDoesNotRewrite)
{
    writeFile(R"({"sets":[{"name":"Animals","keywords":[["Animals","","Dog"],"Cat"]},)"
              R"({"name":"Animals","keywords":[["Other"]]},{"name":"Places","keywords":[["Paris"]]}]})");
    make();
    EXPECT_EQ(manager->keywordSetNames(), QSet<QString>({"Animals", "Places"}));
    EXPECT_EQ(R::virtualPaths(VirtualPath::KeywordScheme, "Animals"),
              VirtualPathList({kw({"Animals"}), kw({"Animals", "Dog"})}));
    EXPECT_FALSE(R::contains(kw({"Other"})));
    // The tree shows what loaded.
    KeywordSetModel* tree = manager->keywordSetSourceModel();
    EXPECT_NE(tree->findNode(tree->keywordSetNode("Animals"), kw({"Animals", "Dog"})), nullptr);

    // The next change writes the set once.
    manager->addKeywordsToSet(kws({kw({"Rome"})}), "Places");
    FakeSource::pump();
    manager->flush();
    EXPECT_EQ(fileBytes().count("\"Animals\",\"Dog\""), 1);
    EXPECT_FALSE(fileBytes().contains("Other"));

    // A start-up over that file leaves it alone, timer or not.
    drop();
    const QByteArray before = fileBytes();
    const QDateTime old = QDateTime::currentDateTimeUtc().addDays(-1);
    {
        QFile f(dir.filePath("KeywordManager.json"));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(old, QFileDevice::FileModificationTime));
    }
    R::resetForTesting();
    make();
    manager->flush();
    drop();
    EXPECT_EQ(QFileInfo(dir.filePath("KeywordManager.json")).lastModified().toUTC(), old);
    EXPECT_EQ(fileBytes(), before);
}

TEST_F(KeywordManagerTest, UnusableFileIsSetAsideAndSetsStartEmpty)
{
    writeFile("{not json");
    make();
    EXPECT_TRUE(manager->keywordSetNames().isEmpty());
    EXPECT_FALSE(manager->isSaveBlocked());
    const QStringList aside = QDir(dir.path()).entryList({"KeywordManager.json.corrupt-*"});
    ASSERT_EQ(aside.size(), 1);
    QFile kept(dir.filePath(aside.first()));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("{not json"));
}

TEST_F(KeywordManagerTest, RecentsOrderReplaceTrimAndFollowMoves)
{
    const QModelIndexList images = addImages({{}});
    make();
    manager->addKeywordsToImages(kws({kw({"b"}), kw({"A"}), kw({"c"})}), images);
    EXPECT_EQ(texts(manager->recents()), QStringList({"A", "b", "c"}));

    manager->addKeywordToImages(kw({"Animals", "Dog"}), images);
    manager->addKeywordToImages(kw({"animals", "dog"}), {});
    EXPECT_EQ(texts(manager->recents()), QStringList({"animals > dog", "A", "b", "c"}));

    for (int i = 0; i < 7; ++i)
        manager->addKeywordToImages(kw({QString("k%1").arg(i)}), {});
    EXPECT_EQ(manager->recents().size(), 10);
    manager->addKeywordToImages(kw({"eleventh"}), {});
    EXPECT_EQ(manager->recents().size(), 10);
    EXPECT_EQ(manager->recents().first(), kw({"eleventh"}));
    EXPECT_FALSE(texts(manager->recents()).contains("c"));

    // Twelve stored load whole; the next tagging trims to ten. (A manager going away stores
    // its own recents.)
    drop();
    QStringList twelve;
    for (int i = 0; i < 12; ++i)
        twelve << QString("r%1").arg(i);
    twelve << "R0"; // the same keyword in another case loads once
    setStoredRecents(twelve);
    make();
    EXPECT_EQ(manager->recents().size(), 12);
    KeywordSetModel* tree = manager->keywordSetSourceModel();
    EXPECT_EQ(tree->rowCount(tree->recentsIndex()), 12);
    manager->addKeywordToImages(kw({"r0"}), {});
    EXPECT_EQ(manager->recents().size(), 10);

    // A move carries recents below it; one that becomes a duplicate goes.
    drop();
    setStoredRecents({"Animals > Dog", "Fauna > dog", "Animals"});
    make();
    R::addVirtualPath(kw({"Animals", "Dog"}));
    FakeSource::pump();
    manager->moveKeyword(kw({"Animals"}), kw({"Fauna"}));
    source->finishAll();
    EXPECT_EQ(texts(manager->recents()), QStringList({"Fauna > Dog", "Fauna"}));
    // Not registered: only the recents follow, and nothing goes to the catalogue.
    const int requests = source->requests.size();
    manager->addKeywordToImages(kw({"Loose"}), {});
    manager->moveKeyword(kw({"Loose"}), kw({"Tight"}));
    EXPECT_EQ(source->requests.size(), requests);
    EXPECT_EQ(texts(manager->recents()), QStringList({"Tight", "Fauna > Dog", "Fauna"}));
    // A name with a bar or an empty level is refused; a typed ";" is refused before it
    // becomes a path.
    manager->moveKeyword(kw({"Fauna"}), kw({"a|b"}));
    manager->moveKeyword(kw({"Fauna"}), kw({"x", " "}));
    EXPECT_EQ(source->requests.size(), requests);
    VirtualPath typed;
    EXPECT_FALSE(KeywordSetsFile::typedKeyword({"x;y"}, &typed));
    EXPECT_FALSE(KeywordSetsFile::typedKeyword({"x", ""}, &typed));
    ASSERT_TRUE(KeywordSetsFile::typedKeyword({"Fauna", "Cat"}, &typed));
    EXPECT_EQ(typed, kw({"Fauna", "Cat"}));
}

TEST_F(KeywordManagerTest, TaggingWritesOneBatchOnlyForImagesThatChange)
{
    const QModelIndexList images = addImages({{kw({"Dog"})}, {kw({"Dog"}), kw({"Cat"})}, {}});
    make();
    QSignalSpy events(Analytics::instance(), &Analytics::eventTracked);

    manager->addKeywordToImages(kw({"Dog"}), images.mid(0, 2));
    EXPECT_EQ(grid->batchCount(), 0);
    EXPECT_EQ(events.count(), 0);
    EXPECT_EQ(texts(manager->recents()), QStringList({"Dog"}));

    manager->addKeywordsToImages(kws({kw({"Dog"}), kw({"Bird"})}), images);
    EXPECT_EQ(grid->batchCount(), 1);
    ASSERT_EQ(events.count(), 1);
    EXPECT_EQ(events.first().at(1).toString(), QStringLiteral("Images Added"));
    for (const QModelIndex& i : images)
        EXPECT_TRUE(held(i).contains(kw({"Bird"})) && held(i).contains(kw({"Dog"})));

    manager->addKeywordsToImages({}, images);
    manager->removeKeywordsFromImages(kws({kw({"Dog"})}), {});
    manager->addKeywordSetToSelectedImages("No such set");
    EXPECT_EQ(grid->batchCount(), 1);

    // Exact members only: a parent or another case stays.
    manager->removeKeywordsFromImages(kws({kw({"dog"}), kw({"Cat"})}), images);
    EXPECT_EQ(grid->batchCount(), 2);
    EXPECT_FALSE(held(images[1]).contains(kw({"Cat"})));
    EXPECT_TRUE(held(images[1]).contains(kw({"Dog"})));

    // A set's keywords go on the selected images.
    manager->addKeywordsToSet(kws({kw({"Sky"})}), "Weather");
    grid->selectionModel()->select(images[2], QItemSelectionModel::Select);
    manager->addKeywordSetToSelectedImages("Weather");
    EXPECT_TRUE(held(images[2]).contains(kw({"Sky"})));

    // A typed level with a bar is not put on images.
    manager->addKeywordToImages(kw({"a|b"}), images);
    EXPECT_EQ(grid->batchCount(), 3);
}

TEST_F(KeywordManagerTest, DeleteAndUndoRegistersAgainAndRefilesTheImages)
{
    writeFile(R"({"sets":[{"name":"Animals","keywords":[["Animals","Dog"]]}]})");
    make();
    const QUuid edit = QUuid::createUuid();
    manager->deleteKeyword(kw({"Animals", "Dog"}));
    source->finishAll({{kw({"Animals", "Dog"}), {edit}}});
    EXPECT_FALSE(R::contains(kw({"Animals", "Dog"})));
    ASSERT_TRUE(undoer.canUndo());

    undoer.undo();
    FakeSource::pump();
    EXPECT_TRUE(R::contains(kw({"Animals", "Dog"})));
    EXPECT_EQ(R::virtualPaths(VirtualPath::KeywordScheme, "Animals"),
              VirtualPathList({kw({"Animals"}), kw({"Animals", "Dog"})}));
    ASSERT_EQ(source->kinds().last(), 5);
    EXPECT_EQ(source->requests.last().edits.value(kw({"Animals", "Dog"})), QSet<QUuid>({edit}));

    undoer.redo();
    EXPECT_EQ(source->kinds().last(), 2);
    source->finishAll();
    EXPECT_FALSE(R::contains(kw({"Animals", "Dog"})));

    // A request of its own leaves no undo step.
    Undoer fresh;
    QObject::disconnect(manager.get(), &KeywordManager::undoableChanged, &undoer, &Undoer::push);
    QObject::connect(manager.get(), &KeywordManager::undoableChanged, &fresh, &Undoer::push);
    EXPECT_FALSE(manager->requestKeywordDelete(kw({"Animals"})).isNull());
    source->finishAll();
    EXPECT_FALSE(fresh.canUndo());
}

TEST_F(KeywordManagerTest, UndoingATaggingStepKeepsKeywordsThatWereThere)
{
    R::addVirtualPath(kw({"Dog"}));
    const QModelIndexList images = addImages({{kw({"Dog"})}, {kw({"Dog"})}, {kw({"Dog"})}, {}});
    make();
    // The panel's tagging: new names go into Default, then onto the images.
    const VirtualPathSet tagged = kws({kw({"Dog"}), kw({"Cat", "Kitten"})});
    manager->addNewKeywordsToDefaultSet(tagged);
    manager->addKeywordsToImages(tagged, images);
    FakeSource::pump();
    ASSERT_TRUE(undoer.canUndo());

    undoer.undo();
    FakeSource::pump();
    // Only the keyword the step brought in is deleted; Dog stays in the catalogue and on
    // its three images, and leaves Default through the sets copy.
    QStringList deleted;
    for (const auto& r : source->requests) {
        if (r.kind == 2)
            deleted << r.paths.first().toString();
    }
    EXPECT_EQ(deleted, QStringList({kw({"Cat"}).toString()}));
    source->finishAll();
    EXPECT_TRUE(R::contains(kw({"Dog"})));
    EXPECT_FALSE(R::contains(kw({"Cat"})));
    EXPECT_TRUE(R::virtualPaths(VirtualPath::KeywordScheme, defaultSet).isEmpty());
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(held(images[i]).contains(kw({"Dog"})));

    undoer.redo();
    FakeSource::pump();
    EXPECT_TRUE(R::contains(kw({"Cat", "Kitten"})));
    EXPECT_TRUE(R::virtualPaths(VirtualPath::KeywordScheme, defaultSet).contains(kw({"Dog"})));
}

TEST_F(KeywordManagerTest, SetOperationsRecordAndRenameOntoExistingDoesNothing)
{
    make();
    QSignalSpy changed(manager.get(), &KeywordManager::undoableChanged);
    manager->createKeywordSet("A");
    manager->createKeywordSet("A");
    manager->createKeywordSet("B");
    EXPECT_EQ(changed.count(), 2);
    manager->renameKeywordSet("A", "B");
    manager->renameKeywordSet("Missing", "C");
    EXPECT_EQ(changed.count(), 2);
    FakeSource::pump();
    EXPECT_EQ(manager->keywordSetNames(), QSet<QString>({"A", "B"}));

    manager->renameKeywordSet("A", "C");
    FakeSource::pump();
    EXPECT_EQ(manager->keywordSetNames(), QSet<QString>({"B", "C"}));
    manager->deleteKeywordSet("C");
    EXPECT_EQ(changed.count(), 4);
    FakeSource::pump();
    undoer.undo();
    FakeSource::pump();
    EXPECT_EQ(manager->keywordSetNames(), QSet<QString>({"B", "C"}));
}

TEST_F(KeywordManagerTest, AutocompleteBatchesAdditionsAndDropsShortLivedOnes)
{
    R::addVirtualPath(kw({"Animals", "Dog"}));
    make();
    SortedListItemModel* list = manager->autocompleteModel();
    const auto items = [list]() {
        QStringList out;
        for (int i = 0; i < list->rowCount(); ++i)
            out << list->itemAt(i);
        return out;
    };
    EXPECT_EQ(items(), QStringList({"Animals", "Animals > Dog"}));

    // Created and deleted before the batch: never shown.
    R::addVirtualPath(kw({"Temp"}));
    FakeSource::pump();
    manager->deleteKeyword(kw({"Temp"}));
    source->finishAll();
    // Moved while pending: only the new name waits; a committed one goes at once.
    R::addVirtualPath(kw({"Zoo"}));
    FakeSource::pump();
    manager->moveKeyword(kw({"Zoo"}), kw({"Park"}));
    manager->moveKeyword(kw({"Animals"}), kw({"Fauna"}));
    source->finishAll();
    EXPECT_FALSE(items().contains("Animals"));
    EXPECT_FALSE(items().contains("Park"));
    // The batch timer's turn.
    QMetaObject::invokeMethod(manager.get(), "queueAutocompleteCommit");
    EXPECT_EQ(items(), QStringList({"Fauna", "Fauna > Dog", "Park"}));

    // Levels are joined as they are.
    EXPECT_EQ(KeywordManager::autocompleteText(kw({"a", "b"})), KeywordManager::autocompleteText(kw({"a > b"})));
}

TEST_F(KeywordManagerTest, ExportAndImportSets)
{
    writeFile(R"({"sets":[{"name":"Animals","keywords":[["Animals","Dog"],["Animals","Cat"]]}]})");
    make();
    EXPECT_EQ(manager->exportKeywordSet("Animals", true), QByteArray("Animals\n\tCat\n\tDog\n"));
    EXPECT_EQ(manager->exportKeywordSet("Nope", false), QByteArray(R"({"keywords":[],"name":"Nope"})"));
    EXPECT_EQ(manager->exportKeywordSet(QString(), true), QByteArray());

    EXPECT_EQ(manager->importKeywordSet(R"({"keywords":[["x"]]})"), QString());
    EXPECT_EQ(manager->importKeywordSet(R"({"name":"New","keywords":[["Sea","Fish"],["p|q"]]})"), "New");
    EXPECT_EQ(R::virtualPaths(VirtualPath::KeywordScheme, "New"), VirtualPathList({kw({"Sea"}), kw({"Sea", "Fish"})}));
    EXPECT_FALSE(R::contains(kw({"p|q"})));

    EXPECT_TRUE(manager->importKeywordSetText("Text", {"Places", "", "\tParis", "a|b"}));
    EXPECT_EQ(R::virtualPaths(VirtualPath::KeywordScheme, "Text"),
              VirtualPathList({kw({"Places"}), kw({"Places", "Paris"})}));
    EXPECT_FALSE(R::contains(kw({"Places", ""})));
    EXPECT_FALSE(manager->importKeywordSetText(QString(), {"x"}));
    FakeSource::pump();
    EXPECT_EQ(manager->keywordSetNames(), QSet<QString>({"Animals", "New", "Text"}));
}

} // namespace
