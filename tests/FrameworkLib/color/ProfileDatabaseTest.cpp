#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>
#include <QVariant>

#include "FrameworkLib/color/CameraProfileDatabase.h"
#include "FrameworkLib/color/ProfileChangeDetector.h"

namespace {

int userVersion(const QString& path)
{
    int version = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "probe");
        db.setDatabaseName(path);
        db.open();
        QSqlQuery q(db);
        if (q.exec("pragma user_version") && q.next())
            version = q.value(0).toInt();
    }
    QSqlDatabase::removeDatabase("probe");
    return version;
}

const std::vector<CameraProfileRecord::CameraIdentity> kNikon = {{"Nikon", "Nikon D1"}, {"nikon", "NIKON D1"}};

QByteArray profileXml(const QString& model, const QString& make = "Nikon", const QString& camera = "Nikon D1")
{
    return QStringLiteral("<CameraProfile Supported=\"true\"><CameraIdentity Make=\"%1\" Model=\"%2\"/>"
                          "<DNGCameraProfile UniqueCameraModel=\"%3\" ProfileName=\"Std\"/></CameraProfile>")
        .arg(make, camera, model)
        .toUtf8();
}

} // namespace

TEST(ProfileDatabase, ScrambleIsReversibleAndLeavesCopiesAlone)
{
    QByteArray bytes("ABC");
    const QByteArray before = bytes;
    ProfileDatabase::scramble(bytes);
    EXPECT_NE(bytes, before);
    EXPECT_EQ(bytes.size(), 3);
    EXPECT_EQ(before, QByteArray("ABC"));
    ProfileDatabase::scramble(bytes);
    EXPECT_EQ(bytes, before);
    QByteArray empty;
    ProfileDatabase::scramble(empty);
    EXPECT_TRUE(empty.isEmpty());
}

TEST(ProfileDatabase, CreatesOnceThenOpensReadyAndKeepsOneChecksum)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("CameraProfiles.db");
    {
        CameraProfileDatabase db("Test", nullptr);
        EXPECT_EQ(db.objectName(), "CameraProfileDatabase-Test");
        db.open(path);
        ASSERT_TRUE(db.isReady());
        EXPECT_EQ(db.path(), path);
        EXPECT_TRUE(db.checksum().isEmpty());
        db.setChecksum("abc");
        db.setChecksum("0123");
        EXPECT_EQ(db.checksum(), QByteArray("0123"));
    }
    EXPECT_EQ(userVersion(path), 1);
    {
        CameraProfileDatabase db("Test", nullptr);
        db.open(path);
        ASSERT_TRUE(db.isReady());
        EXPECT_EQ(db.checksum(), QByteArray("0123"));
        db.clear();
        EXPECT_TRUE(db.checksum().isEmpty());
    }
}

TEST(ProfileDatabase, VersionsDecideReadiness)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("v.db");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "maker");
        db.setDatabaseName(path);
        db.open();
        QSqlQuery(db).exec("pragma user_version = 7");
    }
    QSqlDatabase::removeDatabase("maker");
    CameraProfileDatabase newer("Test", nullptr);
    newer.open(path);
    EXPECT_FALSE(newer.isReady());
    EXPECT_EQ(newer.findCameraProfileRecord("Nikon", "Nikon D1"), nullptr);
    EXPECT_TRUE(newer.checksum().isEmpty());
}

