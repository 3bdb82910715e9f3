#include "CatalogueOpsSupport.h"
#include "FrameworkLib/db/DBOpParams.h"
#include "RawDb.h"

#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>
#include <QTemporaryDir>

#include <cstdio>
#include <random>

namespace {

using dbtest::photo;
using dbtest::setPaths;
using dbtest::vpath;
using P = MediaItemPropertyID;

const char* const kChildDb = "STROVAN_CRASH_CHILD_DB";
const char* const kChildTarget = "STROVAN_CRASH_CHILD_TARGET";

QString childPath()
{
    const QByteArray path = qgetenv(kChildDb);
    return path.isEmpty() ? QStringLiteral(":memory:") : QString::fromLocal8Bit(path);
}

class CatalogueCrashChild : public dbtest::CatalogueFixture
{
public:
    CatalogueCrashChild() : CatalogueFixture(childPath()) {}
};

// The child side of the test below: adds items, 50 an operation, until the catalogue
// holds the target, printing the id of every item as soon as its commit is reported.
TEST_F(CatalogueCrashChild, AddsUntilTheTarget)
{
    if (qEnvironmentVariableIsEmpty(kChildDb))
        GTEST_SKIP() << "run by CatalogueCrash.KilledAddsLeaveWholeItemsAndIdsAhead";
    const int target = qEnvironmentVariableIntValue(kChildTarget);
    int n = rows("SELECT count(*) FROM Edits").toInt();
    while (n < target) {
        QList<MediaItem> items;
        for (int i = n; i < n + 50 && i < target; ++i) {
            MediaItem item = photo(QStringLiteral("/photos/f%1/").arg(i / 500), QStringLiteral("IMG_%1.jpg").arg(i));
            item.setProperty(P::MPR_Title, QStringLiteral("title %1").arg(i));
            item.setProperty(P::MPR_CameraSerial, QStringLiteral("s%1").arg(i));
            item.setProperty(P::MPR_CameraMake, QStringLiteral("Make %1").arg(i % 5));
            setPaths(item,
                     {VirtualPath(QStringLiteral("kywd:||k%1|").arg(i % 40)),
                      VirtualPath(QStringLiteral("kywd:||k%1|s%2|").arg(i % 40).arg(i))});
            items << item;
        }
        QList<qint64> newIds;
        QList<VirtualPath> newPaths;
        DBUtil::assignVirtualPathIds(items, ids_, newIds, newPaths);
        DBOpAddVirtualPaths paths(newIds, newPaths, ids_);
        DBOpAddMediaItems op(ids_, items);
        op.runAfter(&paths);
        paths.buildDBQuery();
        op.buildDBQuery();
        waitAll({&paths, &op});
        for (const MediaItem& item : op.commitedMediaItems())
            std::printf("committed %s\n", qPrintable(item.id().toString()));
        std::fflush(stdout);
        ASSERT_EQ(op.outcome(), DBOp::Done);
        n += items.size();
    }
}

// What must hold of the file whenever the writer was killed.
void checkCatalogue(const QString& path, const QSet<QString>& reported)
{
    if (!QFileInfo::exists(path)) {
        EXPECT_TRUE(reported.isEmpty()); // killed before it made the file
        return;
    }
    dbtest::RawDb raw(path);
    if (raw.rows(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'Edits'")) != "1\n") {
        EXPECT_TRUE(reported.isEmpty()); // killed while it made the tables: nothing was added
        return;
    }
    EXPECT_EQ(raw.rows(QStringLiteral("PRAGMA integrity_check")), "ok\n");
    EXPECT_EQ(raw.rows(QStringLiteral("PRAGMA foreign_key_check")), "");
    EXPECT_TRUE(raw.exec(QStringLiteral("INSERT INTO EditsSearch (EditsSearch) VALUES ('integrity-check')")));
    // Whole items: each edit with its folder link, parameters, full-text row and media row.
    EXPECT_EQ(raw.rows(QStringLiteral("SELECT (SELECT count(*) FROM Edits) = (SELECT count(*) FROM FolderEdits), "
                                      "(SELECT count(*) FROM Edits) = (SELECT count(*) FROM RenderParams), "
                                      "(SELECT count(*) FROM Edits) = (SELECT count(*) FROM EditsSearch), "
                                      "(SELECT count(*) FROM Edits) = (SELECT count(*) FROM Media)")),
              "1|1|1|1\n");
    // Every link names a path row: nothing for the sweep at the next start.
    EXPECT_EQ(raw.rows(QStringLiteral("SELECT count(*) FROM VirtualPathEdits WHERE VirtualPathId NOT IN (SELECT Id "
                                      "FROM VirtualPaths)")),
              "0\n");
    const QStringList stored = raw.rows(QStringLiteral("SELECT Id FROM Edits")).split('\n', Qt::SkipEmptyParts);
    const QSet<QString> storedIds(stored.begin(), stored.end());
    int missing = 0;
    for (const QString& id : reported)
        missing += storedIds.contains(id) ? 0 : 1;
    EXPECT_EQ(missing, 0) << "of " << reported.size() << " reported commits";

    // Ids handed out after a restart lie above every stored or cached one.
    const auto largest = [&raw](const char* sql) { return raw.rows(QString::fromUtf8(sql)).trimmed().toLongLong(); };
    const qint64 value = qMax(
        largest("SELECT ifnull(max(Id), -1) FROM AttributeValues"),
        qMax(largest("SELECT ifnull(max(CAST(value AS INTEGER)), -1) FROM Edits, json_each('[' || CachedAttributes "
                     "|| ']') WHERE CachedAttributes IS NOT NULL"),
             largest("SELECT ifnull(max(CAST(value AS INTEGER)), -1) FROM Media, json_each('[' || CachedAttributes "
                     "|| ']') WHERE CachedAttributes IS NOT NULL")));
    const qint64 pathId = qMax(
        largest("SELECT ifnull(max(Id), -1) FROM VirtualPaths"),
        qMax(largest("SELECT ifnull(max(VirtualPathId), -1) FROM VirtualPathEdits"),
             largest("SELECT ifnull(max(CAST(value AS INTEGER)), -1) FROM Edits, json_each('[' || CachedVirtualPaths "
                     "|| ']') WHERE CachedVirtualPaths IS NOT NULL")));
    {
        const QString name = QUuid::createUuid().toString();
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(path);
            ASSERT_TRUE(db.open());
            const DBIdProvider reopened(db, db, true);
            EXPECT_GT(reopened.nextValueId(), value);
            EXPECT_GT(reopened.nextPathId(), pathId);
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
}

TEST(CatalogueCrash, KilledAddsLeaveWholeItemsAndIdsAhead)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("catalogue.db"));
    const int target = 20000;
    std::random_device device;
    const unsigned seed = device();
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> delay(50, 1500);
    SCOPED_TRACE(::testing::Message() << "seed " << seed);

    QSet<QString> reported;
    const auto runChild = [&](int killAfterMs) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kChildDb), path);
        env.insert(QString::fromLatin1(kChildTarget), QString::number(target));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=CatalogueCrashChild.AddsUntilTheTarget")});
        EXPECT_TRUE(child.waitForStarted());
        if (killAfterMs > 0) {
            child.waitForFinished(killAfterMs);
            child.kill(); // SIGKILL: no chance to finish a transaction
        }
        child.waitForFinished(-1);
        for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
            if (line.startsWith("committed "))
                reported.insert(QString::fromLatin1(line.mid(10).trimmed()));
        }
        return child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
    };
    for (int kill = 0; kill < 20; ++kill) {
        runChild(delay(random));
        checkCatalogue(path, reported);
        if (HasFailure())
            return;
    }
    EXPECT_TRUE(runChild(0));
    checkCatalogue(path, reported);
    dbtest::RawDb raw(path);
    EXPECT_EQ(raw.rows(QStringLiteral("SELECT count(*) FROM Edits")), QString::number(target) + "\n");
}

