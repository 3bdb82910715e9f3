#include <gtest/gtest.h>

#include <memory>

#include <QActionGroup>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include "FrameworkLib/core/Service.h"
#include "FrameworkLib/folders/FolderItemsModel.h"
#include "FrameworkLib/folders/FolderMonitor.h"
#include "FrameworkLib/folders/FolderScannerThread.h"
#include "FrameworkLib/folders/FolderWritability.h"
#include "FrameworkLib/folders/VolumeInfo.h"
#include "FrameworkLib/util/StringUtils.h"

namespace {

using Options = Service<FolderModelLaunchOptions>;

std::shared_ptr<FolderModelLaunchOptions> options(int bits)
{
    auto o = std::make_shared<FolderModelLaunchOptions>();
    o->bits = bits;
    return o;
}

// A model without a scanner thread, one volume at "/", and the folder check answering
// from a set of read-only paths so that no test depends on the machine's folders.
class FolderItemsModelTest : public ::testing::Test
{
protected:
    FolderItemsModelTest()
    {
        setFolderWritabilityCheck([this](const QString& p) { return !readOnly.contains(p); });
        model = std::make_unique<FolderItemsModel>();
        location = model->insertLocation(0, &volume);
        model->init(nullptr, &monitor);
    }
    ~FolderItemsModelTest() override { setFolderWritabilityCheck({}); }

    QModelIndex rootFolder(const QString& path) { return model->addFolderNode(location, path); }
    QString pathOf(const QModelIndex& i) const { return i.data(FolderItemsModel::PathRole).toString(); }

    Options::ScopedOverride noScanner{options(FolderModelLaunchOptions::NoFolderScanner)};
    QSet<QString> readOnly;
    VolumeInfo volume{QStringLiteral("/")};
    FolderMonitor monitor;
    std::unique_ptr<FolderItemsModel> model;
    QModelIndex location;
};

TEST_F(FolderItemsModelTest, FlagsAndHeader)
{
    readOnly << QStringLiteral("/ro");
    const QModelIndex ro = rootFolder(QStringLiteral("/ro"));
    const QModelIndex rw = rootFolder(QStringLiteral("/rw"));
    EXPECT_EQ(model->flags(ro), Qt::NoItemFlags);
    EXPECT_EQ(model->flags(rw), Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsEnabled);
    EXPECT_EQ(model->flags(location), Qt::ItemIsEnabled);
    EXPECT_FALSE(rw.data(FolderItemsModel::WritableRole).toBool() == false);

    const QModelIndex header = model->firstCollectionIndex();
    ASSERT_TRUE(header.isValid());
    EXPECT_EQ(header.row(), model->rowCount() - 1);
    EXPECT_EQ(model->flags(header), Qt::ItemIsEnabled);
    EXPECT_EQ(header.data(Qt::ToolTipRole).toString(), QString());
    EXPECT_EQ(header.data(FolderItemsModel::KindRole).toInt(), FolderTreeNode::Collection);

    // An unready volume disables its folders.
    volume.setReady(false);
    EXPECT_EQ(model->flags(rw), Qt::NoItemFlags);
}

TEST_F(FolderItemsModelTest, LookupsByPath)
{
    const QModelIndex photos = rootFolder(QStringLiteral("/ph"));
    model->onFolderScanned(QStringLiteral("/ph"), {QStringLiteral("Raw"), QStringLiteral("raw")});
    // Case twins are two folders.
    ASSERT_EQ(model->rowCount(photos), 2);
    model->onFolderScanned(QStringLiteral("/ph/raw"), {QStringLiteral("x")});

    struct Case
    {
        const char* path;
        const char* found;
    };
    const Case cases[] = {
        {"/ph/raw/x", "/ph/raw/x"},
        {"/ph/Raw/x", "/ph/Raw"}, // below an unscanned folder: the deepest one that exists
        {"/ph/raw/x/deeper/still", "/ph/raw/x"},
        {"/ph", "/ph"},
        {"/elsewhere", "/"}, // no root folder: the location
        {"coll:||ph|raw|", "coll:||"}, // never a folder, even when the levels would match one
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(pathOf(model->indexForPath(QString::fromUtf8(c.path))), QString::fromUtf8(c.found));
    }
    EXPECT_EQ(model->indexForPath(QStringLiteral("/ph/raw"), 0).column(), 0);

    EXPECT_EQ(model->nodesForPath(QStringLiteral("/ph/Raw/x")).size(), 0);
    ASSERT_EQ(model->nodesForPath(QStringLiteral("/ph/raw/x")).size(), 1);
    EXPECT_EQ(model->nodeForPath(QStringLiteral("/ph/Raw/x")), nullptr);
    FolderTreeNode* made = model->nodeForPath(QStringLiteral("/ph/Raw/y/z"), true);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->path(), QStringLiteral("/ph/Raw/y/z"));
    EXPECT_EQ(model->nodeForPath(QStringLiteral("/none")), model->nodeFromIndex(QModelIndex()));

