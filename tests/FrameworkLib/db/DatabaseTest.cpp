#include "FrameworkLib/db/Database.h"

#include "DBQueryTestSupport.h"
#include "DBTestSupport.h"
#include "FrameworkLib/db/DBConnection.h"
#include "FrameworkLib/db/DBQuery.h"
#include "FrameworkLib/db/DBQueryProcessor.h"
#include "FrameworkLib/db/DBThread.h"
#include "FrameworkLib/db/FtsTokenizers.h"
#include "RawDb.h"
#include "common/TestUtils.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <gtest/gtest.h>
#include <sqlite3.h>

using dbtest::CapturedLog;
using dbtest::RawDb;
using dbtest::Recorder;
using dbtest::waitFor;

namespace {

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QString readData(const QString& name)
{
    QFile file(testutils::dataPath(QStringLiteral("catalogue/") + name));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

const char* const kMaster = "{00000000-0000-0000-0000-000000000001}";
const char* const kCopy = "{00000000-0000-0000-0000-000000000002}";
const char* const kOther = "{00000000-0000-0000-0000-000000000003}";

// Two files, a master with a virtual copy on the first and one more item, each with the
// rows an item has.
void insertItems(RawDb& db)
{
    db.exec(
        QStringLiteral("INSERT INTO MediaFiles (Id, FileName, FileType, LastModified) VALUES (1, 'a.jpg', 1, "
                       "'2021-03-04T05:06:07.000Z'),"
                       " (2, 'B.jpg', 1, '2021-03-04T05:06:07.000Z');"
                       "INSERT INTO Media (Id, MediaFileId, CachedAttributes) VALUES (1, 1, ''), (2, 2, '');"
                       "INSERT INTO Folders (Id, Path) VALUES (1, '/photos/a/');"
                       "INSERT INTO Edits VALUES ('%1', '%1', NULL, 0, 0, 0, NULL, NULL, 10, 10, 10, 10, 1, 1, '', ''),"
                       " ('%2', '%1', '1/2', 0, 0, 0, NULL, NULL, 10, 10, 10, 10, 1, 2, '', ''),"
                       " ('%3', '%3', NULL, 0, 0, 0, NULL, NULL, 10, 10, 10, 10, 2, 3, '', '');"
                       "INSERT INTO FolderEdits VALUES ('%1', 1, 0), ('%2', 1, 0), ('%3', 1, 0);"
                       "INSERT INTO RenderParams (EditId, Value) VALUES ('%1', 'p'), ('%2', 'p'), ('%3', 'p');"
                       "INSERT INTO VirtualPathEdits (EditId, VirtualPathId) VALUES ('%1', 4), ('%2', 4), ('%3', 4);"
                       "INSERT INTO AttributeValues VALUES (0, 1, 'x', NULL, NULL), (1, 12, 'Canon', NULL, NULL);"
                       "INSERT INTO EditAttribs VALUES ('%1', 0), ('%2', 0), ('%3', 0);"
                       "INSERT INTO MediaAttribs VALUES (1, 1), (2, 1);")
            .arg(QLatin1String(kMaster), QLatin1String(kCopy), QLatin1String(kOther)));
}

class DatabaseTest : public ::testing::Test
{
protected:
    QString mainPath() const { return dir_.filePath(QStringLiteral("strovan.db")); }
    QString extraPath() const { return dir_.filePath(QStringLiteral("extra.db")); }

    std::unique_ptr<Database> mainDb(const QString& path = QString())
    {
        auto db = std::make_unique<Database>(QStringLiteral("main_db"));
        db->setPath(path.isEmpty() ? mainPath() : path);
        db->setInitScript(QStringLiteral(":/sql/main_init.sql"));
        db->setPreloadScript(QStringLiteral(":/sql/main_preload.sql"));
        db->setStepScriptPattern(QStringLiteral(":/sql/main_step_%1.sql"));
        return db;
    }
    std::unique_ptr<Database> extraDb()
    {
        auto db = std::make_unique<Database>(QStringLiteral("extra_db"));
        db->setPath(extraPath());
        db->setInitScript(QStringLiteral(":/sql/extra_init.sql"));
        db->setPreloadScript(QStringLiteral(":/sql/extra_preload.sql"));
        db->setStepScriptPattern(QStringLiteral(":/sql/extra_step_%1.sql"));
        return db;
    }
    std::unique_ptr<Database> scriptDb(const QByteArray& init, const QByteArray& preload = QByteArray())
    {
        auto db = std::make_unique<Database>(QStringLiteral("test_db"));
        db->setPath(dir_.filePath(QStringLiteral("test.db")));
        db->setInitScript(dir_.writeFile(QStringLiteral("init.sql"), init));
        if (!preload.isNull())
            db->setPreloadScript(dir_.writeFile(QStringLiteral("preload.sql"), preload));
        return db;
    }

    // A main catalogue as the schema script of version 55 made it, with items, repeated
    // attribute values linked from both link tables and the cached lists.
    void makeV55(const QString& path)
    {
        RawDb db(path);
        const QString init = readData(QStringLiteral("main_init_v55.sql"));
        ASSERT_TRUE(init.startsWith(QLatin1String("#Version 55\n")));
        for (const QString& statement :
             Database::splitStatements(init.mid(init.indexOf(QLatin1Char('\n')) + 1), QStringLiteral(";;;")))
            ASSERT_TRUE(db.exec(statement));
        ASSERT_TRUE(db.exec(readData(QStringLiteral("main_preload_v55.sql"))));
        insertItems(db);
        ASSERT_TRUE(
            db.exec(QStringLiteral(
                        "INSERT INTO AttributeValues VALUES (2, 12, 'Canon', NULL, NULL), (3, 18, NULL, 100, NULL),"
                        " (4, 18, NULL, 100, NULL), (5, 16, NULL, NULL, 35.0), (7, 16, NULL, NULL, 35.0),"
                        " (9, 12, 'canon', NULL, NULL);"
                        "INSERT INTO MediaAttribs VALUES (1, 2), (1, 3), (1, 4), (2, 7), (2, 9);"
                        "UPDATE Media SET CachedAttributes = '1,2,3,4' WHERE Id = 1;"
                        "UPDATE Media SET CachedAttributes = '1,7,,x,9' WHERE Id = 2;"
                        "INSERT INTO EditsSearch (rowid, EditId, Path, FileName) VALUES (1, '%1', 'photos a', 'a jpg');"
                        "PRAGMA user_version = 55;")
                        .arg(QLatin1String(kMaster))));
    }

    testutils::TempDir dir_;
};

TEST_F(DatabaseTest, FreshCatalogueHoldsTheAttributesAndCountersAndIsKeptByLaterStarts)
{
    CapturedLog log;
    auto main = mainDb();
    auto extra = extraDb();
    ASSERT_TRUE(main->init(false));
    ASSERT_TRUE(extra->init(false));
    EXPECT_TRUE(main->created());
    EXPECT_TRUE(extra->created());
    EXPECT_EQ(log.count("Warning: Preload script does not contain any commands: "), 1);
    EXPECT_TRUE(main->init(false)); // second call: no work
    main->shutdown();
    extra->shutdown();

    RawDb raw(mainPath());
    EXPECT_EQ(raw.rows(QStringLiteral("PRAGMA user_version")), QStringLiteral("56\n"));
    EXPECT_EQ(raw.rows(QStringLiteral("SELECT count(*), min(Id), max(Id) FROM Attributes")), "22|1|22\n");
    EXPECT_EQ(raw.rows(QStringLiteral("SELECT Name FROM Attributes WHERE Id IN (1, 15, 22) ORDER BY Id")),
              "MPR_Name\nMPR_35mmFocalLength\nMPR_Flash\n");
    EXPECT_EQ(raw.rows(QStringLiteral("SELECT * FROM IdCounters")), "1|0|0\n");
    EXPECT_EQ(raw.rows(QStringLiteral("SELECT (SELECT count(*) FROM Edits) + (SELECT count(*) FROM MediaFiles) + "
                                      "(SELECT count(*) FROM AttributeValues) + (SELECT count(*) FROM Folders)")),
              "0\n");
    RawDb rawExtra(extraPath());
    EXPECT_EQ(rawExtra.rows(QStringLiteral("PRAGMA user_version")), "2\n");
    EXPECT_EQ(rawExtra.rows(QStringLiteral("SELECT * FROM IdCounters")), "1|0\n");

    // An equal version keeps every row.
    raw.exec(QStringLiteral("INSERT INTO Folders (Path) VALUES ('/photos/a/')"));
    const QString before = raw.dump();
    auto again = mainDb();
    ASSERT_TRUE(again->init(false));
    EXPECT_FALSE(again->created());
    EXPECT_TRUE(again->backupPath().isEmpty());
    again->shutdown();
    EXPECT_EQ(raw.dump(), before);
}

TEST_F(DatabaseTest, FoldersAndFileNamesDifferingInCaseAreTwoAndKeywordsStayCaseBlind)
{
    auto main = mainDb();
    ASSERT_TRUE(main->init(false));
    QSqlQuery q(main->dbConnection());
    EXPECT_TRUE(q.exec(QStringLiteral("INSERT INTO Folders (Path) VALUES ('/photos/a/'), ('/photos/A/')")));
    EXPECT_FALSE(q.exec(QStringLiteral("INSERT INTO Folders (Path) VALUES ('/photos/a/')")));
    EXPECT_TRUE(q.exec(QStringLiteral("SELECT count(*) FROM Folders WHERE Path = '/photos/A/'")) && q.next());
    EXPECT_EQ(q.value(0).toInt(), 1);
    EXPECT_FALSE(q.exec(QStringLiteral("INSERT INTO Attributes VALUES (30, 'mpr_name')")));
    // A repeated attribute value is refused now, for each kind of value.
    EXPECT_TRUE(
        q.exec(QStringLiteral("INSERT INTO AttributeValues VALUES (0, 12, 'Canon', NULL, NULL), "
                              "(1, 18, NULL, 100, NULL), (2, 16, NULL, NULL, 3.5), (3, 12, 'canon', NULL, NULL)")));
    EXPECT_FALSE(q.exec(QStringLiteral("INSERT INTO AttributeValues VALUES (4, 12, 'Canon', NULL, NULL)")));
    EXPECT_FALSE(q.exec(QStringLiteral("INSERT INTO AttributeValues VALUES (4, 18, NULL, 100, NULL)")));
    EXPECT_FALSE(q.exec(QStringLiteral("INSERT INTO AttributeValues VALUES (4, 16, NULL, NULL, 3.5)")));
    q.finish();
    main->shutdown();
}

TEST_F(DatabaseTest, DateTimesAreStoredAsUtcTextThatSortsInTimeOrder)
{
    auto main = mainDb();
    ASSERT_TRUE(main->init(false));
    QSqlQuery q(main->dbConnection());
    ASSERT_TRUE(q.prepare(QStringLiteral("INSERT INTO MediaFiles (FileName, FileType, LastModified, "
                                         "SidecarLastModified) VALUES (:n, 1, :t, :s)")));
    // 05:06:07 UTC written from +02:00, then 04:00 UTC written from -03:00 (later local text).
    const QDateTime first(QDate(2021, 3, 4), QTime(7, 6, 7), Qt::OffsetFromUTC, 2 * 3600);
    const QDateTime second(QDate(2021, 3, 4), QTime(1, 0, 0), Qt::OffsetFromUTC, -3 * 3600);
    for (const auto& [name, time] :
         {std::make_pair(QStringLiteral("b"), first), std::make_pair(QStringLiteral("a"), second)}) {
        q.bindValue(QStringLiteral(":n"), name);
        q.bindValue(QStringLiteral(":t"), Database::dateTimeValue(time));
        q.bindValue(QStringLiteral(":s"), Database::dateTimeValue(QDateTime()));
        ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
    }
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT FileName, LastModified, SidecarLastModified IS NULL FROM MediaFiles "
                                      "ORDER BY LastModified")));
    QStringList rows;
    while (q.next())
        rows << q.value(0).toString() + QLatin1Char(' ') + q.value(1).toString() + QLatin1Char(' ')
                + q.value(2).toString();
    EXPECT_EQ(
        rows,
        QStringList({QStringLiteral("a 2021-03-04T04:00:00.000Z 1"), QStringLiteral("b 2021-03-04T05:06:07.000Z 1")}));
    q.finish();
    main->shutdown();
}

