#include "FrameworkLib/db/DBManager.h"

#include "DBQueryTestSupport.h"
#include "DBTestSupport.h"
#include "FrameworkLib/core/Service.h"
#include "FrameworkLib/db/CatalogueFiles.h"
#include "FrameworkLib/db/CataloguePool.h"
#include "FrameworkLib/db/DBConnection.h"
#include "FrameworkLib/db/DBQuery.h"
#include "FrameworkLib/db/DBStatus.h"
#include "FrameworkLib/db/DBThread.h"
#include "FrameworkLib/db/DBUserNotifier.h"
#include "FrameworkLib/db/Database.h"
#include "RawDb.h"
#include "common/TestUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QUuid>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <memory>

using dbtest::CapturedLog;
using dbtest::RawDb;
using dbtest::Recorder;
using dbtest::waitFor;

namespace {

// Stands in for the media items pool: records what the manager asks of it.
class FakePool : public CataloguePool
{
public:
    FakePool(std::shared_ptr<DBThread> thread, bool keeps) : thread(std::move(thread)), keeps(keeps) {}
    bool keepsEdits() const override { return keeps; }
    bool hasPendingChanges() override { return pending; }
    void flushChangesAndWait() override
    {
        ++flushes;
        pending = false;
    }

    std::shared_ptr<DBThread> thread;
    bool keeps;
    bool pending = false;
    int flushes = 0;
};

class FakePoolFactory : public CataloguePoolFactory
{
public:
    std::shared_ptr<CataloguePool> makePool(const std::shared_ptr<DBThread>& loaderThread) override
    {
        statusAtPool = DBManager::dbStatus() ? DBManager::dbStatus()->status() : -1;
        auto pool = std::make_shared<FakePool>(loaderThread, keepsEdits);
        made.append(pool);
        return pool;
    }
    bool keepsEdits = true;
    int statusAtPool = -1;
    QList<std::weak_ptr<FakePool>> made;
};

class RecordingNotifier : public DBUserNotifier
{
public:
    void tell(const QString& text) override { told << text; }
    QStringList told;
};

// Points the user's data folder at a temporary one for the length of a scope.
class ScopedDataHome
{
public:
    explicit ScopedDataHome(const QString& path)
        : old_(qgetenv("XDG_DATA_HOME")), had_(qEnvironmentVariableIsSet("XDG_DATA_HOME"))
    {
        qputenv("XDG_DATA_HOME", QFile::encodeName(path));
    }
    ~ScopedDataHome()
    {
        if (had_)
            qputenv("XDG_DATA_HOME", old_);
        else
            qunsetenv("XDG_DATA_HOME");
    }

private:
    QByteArray old_;
    bool had_;
};

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QStringList filesMatching(const QString& folder, const QString& pattern)
{
    return QDir(folder).entryList({pattern}, QDir::Files, QDir::Name);
}

// One item with every row the schema gives it, its links to virtual paths and their
// cached list; SearchId and MediaFiles.Id are n.
QString itemStatements(qint64 n, const QString& id, const QList<int>& pathIds)
{
    QStringList cached;
    QString links;
    for (int pathId : pathIds) {
        cached << QString::number(pathId);
        links += QStringLiteral("INSERT INTO VirtualPathEdits VALUES ('%1', %2, 0);").arg(id).arg(pathId);
    }
    return QStringLiteral(
               "INSERT OR IGNORE INTO Folders (Id, Path) VALUES (1, '/photos/');"
               "INSERT INTO MediaFiles (Id, FileName, FileType, LastModified) VALUES (%1, 'f%1.jpg', 3, "
               "'2021-03-04T05:06:07.000Z');"
               "INSERT INTO Media (Id, MediaFileId, CachedAttributes) VALUES (%1, %1, '');"
               "INSERT INTO EditsSearch (rowid, EditId, Path, FileName, Attributes, VirtualPaths) VALUES (%1, '%2', "
               "'photos', 'f%1.jpg', '', 'holiday');"
               "INSERT INTO Edits VALUES ('%2', '%2', NULL, 0, 0, 1, NULL, NULL, 10, 10, 10, 10, %1, %1, '', '%3');"
               "INSERT INTO FolderEdits VALUES ('%2', 1, 0);"
               "INSERT INTO RenderParams (EditId, Value) VALUES ('%2', 'edited');")
               .arg(n)
               .arg(id, cached.join(QLatin1Char(',')))
        + links;
}

class DBManagerTest : public ::testing::Test
{
protected:
    DBManagerTest()
        : home_(dir_.path()), factory_(std::make_shared<FakePoolFactory>()),
          notifier_(std::make_shared<RecordingNotifier>()), factoryOverride_(factory_), notifierOverride_(notifier_)
    {}
    ~DBManagerTest() override
    {
        if (DBManager::exists())
            DBManager::shutdown();
    }