    rootFolder(QStringLiteral("/ph/Raw"));
    EXPECT_EQ(model->rootFolderForPath(QStringLiteral("/ph/raw/x"))->path(), QStringLiteral("/ph"));
    EXPECT_EQ(model->rootFolderForPath(QStringLiteral("/ph/Raw/x"))->path(), QStringLiteral("/ph/Raw"));
    EXPECT_EQ(pathOf(model->findRootFolderIndex(QStringLiteral("/ph/Raw/"), FolderItemsModel::MatchEqual)),
              QStringLiteral("/ph/Raw"));
    EXPECT_FALSE(model->findRootFolderIndex(QStringLiteral("/ph/raw/"), FolderItemsModel::MatchEqual).isValid());
    EXPECT_EQ(pathOf(model->findRootFolderIndex(QStringLiteral("/ph/"), FolderItemsModel::MatchBeneath)),
              QStringLiteral("/ph/Raw"));
    EXPECT_EQ(model->filterPathsUnderRootFolders({"/ph/a", "/other", "/ph"}), (QSet<QString>{"/ph/a", "/ph"}));
    EXPECT_TRUE(model->isLocationPath(QStringLiteral("/")));
    EXPECT_EQ(model->indexOfLocation(QStringLiteral("/")), location);
}

TEST_F(FolderItemsModelTest, NestedRootFolders)
{
    rootFolder(QStringLiteral("/a"));
    rootFolder(QStringLiteral("/a/b"));
    model->onFolderScanned(QStringLiteral("/a"), {QStringLiteral("b")});
    EXPECT_EQ(model->rootFolderForPath(QStringLiteral("/a/b/c"))->name(), QStringLiteral("/a/b"));
    const QSet<FolderTreeNode*> nodes = model->nodesForPath(QStringLiteral("/a/b"));
    ASSERT_EQ(nodes.size(), 2);
    QSet<int> kinds;
    for (FolderTreeNode* n : nodes) {
        EXPECT_EQ(n->path(), QStringLiteral("/a/b"));
        kinds << n->kind();
    }
    EXPECT_EQ(kinds, (QSet<int>{FolderTreeNode::RootFolder, FolderTreeNode::Subfolder}));
    EXPECT_EQ(model->rootFoldersContaining(QStringLiteral("/a/b/c")).size(), 2);
}

TEST_F(FolderItemsModelTest, TextsAndIcons)
{
    const QString home = QDir::homePath() + QStringLiteral("/Strovan Photos");
    const QModelIndex top = rootFolder(home);
    EXPECT_EQ(top.data(Qt::EditRole).toString(), QStringLiteral("Strovan Photos"));
    EXPECT_EQ(top.data(Qt::DisplayRole).toString(), displayPath(home, true));
    EXPECT_TRUE(top.data(Qt::DisplayRole).toString().contains(QStringLiteral(" \u25B9 ")));

    // The name keeps the decomposed text the file system gave; only the shown text is composed.
    const QString decomposed = QStringLiteral("Cafe\u0301");
    model->onFolderScanned(home, {decomposed});
    const QModelIndex sub = model->index(0, 0, top);
    EXPECT_EQ(sub.data(Qt::EditRole).toString(), decomposed);
    EXPECT_EQ(sub.data(FolderItemsModel::PathRole).toString(), home + QLatin1Char('/') + decomposed);
    EXPECT_EQ(sub.data(Qt::DisplayRole).toString(), QStringLiteral("Caf\u00E9"));
    EXPECT_EQ(model->indexForPath(home + QLatin1Char('/') + decomposed), sub);

    EXPECT_FALSE(sub.data(Qt::DecorationRole).isValid());
    monitor.setMonitoredFolder(sub.data(FolderItemsModel::PathRole).toString(), true);
    EXPECT_TRUE(sub.data(Qt::DecorationRole).isValid());
    EXPECT_FALSE(model->data(QModelIndex(), Qt::DisplayRole).isValid());
}

