// Catalogue operations run through the catalogue manager's own writer and reader threads.
#include "CatalogueOpsSupport.h"
#include "DBQueryTestSupport.h"
#include "FrameworkLib/db/DBManager.h"
#include "FrameworkLib/db/DBOpDeleteMediaItems.h"
#include "FrameworkLib/db/DBOpGetFolders.h"
#include "FrameworkLib/db/DBOpUpdateEdits.h"
#include "RawDb.h"
#include "common/TestUtils.h"

#include <QDir>
#include <QFile>

#include <memory>

namespace {

using dbtest::photo;
using dbtest::RawDb;
using dbtest::waitFor;
using P = MediaItemPropertyID;

class DBOpCatalogueThreadsTest : public ::testing::Test
{
protected:
    DBOpCatalogueThreadsTest()
        : oldHome_(qgetenv("XDG_DATA_HOME")), hadHome_(qEnvironmentVariableIsSet("XDG_DATA_HOME"))
    {
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir_.path()));
    }
    ~DBOpCatalogueThreadsTest() override
    {
        if (DBManager::exists())
            DBManager::shutdown();
        if (hadHome_)
            qputenv("XDG_DATA_HOME", oldHome_);
        else
            qunsetenv("XDG_DATA_HOME");
    }
    QString mainPath() const { return QDir(dir_.path()).filePath(QStringLiteral("db/strovan.db")); }

    testutils::TempDir dir_;
    QByteArray oldHome_;
    bool hadHome_;
};

struct FolderReads
{
    QList<int> batches;
    QSet<QString> folders;
    int started = 0;
    int done = 0;
    void watch(DBOpGetFolders& op)
    {
        QObject::connect(&op, &DBOpGetFolders::foldersRetrieved, [this](const QStringList& list) {
            batches << list.size();
            for (const QString& f : list)
                folders.insert(f);
        });
        QObject::connect(&op, &DBOp::started, [this] { ++started; });
        QObject::connect(&op, &DBOp::done, [this] { ++done; });
    }
};

TEST_F(DBOpCatalogueThreadsTest, FolderListComesInBatchesAndASecondReadReplacesTheFirst)
{
    ASSERT_TRUE(DBManager::init(DBInitNoPool));
    {
        DBOpGetFolders none;
        FolderReads reads;
        reads.watch(none);
        none.buildDBQuery();
        ASSERT_TRUE(waitFor([&] { return none.hasEnded(); }));
        EXPECT_EQ(reads.started, 1);
        EXPECT_EQ(reads.done, 1);
        EXPECT_TRUE(reads.batches.isEmpty());
    }
    DBManager::shutdown();
    {
        RawDb raw(mainPath());
        ASSERT_TRUE(raw.exec(QStringLiteral("WITH RECURSIVE N(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM N WHERE i < "
                                            "2500) INSERT INTO Folders (Path) SELECT '/f' || i || '/' FROM N")));
    }
    ASSERT_TRUE(DBManager::init(DBInitNoPool));
    DBOpGetFolders op;
    FolderReads reads;
    reads.watch(op);
    op.buildDBQuery();
    ASSERT_TRUE(waitFor([&] { return op.hasEnded(); }));
    EXPECT_EQ(reads.batches, (QList<int>{1000, 1000, 500}));
    EXPECT_EQ(reads.folders.size(), 2500);
    EXPECT_EQ(reads.done, 1);

    // Asked again at once: only the second read reaches the caller, and again after it ended.
    FolderReads again;
    DBOpGetFolders twice;
    again.watch(twice);
    twice.buildDBQuery();
    twice.buildDBQuery();
    ASSERT_TRUE(waitFor([&] { return twice.hasEnded(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(again.batches, (QList<int>{1000, 1000, 500}));
    EXPECT_EQ(again.done, 1);
    twice.buildDBQuery();
    ASSERT_TRUE(waitFor([&] { return again.done == 2; }));
    EXPECT_EQ(again.batches.size(), 6);
}

TEST_F(DBOpCatalogueThreadsTest, APurgeRightAfterAnAddEndsAndQueuedUpdatesSurviveAQuit)
{
    ASSERT_TRUE(DBManager::init(DBInitNoPool));
    DBIdProvider ids;
    MediaItem first = photo("/p/", "first.jpg");
    DBOpAddMediaItems addOne(ids, {first});
    addOne.buildDBQuery();
    DBOpDeleteMediaItems purge({first}, DBOpDeleteMediaItems::Purge);
    EXPECT_EQ(purge.exec(), DBOp::Done);
    EXPECT_EQ(addOne.outcome(), DBOp::Done);

    QList<MediaItem> items;
    for (int i = 0; i < 1000; ++i)
        items << photo("/p/", QStringLiteral("%1.jpg").arg(i));
    DBOpAddMediaItems add(ids, items);
    ASSERT_EQ(add.exec(), DBOp::Done);
    std::vector<std::unique_ptr<DBOpUpdateEdits>> updates;
    for (const MediaItem& item : items) {
        MediaItem changed = item.cloneIdentity();
        changed.setProperty(P::MPR_Name, QStringLiteral("saved ") + item.mediaFile().info().path.fileName);
        updates.push_back(std::make_unique<DBOpUpdateEdits>(ids, QList<MediaItem>{changed}));
        updates.back()->buildDBQuery();
    }
    DBManager::shutdown(); // at once: the updates are still queued
    updates.clear();

    RawDb raw(mainPath());
    EXPECT_EQ(raw.rows(QStringLiteral("SELECT count(*) FROM Edits")), "1000\n");
    EXPECT_EQ(raw.rows(QStringLiteral("SELECT count(*) FROM EditsSearch")), "1000\n");
    EXPECT_EQ(raw.rows(QStringLiteral("SELECT count(*) FROM EditAttribs L JOIN AttributeValues V ON V.Id = L.ValueId "
                                      "WHERE V.AttribId = 1 AND V.StrValue LIKE 'saved %'")),
              "1000\n");
}

TEST_F(DBOpCatalogueThreadsTest, SearchRowsNoEditNamesAreSweptAtOpen)
{
    ASSERT_TRUE(DBManager::init(DBInitNoPool));
    DBIdProvider ids;
    DBOpAddMediaItems add(ids, {photo("/p/", "a.jpg")});
    ASSERT_EQ(add.exec(), DBOp::Done);
    DBManager::shutdown();
    {
        RawDb raw(mainPath());
        ASSERT_TRUE(raw.exec(QStringLiteral("INSERT INTO EditsSearch (EditId, Path, FileName) VALUES ('{gone}', 'p', "
                                            "'b.jpg'), ('{gone2}', 'p', 'c.jpg')")));
    }
    ASSERT_TRUE(DBManager::init(DBInitNoPool));
    DBManager::shutdown();
    RawDb raw(mainPath());
    EXPECT_EQ(raw.rows(QStringLiteral("SELECT S.FileName FROM EditsSearch S JOIN Edits E ON E.SearchId = S.rowid")),
              "a.jpg a jpg .jpg\n");
    EXPECT_EQ(raw.rows(QStringLiteral("SELECT count(*) FROM EditsSearch")), "1\n");
}

} // namespace
