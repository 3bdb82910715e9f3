#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "FrameworkLib/lenscorrection/LensCorrection.h"
#include "FrameworkLib/lenscorrection/LensCorrectionDefaults.h"
#include "FrameworkLib/lenscorrection/ManagedLensProfileLookup.h"
#include "FrameworkLib/lensprofiles/LensProfileDatabase.h"
#include "FrameworkLib/lensprofiles/LensProfileManager.h"
#include "FrameworkLib/settings/ShellServices.h"

namespace {

class UserShell : public ShellServices
{
public:
    explicit UserShell(const QString& folder) : folder_(folder) {}
    QString userFolder() const override { return folder_; }

private:
    QString folder_;
};

QByteArray lensXml(const QString& maker, const QString& model, const QString& crop, const QString& mount = "M")
{
    return QStringLiteral("<lens><maker>%1</maker><model>%2</model><mount>%4</mount><cropfactor>%3</cropfactor></lens>")
        .arg(maker, model, crop, mount)
        .toUtf8();
}

QByteArray cameraXml(const QString& maker, const QString& model, const QString& crop)
{
    return QStringLiteral("<camera><maker>%1</maker><model>%2</model><mount>M</mount><cropfactor>%3</cropfactor>"
                          "</camera>")
        .arg(maker, model, crop)
        .toUtf8();
}

void writeDocument(const QString& path, const QByteArray& body)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<lensdatabase version=\"1\">" + body + "</lensdatabase>");
}

// A persistent store and a user store with overlapping names.
class LensQueries : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ShellServices::install(std::make_shared<UserShell>(home.path()));
        ASSERT_TRUE(QDir().mkpath(LensProfileManager::userProfilesFolder()));
        writeDocument(LensProfileManager::userProfilesFolder() + "/user.xml",
                      lensXml("canon", "Zoom 24-70mm f/2.8", "1.611") + lensXml("canon", "Zoom 24-70mm f/2.8", "1.5")
                          + lensXml("Sigma", "Sigma 50mm f/1.4", "1.5") + cameraXml("Canon", "EOS Both", "1.3"));
        QTemporaryDir source;
        writeDocument(source.filePath("a.xml"),
                      lensXml("Canon", "Zoom 24-70mm f/2.8", "1.611") + lensXml("Canon", "Zoom 24-70mm f/2.8", "1")
                          + lensXml("Canon", "Zoom 24-70mm f/2.8", "1.611") + lensXml("Nikon", "Nikkor 35mm f/2", "1.5")
                          + cameraXml("Canon", "EOS Main", "1.6") + cameraXml("Canon", "EOS Both", "1.0"));
        manager = std::make_unique<LensProfileManager>("queries", nullptr);
        manager->initialize(system.path());
        ASSERT_EQ(manager->importProfiles(source.path()), 0);
    }
    void TearDown() override
    {
        manager.reset();
        ShellServices::install(nullptr);
    }

    QTemporaryDir home;
    QTemporaryDir system;
    std::unique_ptr<LensProfileManager> manager;
};

} // namespace

TEST_F(LensQueries, ListsMergeBothStores)
{
    QStringList makers;
    manager->getMakers(makers);
    EXPECT_EQ(makers, (QStringList{"Canon", "Nikon", "canon", "Sigma"}));
    QStringList crops;
    manager->getCropFactors("Canon", "Zoom 24-70mm f/2.8", crops);
    EXPECT_EQ(crops, (QStringList{"1.611", "1", "1.611", "1.5"}));
    QStringList models;
    manager->getModels(models);
    EXPECT_EQ(models.size(), 3);
}

TEST_F(LensQueries, SearchAndCropFactorAreRememberedAndShared)
{
    LensProfileManager::LensList found;
    manager->search("Canon", "EOS Main", "", "Zoom 24-70mm f/2.8", found);
    ASSERT_EQ(found.size(), 2);
    EXPECT_TRUE(std::isnan(found[0]->cameraCropFactor())); // the user store knows no such camera
    EXPECT_EQ(found[1]->cameraCropFactor(), 1.6);
    LensProfileManager::LensList again;
    manager->search("CANON", "eos main", "", "zoom 24-70MM F/2.8", again);
    ASSERT_EQ(again.size(), 2);
    EXPECT_EQ(again[0].get(), found[0].get());

    double crop = 0;
    manager->getCameraCropFactor("Canon", "EOS Both", crop);
    EXPECT_EQ(crop, 1.3);
    manager->getCameraCropFactor("Leica", "M9", crop);
    EXPECT_TRUE(std::isnan(crop));

    // A handle held by a worker outlives an import that empties the memo tables.
    std::thread holder([&] {
        const auto kept = found[1];
        EXPECT_EQ(kept->lens()->model, "Zoom 24-70mm f/2.8");
    });
    QTemporaryDir other;
    writeDocument(other.filePath("b.xml"), lensXml("Pentax", "Other 20mm f/4", "1.5"));
    EXPECT_EQ(manager->importProfiles(other.path()), 0);
    holder.join();
    EXPECT_EQ(found[1]->lens()->model, "Zoom 24-70mm f/2.8");
    again.clear();
    manager->search("Canon", "EOS Main", "", "Zoom 24-70mm f/2.8", again);
    EXPECT_EQ(again.size(), 1); // asked again after the rebuild: only the user store has it
}