TEST_F(FolderItemsModelTest, CollectionsMenu)
{
    const VirtualPath a(VirtualPath::CollectionScheme, QStringList{"A"});
    const VirtualPath ab(VirtualPath::CollectionScheme, QStringList{"A", "B"});
    const VirtualPath c(VirtualPath::CollectionScheme, QStringList{"C"});
    const VirtualPath smart(QStringLiteral("coll:||Smart;?:/|"));
    ASSERT_TRUE(smart.isQuery());
    for (const VirtualPath& p : {ab, a, smart, c})
        model->onCollectionAdded(p);
    EXPECT_EQ(model->indexForCollection(ab).data(Qt::ToolTipRole).toString(), QStringLiteral("A/B"));
    EXPECT_EQ(model->indexForPath(ab.toString()), model->indexForCollection(ab));
    EXPECT_EQ(model->indexForCollection(smart).data(FolderItemsModel::KindRole).toInt(),
              FolderTreeNode::SmartCollection);

    QMenu menu;
    QActionGroup group(nullptr);
    model->populateCollectionsMenu(&menu, &group, QSet<VirtualPath>{c});
    const QList<QAction*> actions = menu.actions();
    ASSERT_EQ(actions.size(), 2); // "A" and the submenu "A"; "C" excluded, the smart one skipped
    EXPECT_EQ(actions[0]->text(), QStringLiteral("A"));
    EXPECT_EQ(actions[0]->data().toString(), a.toString());
    ASSERT_NE(actions[1]->menu(), nullptr);
    EXPECT_EQ(actions[1]->text(), QStringLiteral("A"));
    ASSERT_EQ(actions[1]->menu()->actions().size(), 1);
    EXPECT_EQ(actions[1]->menu()->actions()[0]->data().toString(), ab.toString());
    EXPECT_EQ(group.actions().size(), 2);
}

TEST_F(FolderItemsModelTest, FetchingWithoutAScannerDoesNothing)
{
    const QModelIndex top = rootFolder(QStringLiteral("/p"));
    EXPECT_EQ(model->scannerThread(), nullptr);
    EXPECT_TRUE(model->canFetchMore(top));
    model->fetchMore(top);
    QCoreApplication::processEvents();
    EXPECT_EQ(model->rowCount(top), 0);
}

TEST(FolderItemsModelScanTest, FetchListsTheFolderAndItsChildren)
{
    Options::ScopedOverride none{options(0)};
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("one/inner")));
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("two")));
    VolumeInfo volume(QStringLiteral("/"));
    FolderItemsModel model;
    ASSERT_NE(model.scannerThread(), nullptr);
    const QModelIndex location = model.insertLocation(0, &volume);
    const QModelIndex top = model.addFolderNode(location, dir.path());
    ASSERT_TRUE(model.canFetchMore(top));
    model.fetchMore(top);
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 10000 && model.canFetchMore(top))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(model.rowCount(top), 2);
    const QModelIndex one = model.index(0, 0, top);
    EXPECT_EQ(one.data(Qt::EditRole).toString(), QStringLiteral("one"));
    EXPECT_EQ(model.rowCount(one), 1); // the child level came with it, so "one" shows it can open
    EXPECT_FALSE(model.canFetchMore(top));
}

// Asking whether folders can be written, as every repaint does, must leave no trace in them.
TEST(FolderItemsModelWritabilityTest, AskingCreatesNothing)
{
    Options::ScopedOverride none{options(FolderModelLaunchOptions::NoFolderScanner)};
    QTemporaryDir dir;
    const QString rw = dir.filePath(QStringLiteral("rw"));
    const QString ro = dir.filePath(QStringLiteral("ro"));
    ASSERT_TRUE(QDir().mkpath(rw));
    ASSERT_TRUE(QDir().mkpath(ro));
    ASSERT_EQ(::chmod(QFile::encodeName(ro).constData(), 0555), 0);

    const int fd = inotify_init1(IN_NONBLOCK);
    ASSERT_GE(fd, 0);
    const uint32_t mask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_ATTRIB | IN_MOVED_TO;
    ASSERT_GE(inotify_add_watch(fd, QFile::encodeName(rw).constData(), mask), 0);
    ASSERT_GE(inotify_add_watch(fd, QFile::encodeName(ro).constData(), mask), 0);

    VolumeInfo volume(QStringLiteral("/"));
    FolderItemsModel model;
    const QModelIndex location = model.insertLocation(0, &volume);
    const QModelIndex rwIndex = model.addFolderNode(location, rw);
    const QModelIndex roIndex = model.addFolderNode(location, ro);
    for (int i = 0; i < 1000; ++i) {
        model.flags(rwIndex);
        model.flags(roIndex);
        model.nodeFromIndex(rwIndex)->markScanned(QDateTime::currentDateTimeUtc()); // ask the file system each time
        model.nodeFromIndex(roIndex)->markScanned(QDateTime::currentDateTimeUtc());
    }
    EXPECT_TRUE(model.flags(rwIndex) & Qt::ItemIsSelectable);
    if (::geteuid() != 0) { // the superuser may write anywhere
        EXPECT_EQ(model.flags(roIndex), Qt::NoItemFlags);
    }

    char buffer[4096];
    EXPECT_LE(::read(fd, buffer, sizeof(buffer)), 0);
    ::close(fd);
    EXPECT_TRUE(QDir(rw).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    ::chmod(QFile::encodeName(ro).constData(), 0755);
}

} // namespace