TEST_F(DatabaseTest, OlderCatalogueIsCopiedThenRaisedKeepingEveryRowAndMergingRepeats)
{
    makeV55(mainPath());
    RawDb raw(mainPath());
    const QString v55 = raw.dump();
    ASSERT_TRUE(v55.contains(QLatin1String("version 55")));

    CapturedLog log;
    auto main = mainDb();
    ASSERT_TRUE(main->init(false));
    EXPECT_FALSE(main->created());
    EXPECT_EQ(main->backupPath(), mainPath() + QStringLiteral(".bak-v55"));
    main->shutdown();

    RawDb backup(main->backupPath());
    EXPECT_EQ(backup.dump(), v55);

    EXPECT_EQ(raw.rows(QStringLiteral("PRAGMA user_version")), "56\n");
    // Every item and its rows are still there.
    for (const char* table : {"Edits", "FolderEdits", "RenderParams", "VirtualPathEdits", "EditAttribs"})
        EXPECT_EQ(raw.rows(QStringLiteral("SELECT count(*) FROM %1").arg(QLatin1String(table))), "3\n") << table;
    EXPECT_EQ(raw.rows(QStringLiteral("SELECT Id, FileName, LastModified FROM MediaFiles ORDER BY Id")),
              "1|a.jpg|2021-03-04T05:06:07.000Z\n2|B.jpg|2021-03-04T05:06:07.000Z\n");
    EXPECT_EQ(raw.rows(QStringLiteral("SELECT count(*) FROM Attributes")), "22\n");
    // Repeats merged into the smallest id; 'canon' is another value than 'Canon'.
    EXPECT_EQ(raw.rows(QStringLiteral("SELECT Id FROM AttributeValues ORDER BY Id")), "0\n1\n3\n5\n9\n");
    EXPECT_EQ(raw.rows(QStringLiteral("SELECT MediaId, ValueId FROM MediaAttribs ORDER BY 1, 2")),
              "1|1\n1|3\n2|1\n2|5\n2|9\n");
    EXPECT_EQ(raw.rows(QStringLiteral("SELECT Id, CachedAttributes FROM Media ORDER BY Id")), "1|1,3\n2|1,5,,x,9\n");
    EXPECT_EQ(raw.rows(QStringLiteral("SELECT * FROM IdCounters")), "1|10|5\n");
    EXPECT_EQ(raw.rows(QStringLiteral("PRAGMA foreign_key_check")), "");
    // The search table survived the rebuild of the tables around it.
    RawDb search(mainPath());
    EXPECT_EQ(search.rows(QStringLiteral("SELECT EditId FROM EditsSearch WHERE EditsSearch MATCH 'photos'")),
              QString::fromLatin1(kMaster) + QLatin1Char('\n'));
    EXPECT_TRUE(search.exec(QStringLiteral("INSERT INTO Folders (Path) VALUES ('/photos/A/')")));

    // The raised file is current: the next start keeps it.
    auto again = mainDb();
    ASSERT_TRUE(again->init(false));
    EXPECT_TRUE(again->backupPath().isEmpty());
    again->shutdown();
}