// The child side of the mixed test below: rounds of adds, edit updates, moves, folder
// renames, purges and virtual-path deletes, each kind through the operation factory and run
// in its order, printing "A <id>" for each add and "P <id>" for each purge reported committed
// ("p <id>" before a purge is handed over).
class CatalogueMixedCrashChild : public dbtest::CatalogueFixture
{
public:
    CatalogueMixedCrashChild() : CatalogueFixture(childPath()) {}

    QList<DBOp*> write(int type, const QList<MediaItem>& items, const QVariant& parameter = QVariant())
    {
        const QList<DBOp*> ops = createDBOps(ids_, type, items, parameter, nullptr);
        for (int i = 1; i < ops.size(); ++i)
            ops[i]->runAfter(ops[i - 1]);
        for (DBOp* op : ops)
            op->buildDBQuery();
        waitAll(ops);
        return ops;
    }
    static void report(const char* tag, const QList<DBOp*>& ops)
    {
        for (DBOp* op : ops) {
            for (const MediaItem& item : op->commitedMediaItems())
                std::printf("%s %s\n", tag, qPrintable(item.id().toString()));
        }
        std::fflush(stdout);
        qDeleteAll(ops);
    }
};

TEST_F(CatalogueMixedCrashChild, WritesEveryKindUntilKilled)
{
    if (qEnvironmentVariableIsEmpty(kChildDb))
        GTEST_SKIP() << "run by CatalogueCrash.KilledMixedWritesLoseNothingReportedAndLeaveNothingDangling";
    const int rounds = qEnvironmentVariableIntValue(kChildTarget);
    const QString run = QUuid::createUuid().toString(QUuid::Id128).left(8);
    QList<MediaItem> alive;
    for (int round = 0; round < rounds; ++round) {
        QList<MediaItem> added;
        for (int i = 0; i < 20; ++i) {
            MediaItem item = photo(QStringLiteral("/c/%1/f%2/").arg(run).arg(round % 3),
                                   QStringLiteral("IMG_%1_%2.jpg").arg(round).arg(i));
            item.setProperty(P::MPR_Title, QStringLiteral("title %1").arg(i));
            setPaths(item, {VirtualPath(QStringLiteral("kywd:||k%1|").arg((round + i) % 6))});
            added << item;
        }
        added << added.first().createVirtualCopy();
        report("A", write(DBOpAdd, added));
        alive << added;

        QList<MediaItem> updated;
        for (int i = 0; i < 5 && i < alive.size(); ++i) {
            MediaItem changed = alive[i].cloneIdentity();
            changed.setProperty(P::MPR_Name, QStringLiteral("round %1").arg(round));
            setPaths(changed, {VirtualPath(QStringLiteral("coll:||c%1|").arg(round % 4))});
            updated << changed;
        }
        report("U", write(DBOpEditUpdate, updated));

        QList<MediaItem> moved;
        for (int i = 5; i < 8 && i < alive.size(); ++i) {
            MediaItem item = alive[i].cloneIdentity();
            item.setFolder(QVariant::fromValue(FolderString(QStringLiteral("/c/%1/moved%2/").arg(run).arg(round % 2))));
            moved << item;
        }
        report("M", write(DBOpMove, moved));

        DBOpMoveAllParamsType rename;
        rename.from = {FolderString(QStringLiteral("/c/%1/f%2/").arg(run).arg((round + 1) % 3))};
        rename.to = {FolderString(QStringLiteral("/c/%1/r%2/").arg(run).arg(round))};
        report("R", write(DBOpMoveAll, {}, DBOpParams::toVariant(rename)));

        // A purge takes every edit of the file: the copies of a purged master go with it.
        QSet<QUuid> files;
        for (const MediaItem& item : alive.mid(0, 3))
            files.insert(item.masterId());
        QList<MediaItem> purged;
        QList<MediaItem> left;
        for (const MediaItem& item : qAsConst(alive))
            (files.contains(item.masterId()) ? purged : left) << item;
        alive = left;
        // Said before it is written: a purge killed after its commit took these legitimately.
        for (const MediaItem& item : qAsConst(purged))
            std::printf("p %s\n", qPrintable(item.id().toString()));
        std::fflush(stdout);
        report("P", write(DBOpPurge, purged));

        report("V",
               write(DBOpVirtualPathsDelete, {},
                     DBOpParams::toVariant(
                         DBOpDeleteVirtualPathsParamsType{VirtualPath(QStringLiteral("kywd:||k%1|").arg(round % 6))})));
    }
}

