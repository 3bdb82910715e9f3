#include <gtest/gtest.h>

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>

#include "FrameworkLib/lensprofiles/LensProfileDatabase.h"

using namespace XML;

namespace {

Lens makeLens(const QString& maker, const QString& model, const QStringList& mounts, double cropFactor,
              const QString& cropFactorText = QString())
{
    Lens lens;
    lens.maker = maker;
    lens.model = model;
    lens.mounts = mounts;
    lens.cropFactor = cropFactor;
    lens.cropFactorString = cropFactorText;
    lens.focal = {10, 20, 0};
    return lens;
}

QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// Runs statements on a file through a connection of its own, outside any store.
int onFile(const QString& path, const QStringList& statements)
{
    int version = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "lens-probe");
        db.setDatabaseName(path);
        db.open();
        QSqlQuery q(db);
        for (const QString& s : statements)
            q.exec(s);
        if (q.exec("pragma user_version") && q.next())
            version = q.value(0).toInt();
    }
    QSqlDatabase::removeDatabase("lens-probe");
    return version;
}

} // namespace

TEST(LensProfileDatabase, StoresListsAndClearsInMemory)
{
    LensProfileDatabase db("main", nullptr);
    EXPECT_EQ(db.objectName(), "LensProfileDatabase-main");
    db.open(":memory:");
    ASSERT_TRUE(db.isReady());

    db.setChecksum("asdf");
    EXPECT_EQ(db.checksum(), QByteArray("asdf"));
    std::vector<std::unique_ptr<Lens>> lenses;
    db.getLensProfilesForModel("BadModel", lenses);
    EXPECT_TRUE(lenses.empty());

    MountLinks links;
    const QString nikonModel = "Nikon AF Zoom-Nikkor 18-35mm f/3.5-4.5D IF-ED";
    ASSERT_EQ(db.addLensProfile(makeLens("Nikon", nikonModel, {"Nikon F AF"}, 1.528), links),
              LensProfileDatabase::AddResult::Stored);
    ASSERT_TRUE(db.addMounts(links));
    QStringList models;
    db.getModels(models);
    EXPECT_EQ(models, QStringList{nikonModel});
    db.getLensProfilesForModel(nikonModel, lenses);
    ASSERT_EQ(lenses.size(), 1u);
    EXPECT_EQ(lenses[0]->maker, "Nikon");
    EXPECT_EQ(lenses[0]->model, nikonModel);
    EXPECT_DOUBLE_EQ(lenses[0]->cropFactor, 1.528);
    QStringList cropFactors;
    db.getCropFactors("NIKON", nikonModel.toLower(), cropFactors);
    EXPECT_EQ(cropFactors, QStringList{"1.528"});

    Camera camera;
    camera.maker = "Canon";
    camera.model = "Canon PowerShot S100";
    camera.mount = "canonS100";
    camera.cropFactor = 1.0;
    EXPECT_EQ(db.addCamera(camera), LensProfileDatabase::AddResult::Stored);
    // The same camera with a variant, twice in other letter case: the second is refused.
    Camera variant = camera;
    variant.variant = "v";
    EXPECT_EQ(db.addCamera(variant), LensProfileDatabase::AddResult::Stored);
    variant.model = camera.model.toUpper();
    variant.variant = "V";
    EXPECT_EQ(db.addCamera(variant), LensProfileDatabase::AddResult::Refused);

    links.mountsByLensProfileId.clear();
    Lens fixed = makeLens("Canon", "Canon PowerShot S100 & compatibles", {"canonS100"}, 1.0);
    fixed.modelForLang.insert("en", "fixed lens");
    const QString zoom = "Canon EF 100-400mm f/4.5-5.6L IS USM";
    for (const Lens& lens : {fixed, makeLens("Canon", zoom, {"Canon EF"}, 1.611, "1.611"),
                             makeLens("Canon", zoom, {"Canon EF"}, 1.0, "1")})
        ASSERT_EQ(db.addLensProfile(lens, links), LensProfileDatabase::AddResult::Stored);
    // A lens without a model breaks the not-null rule and gets no mount links.
    EXPECT_EQ(db.addLensProfile(makeLens("Canon", QString(), {"Ghost"}, 1.0), links),
              LensProfileDatabase::AddResult::Refused);
    EXPECT_EQ(links.mountsByLensProfileId.size(), 3);
    ASSERT_TRUE(db.addMounts(links));

    db.getModels(models);
    EXPECT_EQ(models.size(), 3);
    QStringList makers;
    db.getMakers(makers);
    EXPECT_EQ(sorted(makers), (QStringList{"Canon", "Nikon"}));
    db.getModelsForMaker("canon", models);
    EXPECT_EQ(sorted(models), sorted({"Canon PowerShot S100 & compatibles", zoom}));
    lenses.clear();
    db.getLensProfilesForModel(zoom.toUpper(), lenses);
    ASSERT_EQ(lenses.size(), 2u);
    EXPECT_EQ(sorted({lenses[0]->cropFactorString, lenses[1]->cropFactorString}), (QStringList{"1", "1.611"}));
    lenses.clear();
    db.getLensProfiles("Canon", zoom, "1", lenses);
    ASSERT_EQ(lenses.size(), 1u);
    EXPECT_EQ(lenses[0]->cropFactorString, "1");
    lenses.clear();
    db.getLensProfilesForMount("canonS100", lenses);
    ASSERT_EQ(lenses.size(), 1u);
    EXPECT_EQ(lenses[0]->model, "Canon PowerShot S100 & compatibles");
    std::vector<std::unique_ptr<Camera>> cameras;
    db.getAllCameras(cameras);
    ASSERT_EQ(cameras.size(), 2u);
    EXPECT_EQ(cameras[0]->model, camera.model);
    EXPECT_EQ(cameras[1]->variant, "v");

    ASSERT_TRUE(db.clear());
    lenses.clear();
    db.getLensProfilesForModel(nikonModel, lenses);
    EXPECT_TRUE(lenses.empty());
    EXPECT_TRUE(db.checksum().isEmpty());
}

