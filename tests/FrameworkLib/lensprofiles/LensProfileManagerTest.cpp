#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>

#include "FrameworkLib/lensprofiles/LensProfileDatabase.h"
#include "FrameworkLib/lensprofiles/LensProfileManager.h"
#include "FrameworkLib/settings/ShellServices.h"

namespace {

QByteArray lensXml(const QString& maker, const QString& model, const QString& mount = "Nikon F")
{
    return QStringLiteral(
               "<lens><maker>%1</maker><model>%2</model><mount>%3</mount><cropfactor>1.5</cropfactor></lens>")
        .arg(maker, model, mount)
        .toUtf8();
}

QByteArray document(const QByteArray& body)
{
    return "<lensdatabase version=\"1\">" + body + "</lensdatabase>";
}

void write(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QStringList lines(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList result = QString::fromUtf8(f.readAll()).split('\n');
    if (!result.isEmpty() && result.last().isEmpty())
        result.removeLast();
    return result;
}

int rowCount(const QString& path, const QString& table)
{
    int count = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "lens-count");
        db.setDatabaseName(path);
        db.open();
        QSqlQuery q("select count(*) from " + table, db);
        if (q.next())
            count = q.value(0).toInt();
    }
    QSqlDatabase::removeDatabase("lens-count");
    return count;
}

QByteArray md5(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex();
}

// A persistent store in a folder of its own, imported from another folder.
struct ImportRun
{
    QTemporaryDir target;
    QTemporaryDir source;
    std::unique_ptr<LensProfileManager> manager;

    ImportRun() : manager(std::make_unique<LensProfileManager>("importer", nullptr))
    {
        manager->initialize(target.path());
        manager->waitForLoad();
    }
    QString storePath() const { return target.filePath("LensProfiles.db"); }
    QStringList log() const { return lines(target.filePath("LensProfiles.log")); }
    void add(const QString& name, const QByteArray& bytes) { write(source.filePath(name), bytes); }
    int import() { return manager->importProfiles(source.path()); }
    QStringList models()
    {
        QStringList list;
        manager->persistentStore()->getModels(list);
        list.sort();
        return list;
    }
};

class UserFolderShell : public ShellServices
{
public:
    explicit UserFolderShell(const QString& folder) : folder_(folder) {}
    QString userFolder() const override { return folder_; }

private:
    QString folder_;
};

struct UserFolderGuard
{
    explicit UserFolderGuard(const QString& folder)
    {
        ShellServices::install(std::make_shared<UserFolderShell>(folder));
    }
    ~UserFolderGuard() { ShellServices::install(nullptr); }
};

} // namespace

TEST(LensProfileManager, NamesAndAStoreThatWasNeverOpened)
{
    LensProfileManager main("main", nullptr);
    EXPECT_EQ(main.objectName(), "LensProfileManager-main");
    EXPECT_EQ(main.persistentStore()->objectName(), "LensProfileDatabase-main");
    EXPECT_EQ(LensProfileManager("importer", nullptr).objectName(), "LensProfileManager-importer");
    // Without initialize there is no store to import into: a failure, not "nothing rejected".
    QTemporaryDir dir;
    EXPECT_EQ(main.importProfiles(dir.path()), -1);
}

TEST(LensProfileManager, ImportOrderBlacklistAndLog)
{
    ImportRun run;
    // A normal open never creates the store.
    EXPECT_FALSE(QFile::exists(run.storePath()));
    const QByteArray a = document(lensXml("Nikon", "A lens"));
    const QByteArray b = document(lensXml("Sigma", "B lens"));
    const QByteArray c = document("<camera><maker>Canon Inc.</maker><model>Cam</model><mount>EF</mount>"
                                  "<cropfactor>1</cropfactor></camera>"
                                  + lensXml("Canon Inc.", "C lens")
                                        .replace("<maker>Canon Inc.</maker>",
                                                 "<maker>Canon Inc.</maker><maker "
                                                 "lang=\"en\">Canon</maker>")
                                  + lensXml("Tamron", "C two"));
    run.add("b.xml", b);
    run.add("A.xml", a);
    run.add("c.XML", c);
    run.add("notes.txt", "not listed");
    run.add("KessrowBlacklist.txt", "file:c.xml\n  file:b.xml  \nmaker:Canon\nMaker:Tamron\nmaker:Tamron:x\n");
    ASSERT_EQ(run.import(), 0);
    EXPECT_EQ(run.log(),
              (QStringList{"--------", "A.xml", "Found 1 lens profiles", "adding lens 'A lens'", "--------", "b.xml",
                           "skipped blacklisted file b.xml", "--------", "c.XML", "Found 2 lens profiles",
                           "adding camera 'Cam'", "skipped lens 'C lens' due to blacklisted maker 'Canon'",
                           "adding lens 'C two'", "--------", "checksum: " + md5(a + c), "Rejected 0 profiles"}));
    EXPECT_EQ(run.models(), (QStringList{"A lens", "C two"}));
    EXPECT_EQ(run.manager->persistentStore()->checksum(), md5(a + c));
    // The store is read-only again after the import.
    EXPECT_EQ(run.manager->persistentStore()->openMode(), ProfileDatabase::OpenMode::ReadOnly);

    // The same folder again gives the same checksum; one byte more changes it.
    ASSERT_EQ(run.import(), 0);
    EXPECT_EQ(run.manager->persistentStore()->checksum(), md5(a + c));
    run.add("A.xml", a + "\n");
    ASSERT_EQ(run.import(), 0);
    EXPECT_NE(run.manager->persistentStore()->checksum(), md5(a + c));
}