TEST_F(LensQueries, SelectionValues)
{
    const QString value = lensSelectionValue("Canon", "Canon EF 100-400mm f/4.5-5.6L IS USM", "1.611");
    EXPECT_EQ(value, R"({"cropFactor":"1.611","maker":"Canon","model":"Canon EF 100-400mm f/4.5-5.6L IS USM"})");
    QString maker = "x", model = "y", crop = "z";
    ASSERT_TRUE(parseLensSelection(value, maker, model, crop));
    EXPECT_EQ(maker, "Canon");
    EXPECT_EQ(crop, "1.611");
    maker = "x";
    EXPECT_FALSE(parseLensSelection("", maker, model, crop));
    EXPECT_FALSE(parseLensSelection("not json", maker, model, crop));
    EXPECT_EQ(maker, "x");
    ASSERT_TRUE(parseLensSelection(R"({"maker":"M","cropFactor":1.5})", maker, model, crop));
    EXPECT_EQ(maker, "M");
    EXPECT_TRUE(model.isEmpty());
    EXPECT_TRUE(crop.isEmpty());
    ASSERT_TRUE(parseLensSelection("[1]", maker, model, crop));
    EXPECT_TRUE(maker.isEmpty());

    LensProfileManager::LensList profiles;
    manager->getLensProfilesForSelection(lensSelectionValue("CANON", "Zoom 24-70mm f/2.8", "1.611"), profiles);
    ASSERT_EQ(profiles.size(), 3); // one of the user store, then two of the persistent one
    EXPECT_EQ(profiles[0]->lens()->maker, "canon");
    EXPECT_TRUE(std::isnan(profiles[2]->cameraCropFactor()));
    profiles.clear();
    manager->getLensProfilesForSelection("{broken", profiles);
    EXPECT_TRUE(profiles.isEmpty());
}

TEST_F(LensQueries, CorrectionsOfOneSelectionOnTwoCamerasKeepTheirOwnCropFactor)
{
    // Two images with one hand-picked lens, on cameras of different crop factors, set up at
    // once: each correction carries its own camera's factor, and the manager's shared
    // handles keep theirs.
    ManagedLensProfileLookup lookup(manager.get());
    const QString selection = lensSelectionValue("Nikon", "Nikkor 35mm f/2", "1.5");
    struct Camera
    {
        const char* model;
        double crop;
    };
    const Camera cameras[] = {{"EOS Main", 1.6}, {"EOS Both", 1.3}};
    for (int round = 0; round < 20; ++round) {
        std::shared_ptr<LensCorrection> made[2];
        std::thread a(
            [&] { made[0] = makeLensCorrection(&lookup, "Canon", cameras[0].model, "", selection, 35, 4, 0); });
        std::thread b(
            [&] { made[1] = makeLensCorrection(&lookup, "Canon", cameras[1].model, "", selection, 35, 4, 0); });
        a.join();
        b.join();
        for (int i = 0; i < 2; ++i) {
            ASSERT_NE(made[i], nullptr);
            ASSERT_NE(made[i]->profile(), nullptr);
            EXPECT_EQ(made[i]->profile()->cameraCropFactor(), cameras[i].crop);
        }
    }
    LensProfileManager::LensList shared;
    manager->getLensProfilesForSelection(selection, shared);
    ASSERT_EQ(shared.size(), 1);
    EXPECT_TRUE(std::isnan(shared[0]->cameraCropFactor()));
    EXPECT_TRUE(std::isnan(lookup.cameraCropFactor("Leica", "M9")));
}

TEST(LensCorrectionDefaults, ModesByFileKind)
{
    struct Case
    {
        const char* path;
        int in[3];
        int out[3];
    } cases[] = {
        {"a.CR2", {0, 0, 0}, {1, 2, 2}}, {"a.nef", {0, 0, 0}, {1, 2, 2}}, {"a.dng", {0, 0, 0}, {1, 2, 2}},
        {"a.jpg", {0, 0, 0}, {2, 2, 2}}, {"a.tif", {0, 0, 0}, {2, 2, 2}}, {"noext", {0, 0, 0}, {2, 2, 2}},
        {"a.nef", {3, 0, 0}, {3, 2, 2}}, {"a.jpg", {1, 3, 1}, {1, 3, 1}},
    };
    for (const Case& c : cases) {
        QVariant modes[3] = {c.in[0], c.in[1], c.in[2]};
        defaultLensCorrectionModes(c.path, modes[0], modes[1], modes[2]);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(modes[i].toInt(), c.out[i]) << c.path << " mode " << i;
    }
    QVariant text("x"), none, two(2);
    defaultLensCorrectionModes("a.arw", text, none, two);
    EXPECT_EQ(text.toInt(), 1);
    EXPECT_EQ(none.toInt(), 2);
    EXPECT_EQ(two.toInt(), 2);
}