TEST(LensProfileDatabase, CompatibleMountsAndMissingNames)
{
    LensProfileDatabase db("main", nullptr);
    db.open(":memory:");
    MountLinks links;
    links.compatsByMount.insert("mountA", {"mountB", "mountC", "mountB"});
    links.compatsByMount.insert("mountB", {"mountA", "mountD"});
    links.compatsByMount.insert("mountC", {});
    db.addLensProfile(makeLens("M", "L", {"mountE"}, 1.0), links);
    ASSERT_TRUE(db.addMounts(links));
    EXPECT_EQ(sorted(db.getCompatibleMounts("mountA")), (QStringList{"mountB", "mountC"}));
    EXPECT_EQ(sorted(db.getCompatibleMounts("mountB")), (QStringList{"mountA", "mountD"}));
    EXPECT_TRUE(db.getCompatibleMounts("mountC").isEmpty());
    EXPECT_TRUE(db.getCompatibleMounts("mounta").isEmpty());
    std::vector<std::unique_ptr<Lens>> lenses;
    db.getLensProfilesForMount("mountE", lenses);
    EXPECT_EQ(lenses.size(), 1u);
}

TEST(LensProfileDatabase, StoredRecordsAreScrambledAndDamageIsLeftOut)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("LensProfiles.db");
    {
        LensProfileDatabase db("main", nullptr);
        db.open(path);
        MountLinks links;
        db.addLensProfile(makeLens("Sigma", "Sigma 10-20mm", {}, 1.5), links);
        db.addLensProfile(makeLens("Sigma", "Sigma 8mm", {}, 1.5), links);
    }
    // Plain text never reaches the file; a damaged record reads as nothing.
    onFile(path, {"update LensProfile set bytes = x'00ff' where Model = 'Sigma 8mm'"});
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains("<lens>"));
    LensProfileDatabase db("main", nullptr);
    db.open(path, ProfileDatabase::OpenMode::ReadOnly);
    ASSERT_TRUE(db.isReady());
    std::vector<std::unique_ptr<Lens>> lenses;
    db.getAllLensProfiles(lenses);
    ASSERT_EQ(lenses.size(), 1u);
    EXPECT_EQ(lenses[0]->model, "Sigma 10-20mm");
}

TEST(LensProfileDatabase, VersionsDecideReadiness)
{
    QTemporaryDir dir;
    const QString newer = dir.filePath("v4.db");
    onFile(newer, {"pragma user_version = 4"});
    LensProfileDatabase v4("main", nullptr);
    v4.open(newer);
    EXPECT_FALSE(v4.isReady());
    MountLinks links;
    EXPECT_EQ(v4.addLensProfile(makeLens("M", "L", {}, 1.0), links), LensProfileDatabase::AddResult::Failed);
    QStringList makers{"left over"};
    v4.getMakers(makers);
    EXPECT_TRUE(makers.isEmpty());
    EXPECT_EQ(onFile(newer, {}), 4);

    const QString older = dir.filePath("v1.db");
    onFile(older,
           {ProfileDatabase::kCreateAttributeSql, LensProfileDatabase::createStatements().at(0),
            "insert into LensProfile ( Model, bytes ) values ( 'Old', 'x' )", "pragma user_version = 1"});
    {
        // Read-only never upgrades.
        LensProfileDatabase readOnly("main", nullptr);
        readOnly.open(older, ProfileDatabase::OpenMode::ReadOnly);
        EXPECT_FALSE(readOnly.isReady());
        EXPECT_EQ(onFile(older, {}), 1);
    }
    LensProfileDatabase v1("main", nullptr);
    v1.open(older);
    ASSERT_TRUE(v1.isReady());
    EXPECT_EQ(onFile(older, {}), 3);
    QStringList cropFactors;
    v1.getCropFactors("", "old", cropFactors);
    EXPECT_EQ(cropFactors, QStringList{""});
    EXPECT_EQ(v1.addCamera(Camera{"C", {}, "M", {}, QString(), "x", 1.0}), LensProfileDatabase::AddResult::Stored);

    // A missing file opened read-only stays missing.
    LensProfileDatabase missing("main", nullptr);
    missing.open(dir.filePath("none.db"), ProfileDatabase::OpenMode::ReadOnly);
    EXPECT_FALSE(missing.isReady());
    EXPECT_FALSE(QFile::exists(dir.filePath("none.db")));
}

TEST(LensProfileDatabase, FailedCreationLeavesAnEmptyFileThatOpensLater)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("LensProfiles.db");
    {
        // Fails at the third schema statement, after the Attribute table and the lens table.
        ProfileDatabase::InjectedFailure failure(3);
        LensProfileDatabase db("main", nullptr);
        db.open(path);
        EXPECT_FALSE(db.isReady());
    }
    EXPECT_EQ(onFile(path, {}), 0);
    int tables = -1;
    {
        QSqlDatabase probe = QSqlDatabase::addDatabase("QSQLITE", "lens-tables");
        probe.setDatabaseName(path);
        probe.open();
        QSqlQuery q("select count(*) from sqlite_master", probe);
        if (q.next())
            tables = q.value(0).toInt();
    }
    QSqlDatabase::removeDatabase("lens-tables");
    EXPECT_EQ(tables, 0);
    LensProfileDatabase db("main", nullptr);
    db.open(path);
    EXPECT_TRUE(db.isReady());
}