TEST(LensProfileManager, RejectedFilesStoreNothing)
{
    ImportRun run;
    const QByteArray good = document(lensXml("Nikon", "Good"));
    run.add("1-empty.xml", "");
    run.add("2-root.xml", "<lensdb/>");
    run.add("3-cut.xml", "<lensdatabase>" + lensXml("M", "Cut one") + lensXml("M", "Cut two") + "<lens><maker>");
    run.add("4-good.xml", good);
    QDir(run.source.path()).mkdir("5-folder.xml");
    ASSERT_EQ(run.import(), 4);
    const QStringList log = run.log();
    EXPECT_TRUE(log.at(2).startsWith("ERROR: XML parsing error: ")) << log.at(2).toStdString();
    EXPECT_EQ(log.at(5), "ERROR: data validation errors: Unexpected element: lensdb");
    EXPECT_TRUE(log.at(8).startsWith("ERROR: XML parsing error: "));
    EXPECT_EQ(log.at(15), "ERROR: Could not open XML for reading");
    EXPECT_EQ(log.last(), "Rejected 4 profiles");
    EXPECT_EQ(run.models(), QStringList{"Good"});
    EXPECT_EQ(run.manager->persistentStore()->checksum(), md5(good));
}

TEST(LensProfileManager, RefusedRecordsAreLoggedAndTheLogFollowsNoLink)
{
    ImportRun run;
    run.add("a.xml",
            document("<camera><maker>N</maker><model>D1</model><variant>v</variant></camera>"
                     "<camera><maker>n</maker><model>d1</model><variant>V</variant></camera>"
                     "<lens><maker>N</maker><mount>Lost</mount></lens>"
                     + lensXml("N", "Kept", "Kept mount")));
    // Entries that differ only in case keep both, upper case first.
    run.add("B.xml", document(lensXml("N", "Upper")));
    run.add("b.xml", document(lensXml("N", "Lower")));
    EXPECT_EQ(LensProfileManager::profileEntries(run.source.path()), (QStringList{"a.xml", "B.xml", "b.xml"}));
    QTemporaryDir elsewhere;
    write(elsewhere.filePath("victim"), "untouched");
    ASSERT_EQ(::symlink(QFile::encodeName(elsewhere.filePath("victim")).constData(),
                        QFile::encodeName(run.target.filePath("LensProfiles.log")).constData()),
              0);
    ASSERT_EQ(run.import(), 0);
    EXPECT_EQ(lines(elsewhere.filePath("victim")), QStringList{"untouched"});
    EXPECT_FALSE(QFileInfo(run.target.filePath("LensProfiles.log")).isSymLink());
    const QStringList log = run.log();
    const QStringList refused = log.filter("refused ");
    ASSERT_EQ(refused.size(), 2) << log.join('\n').toStdString();
    EXPECT_TRUE(refused[0].startsWith("refused camera 'd1': ") && refused[0].contains("UNIQUE"));
    EXPECT_TRUE(refused[1].startsWith("refused lens '': ") && refused[1].contains("NOT NULL"));
    EXPECT_EQ(run.models(), (QStringList{"Kept", "Lower", "Upper"}));
    // The refused lens has no mount links, not even under a made-up id.
    EXPECT_EQ(rowCount(run.storePath(), "Mount where Name = 'Lost'"), 0);
    EXPECT_EQ(rowCount(run.storePath(), "MountSupportsLens where LensProfileId = 0"), 0);
    std::vector<std::unique_ptr<XML::Lens>> lenses;
    run.manager->persistentStore()->getLensProfilesForMount("Kept mount", lenses);
    EXPECT_EQ(lenses.size(), 1u);
}