TEST_F(DatabaseTest, OlderExtraFileGetsItsCounterAfterTheLargestPath)
{
    {
        RawDb raw(extraPath());
        const QString init = readData(QStringLiteral("extra_init_v1.sql"));
        for (const QString& s :
             Database::splitStatements(init.mid(init.indexOf(QLatin1Char('\n')) + 1), QStringLiteral(";;;")))
            ASSERT_TRUE(raw.exec(s));
        raw.exec(QStringLiteral("INSERT INTO VirtualPaths VALUES (4, 'Keywords/Red'), (11, 'Keywords/red');"
                                "PRAGMA user_version = 1;"));
    }
    auto extra = extraDb();
    ASSERT_TRUE(extra->init(false));
    extra->shutdown();
    RawDb raw(extraPath());
    EXPECT_EQ(raw.rows(QStringLiteral("SELECT * FROM IdCounters")), "1|12\n");
    EXPECT_EQ(raw.rows(QStringLiteral("SELECT count(*) FROM VirtualPaths")), "2\n");
    EXPECT_EQ(raw.rows(QStringLiteral("PRAGMA user_version")), "2\n");
}

TEST_F(DatabaseTest, FailedStepLeavesTheFileAsItWasBesideItsCopy)
{
    makeV55(mainPath());
    {
        // A link to a value that does not exist: a broken reference the step did not make.
        RawDb raw(mainPath());
        raw.exec(QStringLiteral("PRAGMA foreign_keys = 0; INSERT INTO EditAttribs VALUES ('%1', 8)")
                     .arg(QLatin1String(kOther)));
    }
    RawDb raw(mainPath());
    const QString before = raw.dump();
    // A missing step fails after the copy and changes nothing.
    auto main = mainDb();
    main->setStepScriptPattern(dir_.filePath(QStringLiteral("missing_%1.sql")));
    CapturedLog log;
    EXPECT_FALSE(main->init(false));
    EXPECT_EQ(log.count("No script raises the database"), 1);
    EXPECT_TRUE(QFile::exists(mainPath() + QStringLiteral(".bak-v55")));
    EXPECT_EQ(raw.dump(), before);

    // A step whose statement fails part-way is rolled back whole.
    dir_.writeFile(QStringLiteral("bad_55.sql"),
                   "CREATE TABLE Extra (x);;;\nDROP TABLE Folders;;;\nSELECT nothing FROM nowhere;;;\n");
    auto bad = mainDb();
    bad->setStepScriptPattern(dir_.filePath(QStringLiteral("bad_%1.sql")));
    EXPECT_FALSE(bad->init(false));
    EXPECT_EQ(bad->backupPath(), mainPath() + QStringLiteral(".bak-v55-2")); // the first copy is kept
    EXPECT_EQ(raw.dump(), before);
    EXPECT_EQ(raw.rows(QStringLiteral("PRAGMA foreign_keys")), "0\n");

    // The real step goes through with the dangling link kept as it was.
    auto good = mainDb();
    EXPECT_TRUE(good->init(false));
    good->shutdown();
    EXPECT_EQ(raw.rows(QStringLiteral("SELECT count(*) FROM EditAttribs WHERE ValueId = 8")), "1\n");
}