TEST(CameraProfileDatabase, StatementTextsAndMatchingRules)
{
    EXPECT_EQ(QString(CameraProfileDatabase::kCreateDcpSql),
              "create table DCP ( DCPId integer primary key, UniqueCameraModel text not null, ProfileName text not "
              "null, bytes text not null, unique ( UniqueCameraModel, ProfileName ) )");
    EXPECT_EQ(CameraProfileDatabase::statements().size(), 9);
    EXPECT_EQ(CameraProfileDatabase::statements().at(7),
              "select bytes from DCP where UniqueCameraModel = :UniqueCameraModel and ProfileName = :ProfileName");

    CameraProfileDatabase db("Test", nullptr);
    db.open(":memory:");
    ASSERT_TRUE(db.isReady());
    ASSERT_TRUE(db.addCameraProfile(profileXml("Nikon D1"), kNikon, "Nikon D1"));
    // The second identity differs only in case and is dropped; lookups ignore ASCII case.
    auto found = db.findCameraProfileRecord("NIKON", "nikon d1");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->dngCameraProfile.uniqueCameraModel, "Nikon D1");
    EXPECT_NE(db.findCameraProfileRecordByModel("nikon d1"), nullptr);

    // A later profile for the same camera keeps its row but not the identity.
    ASSERT_TRUE(db.addCameraProfile(profileXml("Other"), {{"Nikon", "Nikon D1"}}, "Other"));
    EXPECT_EQ(db.findCameraProfileRecord("Nikon", "Nikon D1")->dngCameraProfile.uniqueCameraModel, "Nikon D1");
    EXPECT_NE(db.findCameraProfileRecordByModel("Other"), nullptr);

    EXPECT_TRUE(db.addDcp("first", "M", "Std"));
    EXPECT_FALSE(db.addDcp("second", "M", "Std"));
    EXPECT_TRUE(db.addDcp("third", "M", "std"));
    // Stored bytes that are no camera profile read as none.
    EXPECT_EQ(db.findDcp("M", "Std"), nullptr);

    // A profile row that fails (no unique camera model) leaves its identities unclaimed.
    EXPECT_FALSE(db.addCameraProfile(profileXml("Later"), {{"Canon", "R"}}, QString()));
    ASSERT_TRUE(db.addCameraProfile(profileXml("Later", "Canon", "R"), {{"Canon", "R"}}, "Later"));
    ASSERT_NE(db.findCameraProfileRecord("Canon", "R"), nullptr);

    db.clear();
    EXPECT_EQ(db.findCameraProfileRecord("Nikon", "Nikon D1"), nullptr);
    EXPECT_EQ(db.findCameraProfileRecordByModel("Other"), nullptr);
}

TEST(CameraProfileDatabase, RecordsAreStoredScrambled)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("s.db");
    const QByteArray xml = profileXml("Nikon D1");
    {
        CameraProfileDatabase db("Test", nullptr);
        db.open(path);
        db.addCameraProfile(xml, kNikon, "Nikon D1");
    }
    QByteArray stored;
    {
        QSqlDatabase raw = QSqlDatabase::addDatabase("QSQLITE", "peek");
        raw.setDatabaseName(path);
        raw.open();
        QSqlQuery q(raw);
        if (q.exec("select bytes from CameraProfile") && q.next())
            stored = q.value(0).toByteArray();
    }
    QSqlDatabase::removeDatabase("peek");
    EXPECT_EQ(stored.size(), xml.size());
    EXPECT_NE(stored, xml);
    ProfileDatabase::scramble(stored);
    EXPECT_EQ(stored, xml);
}

TEST(ProfileChangeDetector, RemembersFolderAndChecksumAcrossRuns)
{
    QTemporaryDir dir;
    const QString group = "ProfileChangeDetectorTest-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QStringList patterns = {"*.cameraProfile", "*.dcp"};
    auto touch = [&](const QString& name) {
        QFile f(dir.filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write("x");
    };
    touch("a.cameraProfile");
    touch("b.dcp");
    touch("ignored.txt");

    auto run = [&](const QByteArray& checksum, const QString& folder) {
        ProfileChangeDetector d;
        d.check(group, checksum, folder, patterns);
        EXPECT_TRUE(d.isCheckDone());
        d.commit();
        return d.isChangeFound();
    };
    EXPECT_TRUE(run("sum", dir.path())); // first run: two files appeared
    EXPECT_FALSE(run("sum", dir.path())); // nothing touched
    touch("other.txt");
    EXPECT_FALSE(run("sum", dir.path())); // matches no pattern
    EXPECT_TRUE(run("sum2", dir.path())); // database rebuilt
    QFile::remove(dir.filePath("b.dcp"));
    EXPECT_TRUE(run("sum2", dir.path())); // a file went away

    // Without commit the state stays as before: the change is found again.
    touch("c.dcp");
    {
        ProfileChangeDetector d;
        d.check(group, "sum2", dir.path(), patterns);
        EXPECT_TRUE(d.isChangeFound());
    }
    EXPECT_TRUE(run("sum2", dir.path()));

    QSettings().remove(group);
    EXPECT_FALSE(run("sum", dir.filePath("missing"))); // nothing stored, no folder
    QSettings().remove(group);
}