TEST(LensProfileManager, SpecialFilesAreRejectedAtOnce)
{
    ImportRun run;
    const QString folder = run.source.path();
    ASSERT_EQ(::symlink("/dev/zero", QFile::encodeName(folder + "/zero.xml").constData()), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder + "/fifo.xml").constData(), 0644), 0);
    ASSERT_EQ(::symlink(QFile::encodeName(folder + "/fifo.xml").constData(),
                        QFile::encodeName(folder + "/linked-fifo.xml").constData()),
              0);
    {
        QFile big(folder + "/big.xml");
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        ASSERT_TRUE(big.resize(17 * 1024 * 1024));
    }
    ASSERT_EQ(::symlink("/dev/zero", QFile::encodeName(folder + "/KessrowBlacklist.txt").constData()), 0);
    run.add("ok.xml", document(lensXml("M", "Fine")));
    ASSERT_EQ(run.import(), 4);
    EXPECT_EQ(run.log().count("ERROR: Could not open XML for reading"), 4);
    EXPECT_EQ(run.models(), QStringList{"Fine"});
}

TEST(LensProfileManager, LaterMountWinsAndEmptyFolderEmptiesTheStore)
{
    ImportRun run;
    run.add("a.xml", document("<mount><name>Nikon F</name><compat>M42</compat></mount>" + lensXml("N", "L")));
    run.add("B.xml", document("<mount><name>Nikon F</name><compat>Nikon F AF</compat></mount>"));
    ASSERT_EQ(run.import(), 0);
    EXPECT_EQ(run.manager->persistentStore()->getCompatibleMounts("Nikon F"), QStringList{"Nikon F AF"});

    QDir(run.source.path()).removeRecursively();
    ASSERT_EQ(run.import(), 0);
    EXPECT_TRUE(run.models().isEmpty());
    EXPECT_EQ(run.manager->persistentStore()->checksum(), QByteArray("d41d8cd98f00b204e9800998ecf8427e"));
    EXPECT_EQ(run.log().last(), "Rejected 0 profiles");
}

TEST(LensProfileManager, FailedImportKeepsTheOldStore)
{
    ImportRun run;
    const QByteArray first = document(lensXml("N", "First"));
    run.add("a.xml", first);
    ASSERT_EQ(run.import(), 0);
    run.add("b.xml", document(lensXml("N", "Second") + lensXml("N", "Third")));

    // The third insert of the rebuild fails: the import ends and the old store stays.
    for (int statements : {0, 2, 3, 12}) {
        SCOPED_TRACE(statements);
        {
            ProfileDatabase::InjectedFailure failure(statements);
            EXPECT_EQ(run.import(), -1);
        }
        EXPECT_TRUE(run.log().last().startsWith("ERROR: ")) << run.log().last().toStdString();
        EXPECT_EQ(run.models(), QStringList{"First"});
        EXPECT_EQ(run.manager->persistentStore()->checksum(), md5(first));
        EXPECT_FALSE(QFile::exists(run.storePath() + ".new"));
    }
}

TEST(LensProfileManager, ReadOnlyTargetKeepsTheOldStore)
{
    ImportRun run;
    const QByteArray first = document(lensXml("N", "First"));
    run.add("a.xml", first);
    ASSERT_EQ(run.import(), 0);
    run.add("b.xml", document(lensXml("N", "Second")));
    ::chmod(QFile::encodeName(run.target.path()).constData(), 0555);
    const bool writable = QFile(run.target.filePath("probe")).open(QIODevice::WriteOnly);
    int result = writable ? 0 : run.import();
    ::chmod(QFile::encodeName(run.target.path()).constData(), 0755);
    if (writable) {
        // Rights that write anywhere: a folder in the new store's place stops it instead.
        QFile::remove(run.target.filePath("probe"));
        ASSERT_TRUE(QDir(run.target.path()).mkpath("LensProfiles.db.new/inside"));
        result = run.import();
    }
    EXPECT_EQ(result, -1);
    EXPECT_TRUE(run.log().last().startsWith("ERROR: could not create")) << run.log().last().toStdString();
    EXPECT_EQ(run.models(), QStringList{"First"});
    EXPECT_EQ(run.manager->persistentStore()->checksum(), md5(first));
}

