#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "FrameworkLib/color/CameraProfileDatabase.h"
#include "FrameworkLib/color/CameraProfileManager.h"
#include "FrameworkLib/raw/ManagedCameraProfileSource.h"
#include "platform/dng/DngProfileWriter.h"

namespace {

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

QByteArray dcpBytes(const std::string& model, const std::string& name, double scale = 1.0)
{
    platform::dng::DngCameraProfile p;
    p.setName(name);
    p.setUniqueCameraModelRestriction(model);
    p.setCalibrationIlluminant1(21);
    const double m[9] = {0.7 * scale, -0.1, -0.05, -0.3, 1.1, 0.2, -0.05, 0.2, 0.6};
    p.setColorMatrix1(platform::dng::DngMatrix(3, 3, m));
    const std::vector<uint8_t> bytes = platform::dng::writeCameraProfileFile(p);
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), int(bytes.size()));
}

QByteArray profileXml(const QString& make, const QString& model, const QString& uniqueModel, bool supported = true,
                      const QString& profileName = "Standard")
{
    return QStringLiteral("<CameraProfile Supported=\"%1\"><CameraIdentity Make=\"%2\" Model=\"%3\"/>"
                          "<DNGCameraProfile UniqueCameraModel=\"%4\" ProfileName=\"%5\"/></CameraProfile>")
        .arg(supported ? "true" : "false", make, model, uniqueModel, profileName)
        .toUtf8();
}

class Folders : public DcpPresetFolders
{
public:
    QString factory, user;
    QString factoryDcpFolder() const override { return factory; }
    QString userDcpFolder() const override { return user; }
};

} // namespace

TEST(CameraProfileLoader, EmptyFoldersLogTheEmptyDigest)
{
    QTemporaryDir dir;
    CameraProfileDatabase db("Test", nullptr);
    db.open(":memory:");
    const QString log = dir.filePath("load.log");
    EXPECT_EQ(CameraProfileManager::loadProfileFolders(db, dir.path(), dir.path(), log), 0);
    EXPECT_EQ(readFile(log),
              QByteArray("Found the following DCP files:\n(end of DCP file list)\n--------\n"
                         "checksum:d41d8cd98f00b204e9800998ecf8427e\nRejected 0 profiles\n"));
    EXPECT_EQ(db.checksum(), QByteArray("d41d8cd98f00b204e9800998ecf8427e"));
}

TEST(CameraProfileLoader, AcceptsRejectsAndStoresEachDcpOnce)
{
    QTemporaryDir dir;
    const QString xml = dir.filePath("xml"), dcp = dir.filePath("dcp");
    const QByteArray top = dcpBytes("Cam One", "Standard", 1.0);
    writeFile(dcp + "/one.dcp", top);
    writeFile(dcp + "/sub/one-old.DCP", dcpBytes("Cam One", "Standard", 0.9)); // the top folder's file wins
    writeFile(dcp + "/two.dcp", dcpBytes("Cam Two", "Standard"));
    const QByteArray a = profileXml("Maker", "One", "Cam One");
    const QByteArray b = profileXml("Maker", "One Mk II", "Cam One");
    const QByteArray c = profileXml("Maker", "Two", "Cam Two", false);
    writeFile(xml + "/a.cameraProfile", a);
    writeFile(xml + "/b.cameraProfile", b);
    writeFile(xml + "/c.cameraProfile", c);
    writeFile(xml + "/d.cameraProfile", profileXml("Maker", "Case", "cam one"));
    writeFile(xml + "/e.cameraProfile", "<CameraProfile><CameraIdentity Make=\"M\"");
    writeFile(xml + "/ignored.xml", a);

    CameraProfileDatabase db("Test", nullptr);
    db.open(":memory:");
    const QString log = dir.filePath("import.log");
    EXPECT_EQ(CameraProfileManager::loadProfileFolders(db, xml, dcp, log), 2);

    const QString text = QString::fromUtf8(readFile(log));
    EXPECT_TRUE(text.contains("CameraModel=\"Cam One\", ProfileName=\"Standard\"\n"));
    EXPECT_TRUE(text.contains("a.cameraProfile\nSupported\nMaker One\n"));
    EXPECT_TRUE(text.contains("c.cameraProfile\nUnsupported\n"));
    EXPECT_TRUE(text.contains("d.cameraProfile\nERROR: could not find DCP file with CameraModel=\"cam one\", "
                              "ProfileName=\"Standard\"\n"));
    EXPECT_TRUE(text.contains("e.cameraProfile\nERROR: Could not parse XML\n   Parse Errors: "));
    EXPECT_TRUE(text.endsWith("Rejected 2 profiles\n"));

    // The checksum covers the accepted XML in listing order, then each stored DCP once.
    QCryptographicHash md5(QCryptographicHash::Md5);
    md5.addData(a);
    md5.addData(b);
    md5.addData(c);
    md5.addData(top);
    EXPECT_EQ(db.checksum(), md5.result().toHex());
    EXPECT_NE(db.findDcp("Cam One", "Standard"), nullptr);
    EXPECT_EQ(db.findDcp("Cam Two", "Standard"), nullptr); // only supported profiles bring their DCP
    EXPECT_NE(db.findCameraProfileRecord("maker", "two"), nullptr);
}