TEST_F(DatabaseTest, NewerCatalogueIsRefusedUntouched)
{
    {
        auto main = mainDb();
        ASSERT_TRUE(main->init(false));
        main->shutdown();
        RawDb(mainPath()).exec(QStringLiteral("PRAGMA user_version = 57"));
    }
    const QByteArray bytes = fileBytes(mainPath());
    CapturedLog log;
    auto main = mainDb();
    EXPECT_FALSE(main->init(false));
    EXPECT_TRUE(main->dbConnection().connectionName().isEmpty());
    EXPECT_EQ(main->userNotices().size(), 1);
    EXPECT_EQ(log.count("has schema version 57"), 1);
    EXPECT_EQ(fileBytes(mainPath()), bytes);
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files).size(), 1);
}

TEST_F(DatabaseTest, UnreadableFileIsMovedAsideWithItsCompanionsAndReplaced)
{
    struct Case
    {
        const char* name;
        bool truncate;
        bool companions;
    };
    for (const Case& c :
         {Case{"garbage", false, true}, Case{"truncated", true, false}, Case{"truncated header", true, true}}) {
        SCOPED_TRACE(c.name);
        const QString path = dir_.filePath(QString::fromLatin1(c.name) + QStringLiteral(".db"));
        QByteArray bytes;
        if (c.truncate) {
            auto made = mainDb(path);
            ASSERT_TRUE(made->init(false));
            made->shutdown();
            bytes = fileBytes(path);
            bytes.truncate(c.companions ? 60 : bytes.size() / 2);
        } else {
            bytes = QByteArray(5000, 'g');
        }
        dir_.writeFile(QFileInfo(path).fileName(), bytes);
        if (c.companions) {
            dir_.writeFile(QFileInfo(path).fileName() + QStringLiteral("-wal"), "wal bytes");
            dir_.writeFile(QFileInfo(path).fileName() + QStringLiteral("-shm"), "shm bytes");
        }

        auto main = mainDb(path);
        ASSERT_TRUE(main->init(false));
        EXPECT_TRUE(main->created());
        EXPECT_EQ(main->userNotices().size(), 1);
        const QString aside = main->movedAsidePath();
        EXPECT_TRUE(aside.startsWith(path + QStringLiteral(".unreadable-"))) << aside.toStdString();
        main->shutdown();
        EXPECT_EQ(fileBytes(aside), bytes);
        if (c.companions) {
            EXPECT_EQ(fileBytes(aside + QStringLiteral("-wal")), "wal bytes");
            EXPECT_EQ(fileBytes(aside + QStringLiteral("-shm")), "shm bytes");
        }
        EXPECT_EQ(RawDb(path).rows(QStringLiteral("SELECT count(*) FROM Attributes")), "22\n");
    }
}