TEST(CatalogueCrash, KilledMixedWritesLoseNothingReportedAndLeaveNothingDangling)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("catalogue.db"));
    std::random_device device;
    const unsigned seed = device();
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> delay(30, 700);
    SCOPED_TRACE(::testing::Message() << "seed " << seed);

    QSet<QString> added;
    QSet<QString> purged;
    QSet<QString> purging;
    const auto runChild = [&](int killAfterMs) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kChildDb), path);
        env.insert(QString::fromLatin1(kChildTarget), QStringLiteral("1000"));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=CatalogueMixedCrashChild.WritesEveryKindUntilKilled")});
        EXPECT_TRUE(child.waitForStarted());
        child.waitForFinished(killAfterMs);
        child.kill(); // SIGKILL: no chance to finish a transaction
        child.waitForFinished(-1);
        for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
            const QString id = QString::fromLatin1(line.mid(2).trimmed());
            if (line.startsWith("A "))
                added.insert(id);
            else if (line.startsWith("P "))
                purged.insert(id);
            else if (line.startsWith("p "))
                purging.insert(id);
        }
    };
    for (int kill = 0; kill < 50; ++kill) {
        runChild(delay(random));
        if (!QFileInfo::exists(path))
            continue;
        dbtest::RawDb raw(path);
        if (raw.rows(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'Edits'")) != "1\n")
            continue; // killed while it made the tables
        EXPECT_EQ(raw.rows(QStringLiteral("PRAGMA integrity_check")), "ok\n");
        EXPECT_EQ(raw.rows(QStringLiteral("PRAGMA foreign_key_check")), "");
        EXPECT_TRUE(raw.exec(QStringLiteral("INSERT INTO EditsSearch (EditsSearch) VALUES ('integrity-check')")));
        // Whole items, and nothing for the sweeps at the next start.
        EXPECT_EQ(raw.rows(QStringLiteral(
                      "SELECT (SELECT count(*) FROM Edits) = (SELECT count(*) FROM FolderEdits), "
                      "(SELECT count(*) FROM Edits) = (SELECT count(*) FROM RenderParams), "
                      "(SELECT count(*) FROM Edits) = (SELECT count(*) FROM EditsSearch), "
                      "(SELECT count(*) FROM MediaFiles) = (SELECT count(*) FROM Media), "
                      "(SELECT count(*) FROM EditsSearch WHERE rowid NOT IN (SELECT SearchId FROM Edits)), "
                      "(SELECT count(*) FROM VirtualPathEdits WHERE VirtualPathId NOT IN (SELECT Id FROM "
                      "VirtualPaths))")),
                  "1|1|1|1|0|0\n");
        const QStringList stored = raw.rows(QStringLiteral("SELECT Id FROM Edits")).split('\n', Qt::SkipEmptyParts);
        const QSet<QString> storedIds(stored.begin(), stored.end());
        int lost = 0;
        int kept = 0;
        for (const QString& id : added)
            lost += storedIds.contains(id) || purging.contains(id) ? 0 : 1;
        for (const QString& id : purged)
            kept += storedIds.contains(id) ? 1 : 0;
        EXPECT_EQ(lost, 0) << "of " << added.size() << " reported adds";
        EXPECT_EQ(kept, 0) << "of " << purged.size() << " reported purges";
        if (HasFailure())
            return;
    }
    EXPECT_FALSE(added.isEmpty());
    EXPECT_FALSE(purged.isEmpty());
}

} // namespace