TEST(CameraProfileManager, LooksUpCachesPrefersUserProfilesAndImports)
{
    QTemporaryDir dir;
    const QString system = dir.filePath("system"), userData = dir.filePath("user");
    const QString xml = dir.filePath("import"), dcp = dir.filePath("import-dcp");
    QDir().mkpath(system);
    writeFile(dcp + "/main.dcp", dcpBytes("Nikon D1", "Standard"));
    writeFile(xml + "/d1.cameraProfile", profileXml("NIKON", "D1", "Nikon D1"));
    writeFile(xml + "/free.cameraProfile", profileXml("Other", "Free", "Nikon D1", false));
    writeFile(xml + "/shared.cameraProfile", profileXml("Both", "Cam", "Nikon D1"));
    writeFile(userData + "/CameraProfiles/user.dcp", dcpBytes("User Cam", "Mine"));
    writeFile(userData + "/CameraProfiles/user.cameraProfile", profileXml("Both", "Cam", "User Cam", true, "Mine"));

    CameraProfileManager manager("main", nullptr);
    EXPECT_EQ(manager.objectName(), "CameraProfileManager-main");
    manager.setUserDataFolder(userData);
    // Before initialize nothing is known.
    EXPECT_EQ(manager.findCameraProfile("NIKON", "D1"), nullptr);
    manager.initialize(system);
    EXPECT_EQ(manager.findCameraProfile("NIKON", "D1"), nullptr);
    EXPECT_TRUE(QFile::exists(userData + "/CameraProfiles/userCameraProfiles.log"));

    EXPECT_EQ(manager.importCameraProfiles(xml, dcp), 0);
    EXPECT_TRUE(QFile::exists(system + "/CameraProfiles.log"));

    const auto d1 = manager.findCameraProfile("NIKON", "D1");
    ASSERT_NE(d1, nullptr);
    EXPECT_EQ(manager.findCameraProfile("Nikon", "d1"), d1);
    EXPECT_EQ(d1->dngCameraProfile().name(), "Standard");

    const auto unsupported = manager.findCameraProfile("Other", "Free");
    ASSERT_NE(unsupported, nullptr);
    EXPECT_FALSE(unsupported->record().supported);
    EXPECT_TRUE(unsupported->dngCameraProfile().name().empty());

    const auto both = manager.findCameraProfile("Both", "Cam");
    ASSERT_NE(both, nullptr);
    EXPECT_EQ(both->record().dngCameraProfile.uniqueCameraModel, "User Cam");

    // A profile in use survives the import that replaces it.
    EXPECT_EQ(manager.importCameraProfiles(xml, dir.filePath("none")), 3);
    EXPECT_EQ(manager.findCameraProfile("NIKON", "D1"), nullptr);
    EXPECT_EQ(d1->record().cameraIdentities.at(0).model, "D1");
    EXPECT_EQ(d1->dngCameraProfile().uniqueCameraModelRestriction(), "Nikon D1");

    EXPECT_EQ(manager.importCameraProfiles(xml, dcp), 0);
    const QString checksum = manager.profilesChecksum();
    EXPECT_EQ(checksum.size(), 64); // main then user, 32 hex digits each

    // Raw decoding sees the same profile through its lookup service.
    ManagedCameraProfileSource source(&manager);
    const auto raw = source.findCameraProfile("nikon", "D1");
    ASSERT_NE(raw, nullptr);
    EXPECT_TRUE(raw->supported);
    EXPECT_EQ(raw->uniqueCameraModel, "Nikon D1");
    ASSERT_NE(raw->dngCameraProfile, nullptr);
    EXPECT_EQ(raw->dngCameraProfile->name(), "Standard");
}

TEST(CameraProfileManager, ImportLogReplacesOnlyTheSuffix)
{
    QTemporaryDir dir;
    const QString system = dir.filePath("store.db");
    QDir().mkpath(system);
    CameraProfileManager manager("importer", nullptr);
    manager.setUserDataFolder(dir.filePath("nouser"));
    manager.initialize(system);
    EXPECT_EQ(manager.importCameraProfiles(dir.filePath("none"), dir.filePath("none")), 0);
    EXPECT_TRUE(QFile::exists(system + "/CameraProfiles.log"));
}

TEST(CameraProfileManager, DcpFileLookupTakesBareNamesFromThePresetFolders)
{
    QTemporaryDir dir;
    const QString system = dir.filePath("system");
    QDir().mkpath(system);
    writeFile(dir.filePath("import/d1.cameraProfile"), profileXml("NIKON", "D1", "Nikon D1"));
    writeFile(dir.filePath("import/d1.dcp"), dcpBytes("Nikon D1", "Standard"));
    Folders folders;
    folders.factory = dir.filePath("factory");
    folders.user = dir.filePath("userdcp");
    writeFile(folders.user + "/Look.dcp", dcpBytes("Nikon D1", "Look"));
    writeFile(dir.filePath("outside.dcp"), dcpBytes("Nikon D1", "Outside"));

    CameraProfileManager manager("main", nullptr);
    manager.setUserDataFolder(dir.filePath("nouser"));
    manager.initialize(system);
    manager.importCameraProfiles(dir.filePath("import"), dir.filePath("import"));
    EXPECT_EQ(manager.findCameraProfileForDcp("Look.dcp"), nullptr); // no preset folders yet
    manager.setDcpPresetManager(&folders);
    const auto look = manager.findCameraProfileForDcp("Look.dcp");
    ASSERT_NE(look, nullptr);
    EXPECT_EQ(look->dngCameraProfile().name(), "Look");
    EXPECT_EQ(manager.findCameraProfileForDcp("look.DCP"), look);
    EXPECT_EQ(manager.findCameraProfileForDcp("../outside.dcp"), nullptr);
    EXPECT_EQ(manager.findCameraProfileForDcp("missing.dcp"), nullptr);
    manager.setDcpPresetManager(nullptr);
}