TEST_F(DatabaseTest, LockedFileIsNotTakenForAVersionAndStaysAsItIs)
{
    {
        auto main = mainDb();
        ASSERT_TRUE(main->init(false));
        main->shutdown();
    }
    RawDb locker(mainPath());
    ASSERT_TRUE(locker.exec(QStringLiteral("PRAGMA journal_mode = DELETE")));
    ASSERT_TRUE(locker.exec(QStringLiteral("BEGIN EXCLUSIVE; INSERT INTO Folders (Path) VALUES ('/x/')")));
    const QByteArray bytes = fileBytes(mainPath());
    auto main = mainDb();
    EXPECT_FALSE(main->init(false));
    EXPECT_TRUE(main->movedAsidePath().isEmpty());
    EXPECT_TRUE(main->backupPath().isEmpty());
    EXPECT_EQ(fileBytes(mainPath()), bytes);
    ASSERT_TRUE(locker.exec(QStringLiteral("ROLLBACK")));
    EXPECT_TRUE(main->init(false)); // a failed init left no connection: the next one tries again
    main->shutdown();
}

TEST_F(DatabaseTest, ResetMovesTheFileAsideAndBuildsANewOne)
{
    {
        auto main = mainDb();
        ASSERT_TRUE(main->init(false));
        QSqlQuery(main->dbConnection()).exec(QStringLiteral("INSERT INTO Folders (Path) VALUES ('/kept/')"));
        main->shutdown();
    }
    auto main = mainDb();
    ASSERT_TRUE(main->init(true));
    EXPECT_TRUE(main->created());
    EXPECT_TRUE(main->movedAsidePath().startsWith(mainPath() + QStringLiteral(".reset-")));
    main->shutdown();
    EXPECT_EQ(RawDb(main->movedAsidePath()).rows(QStringLiteral("SELECT Path FROM Folders")), "/kept/\n");
    EXPECT_EQ(RawDb(mainPath()).rows(QStringLiteral("SELECT count(*) FROM Folders")), "0\n");
}