TEST(LensProfileManager, UserStoreAndChangeCheckAcrossRuns)
{
    QTemporaryDir home;
    UserFolderGuard guard(home.path());
    const QString name = "test-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QTemporaryDir system;
    auto changed = [&] {
        LensProfileManager manager(name, nullptr);
        manager.initialize(system.path());
        const bool first = manager.profilesChanged();
        EXPECT_EQ(manager.profilesChanged(), first);
        return first;
    };
    EXPECT_FALSE(changed()); // no user folder, no store

    const QString folder = LensProfileManager::userProfilesFolder();
    ASSERT_TRUE(QDir().mkpath(folder));
    write(folder + "/mine.xml", document(lensXml("Mine", "My lens")));
    EXPECT_TRUE(changed());
    {
        LensProfileManager manager(name, nullptr);
        manager.initialize(system.path());
        manager.waitForLoad();
        QStringList models;
        manager.userStore()->getModels(models);
        EXPECT_EQ(models, QStringList{"My lens"});
        EXPECT_EQ(lines(folder + "/userLensProfiles.log").last(), "Rejected 0 profiles");
    }
    EXPECT_FALSE(changed());
    {
        QFile touched(folder + "/mine.xml");
        ASSERT_TRUE(touched.open(QIODevice::ReadWrite));
        ASSERT_TRUE(touched.setFileTime(QDateTime::currentDateTime().addSecs(-100), QFileDevice::FileModificationTime));
    }
    EXPECT_TRUE(changed());
    {
        LensProfileManager importer(name, nullptr);
        importer.initialize(system.path());
        QTemporaryDir source;
        write(source.filePath("x.xml"), document(lensXml("N", "X")));
        ASSERT_EQ(importer.importProfiles(source.path()), 0);
    }
    EXPECT_TRUE(changed()); // the persistent store was rebuilt
    EXPECT_FALSE(changed());
    QSettings().remove("LensProfileManager-" + name);
}

TEST(LensProfileManager, DestroyedRightAfterInitialize)
{
    QTemporaryDir home;
    UserFolderGuard guard(home.path());
    ASSERT_TRUE(QDir().mkpath(LensProfileManager::userProfilesFolder()));
    for (int i = 0; i < 20; ++i)
        write(LensProfileManager::userProfilesFolder() + QString("/%1.xml").arg(i),
              document(lensXml("M", QString("Lens %1").arg(i))));
    QTemporaryDir system;
    for (int i = 0; i < 3; ++i) {
        LensProfileManager manager("main", nullptr);
        manager.initialize(system.path());
    }
}

TEST(LensProfileManager, ListsFromManyThreadsDuringTheStart)
{
    QTemporaryDir home;
    UserFolderGuard guard(home.path());
    ASSERT_TRUE(QDir().mkpath(LensProfileManager::userProfilesFolder()));
    for (int i = 0; i < 10; ++i)
        write(LensProfileManager::userProfilesFolder() + QString("/%1.xml").arg(i),
              document(lensXml("M", QString("Lens %1").arg(i))));
    QTemporaryDir system;
    LensProfileManager manager("main", nullptr);
    manager.initialize(system.path());
    std::atomic<int> full{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            manager.waitForLoad();
            for (int i = 0; i < 20; ++i) {
                QStringList models;
                manager.userStore()->getModels(models);
                if (models.size() == 10)
                    ++full;
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(full.load(), 8 * 20);
}

namespace {

QString lensfunFolder()
{
    const QString fromEnvironment = qEnvironmentVariable("STROVAN_LENSFUN_DIR");
    return fromEnvironment.isEmpty() ? QStringLiteral("/usr/share/lensfun/version_1") : fromEnvironment;
}

} // namespace

TEST(LensProfileManager, DebianCorpusImportsWholeAndTheSameTwice)
{
    if (QDir(lensfunFolder()).entryList({"*.xml"}, QDir::Files).isEmpty())
        GTEST_SKIP() << "no lensfun data (install liblensfun-data-v1)";
    QByteArray dumps[2];
    for (QByteArray& dump : dumps) {
        QTemporaryDir target;
        {
            LensProfileManager importer("importer", nullptr);
            importer.initialize(target.path());
            ASSERT_EQ(importer.importProfiles(lensfunFolder()), 0);
        }
        const QString store = target.filePath("LensProfiles.db");
        EXPECT_EQ(rowCount(store, "LensProfile"), 1172);
        EXPECT_EQ(rowCount(store, "Camera"), 883);
        QProcess sqlite;
        sqlite.start("sqlite3", {store, ".dump"});
        if (!sqlite.waitForFinished(60000) || sqlite.exitCode() != 0)
            GTEST_SKIP() << "no sqlite3 command";
        dump = sqlite.readAllStandardOutput();
    }
    EXPECT_FALSE(dumps[0].isEmpty());
    EXPECT_TRUE(dumps[0] == dumps[1]);
}