    QString folder() const { return dir_.filePath(QStringLiteral("db")); }
    QString mainPath() const { return QDir(folder()).filePath(QStringLiteral("strovan.db")); }
    QString extraPath() const { return QDir(folder()).filePath(QStringLiteral("extra.db")); }
    QString sentinel() const { return CatalogueFiles::sentinelPath(folder()); }

    // Opens and closes the catalogue once, so that both files exist.
    void makeCatalogue()
    {
        ASSERT_TRUE(DBManager::init(DBInitNoPool));
        DBManager::shutdown();
    }

    testutils::TempDir dir_;
    ScopedDataHome home_;
    std::shared_ptr<FakePoolFactory> factory_;
    std::shared_ptr<RecordingNotifier> notifier_;
    Service<CataloguePoolFactory>::ScopedOverride factoryOverride_;
    Service<DBUserNotifier>::ScopedOverride notifierOverride_;
};

TEST_F(DBManagerTest, FreshFolderCreatesBothFilesWithStatusBitsInOrderAndClosesCleanly)
{
    EXPECT_EQ(DBManager::stateText(), QStringLiteral("Closed"));
    EXPECT_EQ(DBManager::dbStatus(), nullptr);
    ASSERT_TRUE(DBManager::init(0));
    // The pool is made after both files were created and before the manager is up.
    EXPECT_EQ(factory_->statusAtPool, 0x1 | 0x8 | 0x4);
    EXPECT_EQ(DBManager::dbStatus()->status(), 0x1 | 0x8 | 0x4 | 0x2);
    EXPECT_TRUE(DBManager::isOpen());
    EXPECT_TRUE(QFileInfo::exists(mainPath()));
    EXPECT_TRUE(QFileInfo::exists(extraPath()));
    EXPECT_TRUE(QFileInfo::exists(sentinel()));
    EXPECT_EQ(DBManager::startCheck(), DBManager::StartCheck::NotNeeded);
    EXPECT_TRUE(notifier_->told.isEmpty()) << notifier_->told.join('\n').toStdString();
    struct stat info = {};
    ASSERT_EQ(::stat(QFile::encodeName(folder()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // The pool's loading thread runs with both connections.
    ASSERT_EQ(factory_->made.size(), 1);
    const auto pool = factory_->made.first().lock();
    ASSERT_TRUE(pool && pool->thread);
    EXPECT_EQ(pool->thread->name(), QStringLiteral("MediaItemsPool"));
    EXPECT_TRUE(pool->thread->isRunning());
    EXPECT_EQ(DBManager::loaderThread(), pool->thread);
    EXPECT_EQ(DBManager::pool(), pool);

    DBStatus* status = DBManager::dbStatus();
    QList<int> seen;
    QObject::connect(status, &DBStatus::statusChanged, [&seen](int s) { seen << s; });
    DBManager::shutdown();
    EXPECT_EQ(seen, (QList<int>{0x100F, 0x300F}));
    EXPECT_EQ(pool->flushes, 1); // threads still ran: the pool wrote its changes first
    EXPECT_FALSE(DBManager::exists());
    EXPECT_FALSE(QFileInfo::exists(sentinel()));
    // The closing checkpoint left the whole catalogue in the files.
    EXPECT_EQ(QFileInfo(mainPath() + "-wal").size(), 0);
    EXPECT_EQ(QFileInfo(extraPath() + "-wal").size(), 0);
}

TEST_F(DBManagerTest, SecondInitChangesNothingAndAnswersWhetherThreadsRun)
{
    makeCatalogue();
    {
        RawDb main(mainPath());
        ASSERT_TRUE(main.exec("INSERT INTO Folders (Path) VALUES ('/kept/')"));
    }
    ASSERT_TRUE(DBManager::init(DBInitNoPool));
    EXPECT_TRUE(DBManager::init(DBInitReset)); // threads run; the mode is not read again
    EXPECT_FALSE(DBManager::resetOnStartup());
    EXPECT_TRUE(filesMatching(folder(), "*.reset-*").isEmpty());
    DBManager::cancelAllProcessing();
    ASSERT_TRUE(waitFor([] { return !DBManager::isRunning(); }));
    EXPECT_FALSE(DBManager::init(0));
    EXPECT_EQ(DBManager::dbStatus()->status() & 0xC, 0);
    DBManager::shutdown();
    RawDb main(mainPath());
    EXPECT_EQ(main.rows("SELECT Path FROM Folders"), "/kept/\n");
}

TEST_F(DBManagerTest, NewSecondFileKeepsEditsAndClearsLinksAfterACopy)
{
    makeCatalogue();
    const QString id = QUuid::createUuid().toString();
    {
        RawDb extra(extraPath());
        ASSERT_TRUE(extra.exec("INSERT INTO VirtualPaths VALUES (0, 'keyw:/holiday/')"));
        RawDb main(mainPath());
        ASSERT_TRUE(main.exec(itemStatements(1, id, {0})));
    }
    for (const char* name : {"extra.db", "extra.db-wal", "extra.db-shm"})
        QFile::remove(QDir(folder()).filePath(name));

    ASSERT_TRUE(DBManager::init(0));
    EXPECT_EQ(DBManager::dbStatus()->status(), 0x1 | 0x8 | 0x2); // 0x8 without 0x4
    EXPECT_EQ(notifier_->told.size(), 1);
    EXPECT_TRUE(notifier_->told.value(0).contains("keywords and collections"))
        << notifier_->told.join('\n').toStdString();
    DBManager::shutdown();

    RawDb main(mainPath());
    EXPECT_EQ(main.rows(QStringLiteral("SELECT Value FROM RenderParams")), "edited\n");
    EXPECT_EQ(main.rows(QStringLiteral("SELECT count(*) FROM VirtualPathEdits")), "0\n");
    EXPECT_EQ(main.rows(QStringLiteral("SELECT CachedVirtualPaths FROM Edits")), "\n");
    EXPECT_EQ(
        main.rows(QStringLiteral("SELECT count(*) FROM EditsSearch WHERE EditsSearch MATCH 'VirtualPaths: holiday*'")),
        "0\n");
    const QStringList copies = filesMatching(folder(), "strovan.db.links-*");
    ASSERT_EQ(copies.size(), 1);
    RawDb copy(QDir(folder()).filePath(copies.first()));
    EXPECT_EQ(copy.rows(QStringLiteral("SELECT VirtualPathId FROM VirtualPathEdits")), "0\n");
}

TEST_F(DBManagerTest, LinksToPathsTheSecondFileLacksAreSweptAtOpen)
{
    makeCatalogue();
    const QString kept = QUuid::createUuid().toString();
    const QString swept = QUuid::createUuid().toString();
    {
        RawDb extra(extraPath());
        ASSERT_TRUE(extra.exec("INSERT INTO VirtualPaths VALUES (0, 'keyw:/a/'), (3, 'keyw:/b/')"));
        RawDb main(mainPath());
        ASSERT_TRUE(main.exec(itemStatements(1, kept, {0, 3})));
        ASSERT_TRUE(main.exec(itemStatements(2, swept, {3, 7, 8})));
    }
    CapturedLog log;
    ASSERT_TRUE(DBManager::init(DBInitNoPool));
    EXPECT_EQ(DBManager::dbStatus()->status(), 0x3);
    EXPECT_EQ(log.count("removed: 2"), 1);
    DBManager::shutdown();

    RawDb main(mainPath());
    EXPECT_EQ(
        main.rows(
            QStringLiteral("SELECT EditId = '%1', VirtualPathId FROM VirtualPathEdits ORDER BY 1 DESC, 2").arg(kept)),
        "1|0\n1|3\n0|3\n");
    EXPECT_EQ(main.rows(QStringLiteral("SELECT CachedVirtualPaths FROM Edits WHERE Id = '%1'").arg(swept)), "3\n");
    EXPECT_EQ(main.rows(QStringLiteral("SELECT CachedVirtualPaths FROM Edits WHERE Id = '%1'").arg(kept)), "0,3\n");
}

TEST_F(DBManagerTest, ResetMovesBothFilesAsideAndMakesThemAnew)
{
    makeCatalogue();
    {
        RawDb main(mainPath());
        ASSERT_TRUE(main.exec(itemStatements(1, QUuid::createUuid().toString(), {})));
    }
    ASSERT_TRUE(DBManager::init(DBInitReset | DBInitNoPool));
    EXPECT_TRUE(DBManager::resetOnStartup());
    EXPECT_EQ(DBManager::dbStatus()->status(), 0x1 | 0x8 | 0x4 | 0x2);
    DBManager::shutdown();
    EXPECT_EQ(filesMatching(folder(), "strovan.db.reset-*").size(), 1);
    EXPECT_EQ(filesMatching(folder(), "extra.db.reset-*").size(), 1);
    RawDb aside(QDir(folder()).filePath(filesMatching(folder(), "strovan.db.reset-*").value(0)));
    EXPECT_EQ(aside.rows(QStringLiteral("SELECT count(*) FROM Edits")), "1\n");
    RawDb main(mainPath());
    EXPECT_EQ(main.rows(QStringLiteral("SELECT count(*) FROM Edits")), "0\n");
}

TEST_F(DBManagerTest, CloneOfACatalogueWithItsCommitsInTheLogHoldsEveryCommit)
{
    makeCatalogue();
    // A catalogue whose last 500 commits are only in its write-ahead log, as a crash
    // leaves it: copied while a connection that never checkpoints still holds it.
    testutils::TempDir work;
    const QString source = work.filePath("strovan.db");
    ASSERT_TRUE(QFile::copy(mainPath(), source));
    {
        RawDb writer(source);
        ASSERT_TRUE(writer.exec("PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0"));
        for (int i = 0; i < 500; ++i)
            ASSERT_TRUE(writer.exec(QStringLiteral("INSERT INTO Folders (Path) VALUES ('/f%1/')").arg(i)));
        ASSERT_GT(QFileInfo(source + "-wal").size(), 0);
        QFile::remove(mainPath());
        ASSERT_TRUE(QFile::copy(source, mainPath()));
        ASSERT_TRUE(QFile::copy(source + "-wal", mainPath() + "-wal"));
    }
    const QString clone = QDir(folder()).filePath("strovan clone.db");
    ASSERT_TRUE(DBManager::init(DBInitClone | DBInitNoPool));
    EXPECT_EQ(DBManager::dbMain().path(), clone);
    EXPECT_EQ(DBManager::dbExtra().path(), QDir(folder()).filePath("extra clone.db"));
    DBManager::shutdown();
    RawDb copy(clone);
    EXPECT_EQ(copy.rows(QStringLiteral("SELECT count(*) FROM Folders")), "500\n");

    // Without a file to copy, the manager works on the file itself.
    for (const QString& name : QDir(folder()).entryList(QDir::Files))
        QFile::remove(QDir(folder()).filePath(name));
    ASSERT_TRUE(DBManager::init(DBInitClone | DBInitNoPool));
    EXPECT_EQ(DBManager::dbMain().path(), mainPath());
    DBManager::shutdown();
}

TEST_F(DBManagerTest, NoPoolInitSucceedsAndMakesTheLoadingThreadOnDemand)
{
    ASSERT_TRUE(DBManager::init(DBInitNoPool));
    EXPECT_TRUE(factory_->made.isEmpty());
    EXPECT_EQ(DBManager::pool(), nullptr);
    const auto thread = DBManager::loaderThread();
    ASSERT_TRUE(thread);
    EXPECT_EQ(DBManager::loaderThread(), thread);
    EXPECT_EQ(thread->name(), QStringLiteral("MediaItemsPool"));
    EXPECT_EQ(thread->kind(), int(DBThread::Loading));
    EXPECT_FALSE(thread->isRunning());
    ASSERT_TRUE(thread->extraConnection());
    EXPECT_EQ(thread->extraConnection()->name(), QStringLiteral("VirtualPathsPool"));
    DBManager::shutdown();
    EXPECT_EQ(DBManager::loaderThread(), nullptr);
}

TEST_F(DBManagerTest, GroupsGoToTheFileTheirDatabaseNamesAndFailAfterShutdown)
{
    ASSERT_TRUE(DBManager::init(DBInitNoPool));
    struct Case
    {
        int database;
        const char* sql;
        bool ok;
    };
    const Case cases[] = {{3, "SELECT count(*) FROM Folders", true},
                          {0, "SELECT count(*) FROM Folders", true},
                          {1, "SELECT count(*) FROM VirtualPaths", false},
                          {2, "SELECT count(*) FROM VirtualPaths", true},
                          {2, "SELECT count(*) FROM Folders", false},
                          {3, "INSERT INTO Folders (Path) VALUES ('/a/')", true},
                          {2, "INSERT INTO VirtualPaths VALUES (5, 'keyw:/a/')", true}};
    for (const Case& c : cases) {
        CapturedLog log;
        DBQuery query(QString::fromLatin1(c.sql));
        Recorder recorder(query);
        QueryGroup group;
        group.database = c.database;
        group.add(query);
        DBManager::execQueryGroup(group);
        ASSERT_TRUE(waitFor([&] { return recorder.ended() || recorder.log.contains("fetched"); })) << c.sql;
        EXPECT_EQ(recorder.log.filter("failed").isEmpty(), c.ok) << c.database << " " << c.sql;
    }
    DBManager::shutdown();

    CapturedLog log;
    DBQuery late(QStringLiteral("INSERT INTO Folders (Path) VALUES ('/b/')"));
    Recorder recorder(late);
    DBManager::execQueryGroup(QueryGroup(late, {}, 50, QUuid()));
    DBQuery single(QStringLiteral("SELECT 1"));
    Recorder singleRecorder(single);
    DBManager::execQuery(single);
    ASSERT_TRUE(waitFor([&] { return recorder.ended() && singleRecorder.ended(); }));
    EXPECT_EQ(recorder.log.filter("failed").size(), 1);
    EXPECT_EQ(singleRecorder.log.filter("failed").size(), 1);
    EXPECT_EQ(log.count("DBManager::execQueryGroup - DBManager destroyed - ignoring request."), 1);
    EXPECT_EQ(log.count("DBManager::execQuery - DBManager destroyed - ignoring request."), 1);
}

TEST_F(DBManagerTest, StateTextsFollowTheThreadsAndShutdownTwiceLogsOnce)
{
    EXPECT_EQ(DBManager::stateName(), QStringLiteral("Database"));
    EXPECT_TRUE(DBManager::stateDetails().isEmpty());
    ASSERT_TRUE(DBManager::init(DBInitNoPool));
    ASSERT_TRUE(waitFor([] { return DBManager::stateText() == QLatin1String("Idle"); }));

    // A reader and a writer each busy with a statement that runs for a while.
    const QString slow = QStringLiteral("SELECT count(*) FROM (WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 "
                                        "FROM c WHERE x < 3000000) SELECT x FROM c)");
    DBQuery read(slow);
    DBQuery write(QStringLiteral("INSERT INTO Folders (Path) SELECT '/' || (") + slow + QStringLiteral(") || '/'"));
    Recorder readRecorder(read);
    Recorder writeRecorder(write);
    DBManager::execQuery(read);
    DBManager::execQuery(write);
    ASSERT_TRUE(waitFor([&] { return readRecorder.log.contains("started") && writeRecorder.log.contains("started"); }))
        << readRecorder.log.join(' ').toStdString() << " / " << writeRecorder.log.join(' ').toStdString();
    EXPECT_EQ(DBManager::stateText(), QStringLiteral("Reading/Writing"));
    const QStringList details = DBManager::stateDetails();
    ASSERT_EQ(details.size(), 5);
    EXPECT_EQ(details[0], QStringLiteral("Threads running: 4"));
    EXPECT_TRUE(details[1].startsWith("Thread: main_dbReader Status: Executing query group. Size: 1"))
        << details[1].toStdString();
    EXPECT_TRUE(details[2].startsWith("Thread: main_dbWriter Status: Executing query group. Size: 1"))
        << details[2].toStdString();
    EXPECT_EQ(details[3], QStringLiteral("Thread: extra_dbReader Status: "));
    EXPECT_EQ(details[4], QStringLiteral("Thread: extra_dbWriter Status: "));
    ASSERT_TRUE(waitFor([&] { return writeRecorder.ended() && readRecorder.log.contains("fetched"); }, 60000));
    EXPECT_EQ(writeRecorder.log.last(), QStringLiteral("commited"));

    DBManager::cancelAllProcessing();
    ASSERT_TRUE(waitFor([] { return !DBManager::isRunning(); }));
    EXPECT_EQ(DBManager::stateText(), QStringLiteral("Inactive"));
    CapturedLog log;
    DBManager::shutdown();
    DBManager::shutdown();
    EXPECT_EQ(log.count("DBManager::shutdown(): [Warning] - DBManager not initialized."), 1);
    EXPECT_EQ(DBManager::stateText(), QStringLiteral("Closed"));
}

TEST_F(DBManagerTest, QueuedWritesAreAllDoneBeforeTheManagerStopsRunning)
{
    ASSERT_TRUE(DBManager::init(0));
    const auto pool = factory_->made.value(0).lock();
    ASSERT_TRUE(pool);
    pool->pending = true;
    std::vector<std::unique_ptr<Recorder>> recorders;
    for (int i = 0; i < 300; ++i) {
        DBQuery query(QStringLiteral("INSERT INTO Folders (Path) VALUES ('/q%1/')").arg(i));
        recorders.push_back(std::make_unique<Recorder>(query));
        DBManager::execQuery(query);
    }
    DBManager::cancelAllProcessing();
    EXPECT_EQ(pool->flushes, 1); // pending changes written before the threads are asked to end
    EXPECT_TRUE(DBManager::isRunning());
    ASSERT_TRUE(waitFor([] { return !DBManager::isRunning(); }, 60000));
    dbtest::drainEvents();
    int committed = 0;
    for (const auto& recorder : recorders)
        committed += recorder->log.contains("commited") ? 1 : 0;
    EXPECT_EQ(committed, 300);
    DBManager::shutdown();
    EXPECT_EQ(pool->flushes, 1); // no thread ran any more: nothing to flush at shutdown
    RawDb main(mainPath());
    EXPECT_EQ(main.rows(QStringLiteral("SELECT count(*) FROM Folders")), "300\n");
}

TEST_F(DBManagerTest, EachManagerMakesAndReleasesItsOwnPool)
{
    ASSERT_TRUE(DBManager::init(0));
    const std::weak_ptr<FakePool> first = factory_->made.value(0);
    const std::shared_ptr<DBThread> firstThread = first.lock()->thread;
    DBManager::shutdown();
    EXPECT_TRUE(first.expired());
    EXPECT_FALSE(firstThread->isRunning());

    ASSERT_TRUE(DBManager::init(0));
    ASSERT_EQ(factory_->made.size(), 2);
    const auto second = factory_->made.value(1).lock();
    ASSERT_TRUE(second);
    EXPECT_NE(second->thread, firstThread);
    EXPECT_TRUE(second->thread->isRunning());
    EXPECT_EQ(DBManager::pool(), second);
}

TEST_F(DBManagerTest, AFailedStartTellsTheUserOnce)
{
    struct Case
    {
        const char* what;
        bool factory;
        bool keepsEdits;
        bool badMainFile;
        const char* told;
    };
    const Case cases[] = {{"no pool library", false, true, false, "changes will not be kept"},
                          {"lightweight pool", true, false, false, "changes will not be kept"},
                          {"main file unusable", true, true, true, "could not be opened"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        notifier_->told.clear();
        factory_->keepsEdits = c.keepsEdits;
        Service<CataloguePoolFactory>::ScopedOverride factory(c.factory ? factory_ : nullptr);
        if (c.badMainFile) {
            for (const char* suffix : {"", "-wal", "-shm"})
                QFile::remove(mainPath() + suffix);
            ASSERT_TRUE(QDir().mkpath(mainPath())); // a folder where the file should be
        }
        EXPECT_FALSE(DBManager::init(0));
        EXPECT_EQ(notifier_->told.size(), 1) << notifier_->told.join('\n').toStdString();
        EXPECT_TRUE(notifier_->told.value(0).contains(c.told)) << notifier_->told.value(0).toStdString();
        EXPECT_EQ(DBManager::userNotices(), notifier_->told);
        EXPECT_FALSE(DBManager::dbStatus()->status() & DBStatus::InitDone);
        DBManager::shutdown();
        QDir(mainPath()).removeRecursively();
    }
}

TEST_F(DBManagerTest, SentinelLeftBehindRunsTheQuickCheck)
{
    makeCatalogue();
    ASSERT_TRUE(CatalogueFiles::writeSentinel(folder()));
    CapturedLog log;
    ASSERT_TRUE(DBManager::init(DBInitNoPool));
    EXPECT_EQ(DBManager::startCheck(), DBManager::StartCheck::Passed);
    EXPECT_EQ(log.count("quick_check passed"), 2);
    DBManager::shutdown();
    EXPECT_FALSE(QFileInfo::exists(sentinel()));
}

TEST_F(DBManagerTest, DamagedFileAfterAnUnfinishedSessionIsKeptCopiedAndNotOpened)
{
    makeCatalogue();
    {
        RawDb main(mainPath());
        for (int i = 1; i <= 300; ++i)
            ASSERT_TRUE(main.exec(QStringLiteral("INSERT INTO Folders (Path) VALUES ('/folder/number/%1/')").arg(i)));
        ASSERT_TRUE(main.exec("PRAGMA wal_checkpoint(TRUNCATE)"));
    }
    // Scribble over the middle of the Folders table's pages.
    QFile file(mainPath());
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const qint64 size = file.size();
    for (qint64 at = size / 2; at < size / 2 + 8192 && at < size; at += 512) {
        file.seek(at);
        file.write(QByteArray(64, '\xA5'));
    }
    file.close();
    ASSERT_TRUE(CatalogueFiles::writeSentinel(folder()));
    const QByteArray damaged = fileBytes(mainPath());

    EXPECT_FALSE(DBManager::init(0));
    EXPECT_EQ(DBManager::startCheck(), DBManager::StartCheck::Failed);
    EXPECT_FALSE(DBManager::isOpen());
    EXPECT_FALSE(DBManager::isRunning());
    EXPECT_TRUE(factory_->made.isEmpty());
    ASSERT_EQ(notifier_->told.size(), 1);
    EXPECT_TRUE(notifier_->told.value(0).contains("damaged")) << notifier_->told.value(0).toStdString();
    DBManager::shutdown();
    EXPECT_EQ(fileBytes(mainPath()), damaged);
    EXPECT_TRUE(QFileInfo::exists(sentinel())); // the next start checks again
    const QStringList copies = filesMatching(folder(), "strovan.db.damaged-*");
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(fileBytes(QDir(folder()).filePath(copies.first())), damaged);
    EXPECT_EQ(filesMatching(folder(), "extra.db.damaged-*").size(), 1);
}

TEST_F(DBManagerTest, ExistingFolderIsMadePrivate)
{
    ASSERT_TRUE(QDir().mkpath(folder()));
    ASSERT_EQ(::chmod(QFile::encodeName(folder()).constData(), 0755), 0);
    ASSERT_TRUE(DBManager::init(DBInitNoPool));
    struct stat info = {};
    ASSERT_EQ(::stat(QFile::encodeName(folder()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

// The child of the crash test: opens the catalogue in the given data folder, says what
// its start found, then adds items through the manager for ever, printing each item once
// its group was committed.
[[noreturn]] void runCrashChild()
{
    const bool opened = DBManager::init(DBInitNoPool);
    std::printf("check:%d opened:%d\n", int(DBManager::startCheck()), opened ? 1 : 0);
    std::fflush(stdout);
    std::vector<std::unique_ptr<Recorder>> inFlight;
    const auto queueItem = [&inFlight] {
        const qint64 n = qint64(QRandomGenerator::global()->generate64() % (quint64(1) << 50)) + 1;
        const QString id = QUuid::createUuid().toString();
        QueryGroup group;
        DBQuery edit;
        for (const QString& sql : itemStatements(n, id, {}).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            DBQuery query(sql);
            if (sql.startsWith(QLatin1String("INSERT INTO Edits ")))
                edit = query;
            group.add(query);
        }
        auto recorder = std::make_unique<Recorder>(edit);
        QObject::connect(recorder.get(), &DBQueryWatcher::commited, [id] {
            std::printf("C %s\n", qPrintable(id));
            std::fflush(stdout);
        });
        inFlight.push_back(std::move(recorder));
        DBManager::execQueryGroup(group);
    };
    for (;;) {
        inFlight.erase(std::remove_if(inFlight.begin(), inFlight.end(),
                                      [](const std::unique_ptr<Recorder>& r) { return r->ended(); }),
                       inFlight.end());
        while (inFlight.size() < 20)
            queueItem();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

} // namespace

TEST(DBManagerCrash, KilledWritersLoseNoCommittedItemAndLeaveAConsistentCatalogue)
{
    if (qEnvironmentVariableIsSet("STROVAN_CATALOGUE_CRASH_CHILD"))
        runCrashChild();
    testutils::TempDir dir;
    const QString folder = dir.filePath("db");
    QSet<QString> committed;
    QRandomGenerator random(76);
    const int rounds = 50;
    for (int round = 0; round < rounds; ++round) {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("STROVAN_CATALOGUE_CRASH_CHILD", "1");
        environment.insert("XDG_DATA_HOME", dir.path());
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(),
                    {"--gtest_filter=DBManagerCrash.KilledWritersLoseNoCommittedItemAndLeaveAConsistentCatalogue"});
        ASSERT_TRUE(child.waitForStarted(30000));
        QByteArray out;
        const int wanted = 1 + int(random.bounded(60));
        const auto commits = [&out] { return out.count("\nC "); };
        while (commits() < wanted && child.state() == QProcess::Running) {
            child.waitForReadyRead(100);
            out += child.readAllStandardOutput();
        }
        child.kill(); // SIGKILL: no clean-up of any kind
        ASSERT_TRUE(child.waitForFinished(30000));
        out += child.readAllStandardOutput();
        ASSERT_TRUE(out.contains("check:")) << out.toStdString() << child.readAllStandardError().toStdString();
        // After the first round every start follows a killed session.
        const QByteArray expected = round == 0 ? "check:0 opened:1" : "check:1 opened:1";
        EXPECT_TRUE(out.contains(expected)) << "round " << round << ": " << out.left(200).toStdString();
        for (const QByteArray& line : out.split('\n'))
            if (line.startsWith("C "))
                committed.insert(QString::fromLatin1(line.mid(2)));
    }
    ASSERT_GT(committed.size(), rounds);

    {
        RawDb db(QDir(folder).filePath("strovan.db"));
        EXPECT_EQ(db.rows("PRAGMA integrity_check"), "ok\n");
        EXPECT_EQ(db.rows("PRAGMA foreign_key_check"), "");
        int missing = 0;
        for (const QString& id : committed)
            missing += db.rows(QStringLiteral("SELECT count(*) FROM Edits WHERE Id = '%1'").arg(id)) == "1\n" ? 0 : 1;
        EXPECT_EQ(missing, 0) << "of " << committed.size();
    }
    ScopedDataHome home(dir.path());
    ASSERT_TRUE(DBManager::init(DBInitNoPool));
    EXPECT_EQ(DBManager::startCheck(), DBManager::StartCheck::Passed);
    DBManager::shutdown();
    EXPECT_FALSE(QFileInfo::exists(CatalogueFiles::sentinelPath(folder)));
}
