#include "CatalogueOpsSupport.h"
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

} // namespace