TEST_F(DatabaseTest, ScriptFormsAndFailures)
{
    struct Case
    {
        const char* name;
        QByteArray init;
        QByteArray preload;
        bool ok;
        const char* version; // stored afterwards
        const char* tables;
        const char* logged;
    };
    const Case cases[] = {
        {"failing statement", "#Version 3\nCREATE TABLE A (x);;;\nCREATE TABLE B (;;;\n", QByteArray(), false, "0\n",
         "", "Error preparing sql. SQL: CREATE TABLE B ("},
        {"failing preload", "#Version 3\nCREATE TABLE A (x);;;\n", "INSERT INTO A VALUES (1);INSERT INTO B VALUES (1)",
         false, "0\n", "", "Init DB "},
        {"double-quoted preload literal", "#Version 3\nCREATE TABLE A (x);;;\n", "INSERT INTO A VALUES (\"text\")",
         false, "0\n", "", "no such column: text"},
        {"version word not a number", "#Version x\nCREATE TABLE A (x);;;\n", QByteArray(), true, "0\n", "A\n",
         "Invalid version value: #Version x"},
        {"blank piece after the last separator", "#Version 4\nCREATE TABLE A (x);;;\n  \n\t;;;\n", QByteArray(), true,
         "4\n", "A\n", nullptr},
        {"no statements", "#Version 5\n", QByteArray(), true, "5\n", "",
         "Error: Schema initialization script does not contain any commands: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testutils::TempDir dir;
        auto db = std::make_unique<Database>(QStringLiteral("test_db"));
        db->setPath(dir.filePath(QStringLiteral("test.db")));
        db->setInitScript(dir.writeFile(QStringLiteral("init.sql"), c.init));
        if (!c.preload.isNull())
            db->setPreloadScript(dir.writeFile(QStringLiteral("preload.sql"), c.preload));
        CapturedLog log;
        EXPECT_EQ(db->init(false), c.ok);
        if (c.logged) {
            EXPECT_EQ(log.count(c.logged), 1);
        }
        db->shutdown();
        if (QFile::exists(db->path())) {
            RawDb raw(db->path());
            EXPECT_EQ(raw.rows(QStringLiteral("PRAGMA user_version")), c.version);
            EXPECT_EQ(raw.rows(QStringLiteral("SELECT name FROM sqlite_master")), c.tables);
        } else {
            EXPECT_FALSE(c.ok);
        }
    }

    CapturedLog log;
    auto noHeader = scriptDb("CREATE TABLE A (x);;;\n");
    EXPECT_FALSE(noHeader->init(false));
    EXPECT_EQ(log.count("Error: Invalid schema initialization script version: -1"), 1);
    EXPECT_FALSE(QFile::exists(noHeader->path()));
}

TEST_F(DatabaseTest, DeletedMasterAndDeletedFileTakeTheirRowsAlong)
{
    auto main = mainDb();
    ASSERT_TRUE(main->init(false));
    main->shutdown();
    RawDb raw(mainPath());
    ASSERT_TRUE(raw.exec(QStringLiteral("PRAGMA foreign_keys = 1")));
    insertItems(raw);
    const QString count = QStringLiteral("SELECT (SELECT count(*) FROM Edits), (SELECT count(*) FROM FolderEdits), "
                                         "(SELECT count(*) FROM RenderParams), (SELECT count(*) FROM EditAttribs), "
                                         "(SELECT count(*) FROM VirtualPathEdits), (SELECT count(*) FROM Media), "
                                         "(SELECT count(*) FROM MediaAttribs), (SELECT count(*) FROM MediaFiles)");
    EXPECT_EQ(raw.rows(count), "3|3|3|3|3|2|2|2\n");
    ASSERT_TRUE(raw.exec(QStringLiteral("DELETE FROM Edits WHERE Id = '%1'").arg(QLatin1String(kMaster))));
    EXPECT_EQ(raw.rows(count), "1|1|1|1|1|2|2|2\n");
    ASSERT_TRUE(raw.exec(QStringLiteral("DELETE FROM MediaFiles WHERE Id = 2")));
    EXPECT_EQ(raw.rows(count), "0|0|0|0|0|1|1|1\n");
    EXPECT_EQ(raw.rows(QStringLiteral("SELECT count(*) FROM Folders")), "1\n");
}

class DatabaseRoutingTest : public DatabaseTest
{
protected:
    void SetUp() override
    {
        registerDBQueryTypes();
        db_ = mainDb();
        ASSERT_TRUE(db_->init(false));
    }
    void TearDown() override { db_->shutdown(); }

    std::unique_ptr<Database> db_;
};

TEST_F(DatabaseRoutingTest, QueriesReachTheirProcessorOrAreAnsweredFailed)
{
    CapturedLog log;
    // Without a writer or a reader nothing can run.
    DBQuery write(QStringLiteral("INSERT INTO Folders (Path) VALUES ('/a/')"));
    DBQuery read(QStringLiteral("SELECT 1"));
    Recorder writeWatch(write);
    Recorder readWatch(read);
    db_->execQuery(write);
    db_->execQuery(read);
    EXPECT_TRUE(waitFor([&] { return writeWatch.ended() && readWatch.ended(); }));
    EXPECT_EQ(writeWatch.log,
              QStringList{QStringLiteral("failed:Database::execQuery - _dbWriter is invalid - ignoring request.")});
    EXPECT_EQ(readWatch.log,
              QStringList{QStringLiteral("failed:Database::execQuery - _dbReader is invalid - ignoring request.")});

    db_->createWriter(QStringLiteral("main_dbWriter"));
    db_->createReader(QStringLiteral("main_dbReader"));
    // Mode 3 (a group that reads and writes) goes to the writer, which commits it.
    DBQuery insert(QStringLiteral("INSERT INTO Folders (Path) VALUES ('/b/')"));
    DBQuery select(QStringLiteral("SELECT count(*) FROM Folders"));
    Recorder insertWatch(insert);
    Recorder selectWatch(select);
    QueryGroup both(insert, {}, 50, QUuid());
    both.add(select);
    ASSERT_EQ(both.mode, quint32(DBQueryRead | DBQueryWrite));
    db_->execQueryGroup(both);
    EXPECT_TRUE(waitFor([&] { return insertWatch.ended() && selectWatch.ended(); }));
    EXPECT_EQ(insertWatch.count(QStringLiteral("commited")), 1);
    EXPECT_EQ(selectWatch.count(QStringLiteral("commited")), 1);

    // Mode 0 is dropped with its log line and failed.
    DBQuery nowhere(QStringLiteral("SELECT 2"));
    Recorder nowhereWatch(nowhere);
    QueryGroup none(nowhere, {}, 50, QUuid());
    none.mode = 0;
    db_->execQueryGroup(none);
    EXPECT_TRUE(waitFor([&] { return nowhereWatch.ended(); }));
    EXPECT_EQ(nowhereWatch.log,
              QStringList{QStringLiteral("failed:Database::execQueryGroup - invalid DBQueryMode: 0.")});
    EXPECT_EQ(log.count("Database::execQueryGroup - invalid DBQueryMode: 0."), 1);
}

TEST_F(DatabaseRoutingTest, SingleQueryGroupTakesTheSmallerPriority)
{
    EXPECT_EQ(Database::singleQueryGroup(DBQuery(QStringLiteral("SELECT 1"), 10)).priority, 10);
    const QueryGroup group = Database::singleQueryGroup(DBQuery(QStringLiteral("DELETE FROM Folders"), 80));
    EXPECT_EQ(group.priority, 50);
    EXPECT_EQ(group.queries.size(), 1);
    EXPECT_EQ(group.database, 1);
    EXPECT_EQ(group.mode, quint32(DBQueryWrite));
}

TEST_F(DatabaseRoutingTest, ThreadTableKeepsOneThreadPerNameAndQuitsTheFirstLoader)
{
    auto flag = std::make_shared<std::atomic<bool>>(false);
    auto loader = db_->addThread(DBThread::Loading, QStringLiteral("A_loader"), flag);
    ASSERT_TRUE(loader);
    EXPECT_FALSE(flag->load());
    loader->start();
    EXPECT_TRUE(waitFor([&] { return flag->load(); }));
    flag->store(false);
    EXPECT_EQ(db_->addThread(DBThread::Loading, QStringLiteral("A_loader"), flag), loader);
    dbtest::drainEvents();
    EXPECT_FALSE(flag->load()); // not reset, not connected again

    auto second = db_->addThread(DBThread::Loading, QStringLiteral("B_loader"));
    auto idle = db_->addThread(DBThread::Loading, QStringLiteral("0_idle")); // never started
    second->start();
    EXPECT_TRUE(waitFor([&] { return second->isRunning(); }));
    EXPECT_TRUE(db_->hasRunningThreads());
    db_->requestQuit(DBThread::Loading);
    EXPECT_TRUE(waitFor([&] { return loader->isFinished(); }));
    EXPECT_TRUE(second->isRunning());
    EXPECT_FALSE(idle->isRunning());

    Database empty(QStringLiteral("none"));
    EXPECT_FALSE(empty.addThread(DBThread::Loading, QStringLiteral("x")));
}

} // namespace
