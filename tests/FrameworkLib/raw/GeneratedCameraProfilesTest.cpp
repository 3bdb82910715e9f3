#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <QDir>
#include <QProcess>
#include <libraw/libraw.h>
#include <strings.h>

#include "FrameworkLib/color/CameraProfileManager.h"
#include "FrameworkLib/core/Service.h"
#include "FrameworkLib/raw/ManagedCameraProfileSource.h"
#include "FrameworkLib/raw/RawUnpack.h"
#include "common/TestDng.h"
#include "common/TestUtils.h"
#include "kslib/KSImageBuffer.h"
#include "platform/dng/DngMatrix.h"

namespace {

// What the raw decoder itself holds for one entry of its camera list: the make it files the
// camera under and the daylight matrix; an empty matrix when it has none.
struct DecoderCamera
{
    QString make;
    QString model;
    platform::dng::DngMatrix matrix;
};

DecoderCamera decoderCamera(LibRaw& decoder, const std::string& entry)
{
    DecoderCamera c;
    unsigned maker = 0;
    size_t length = 0;
    for (unsigned m = 1; m < LIBRAW_CAMERAMAKER_TheLastOne; ++m) {
        const char* name = LibRaw::cameramakeridx2maker(m);
        const size_t n = name ? std::strlen(name) : 0;
        if (n > length && entry.size() > n + 1 && entry[n] == ' ' && strncasecmp(entry.c_str(), name, n) == 0) {
            maker = m;
            length = n;
        }
    }
    if (!maker)
        return c;
    c.make = QString::fromLatin1(LibRaw::cameramakeridx2maker(maker));
    c.model = QString::fromStdString(entry.substr(length + 1)).trimmed();
    std::memset(decoder.imgdata.color.cam_xyz, 0, sizeof(decoder.imgdata.color.cam_xyz));
    decoder.imgdata.idata.colors = 3;
    decoder.adobe_coeff(maker, c.model.toStdString().c_str(), 1);
    const auto& m = decoder.imgdata.color.cam_xyz;
    const int rows = (m[3][0] != 0 || m[3][1] != 0 || m[3][2] != 0) ? 4 : 3;
    platform::dng::DngMatrix matrix(rows, 3);
    bool any = false;
    for (int j = 0; j < rows; ++j)
        for (int k = 0; k < 3; ++k) {
            matrix(j, k) = m[j][k];
            any = any || m[j][k] != 0;
        }
    if (any)
        c.matrix = matrix;
    return c;
}

int developFailReason(const QString& path)
{
    ReadImageResult result;
    std::shared_ptr<KSImageBuffer> out;
    unpackRawImage(result, path, out, RawReadOptions());
    return result.code == 0 && out ? 0 : (result.failReason ? result.failReason : -1);
}

} // namespace

TEST(GeneratedCameraProfiles, CoverTheDecodersCamerasLoadAndDevelopAsSupported)
{
    testutils::TempDir dir;
    const QString profiles = dir.filePath(QStringLiteral("profiles"));
    QProcess generator;
    generator.start(QStringLiteral(STROVAN_CAMERA_PROFILE_GENERATOR), {profiles});
    ASSERT_TRUE(generator.waitForFinished(60000));
    ASSERT_EQ(generator.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(generator.exitCode(), 0) << generator.readAllStandardError().toStdString();

    const QString system = dir.filePath(QStringLiteral("system"));
    QDir().mkpath(system);
    CameraProfileManager manager(QStringLiteral("generated"), nullptr);
    manager.setUserDataFolder(dir.filePath(QStringLiteral("user")));
    manager.initialize(system);
    EXPECT_EQ(manager.importCameraProfiles(profiles, profiles), 0);

    // Every listed camera the decoder has a matrix for is supported with that matrix, as
    // setting it on a profile rounds it, for daylight.
    LibRaw decoder;
    const char** list = LibRaw::cameraList();
    int withMatrix = 0;
    for (int i = 0; i < LibRaw::cameraCount(); ++i) {
        const DecoderCamera c = decoderCamera(decoder, list[i]);
        if (c.matrix.isEmpty())
            continue;
        ++withMatrix;
        SCOPED_TRACE(list[i]);
        const auto profile = manager.findCameraProfile(c.make, c.model);
        ASSERT_NE(profile, nullptr);
        EXPECT_TRUE(profile->record().supported);
        EXPECT_EQ(profile->record().processingParameters.colorChannels, c.matrix.rows());
        platform::dng::DngCameraProfile expected;
        expected.setColorMatrix1(c.matrix);
        EXPECT_EQ(profile->dngCameraProfile().colorMatrix1(), expected.colorMatrix1());
        EXPECT_EQ(profile->dngCameraProfile().calibrationIlluminant1(), 21u);
        EXPECT_TRUE(profile->dngCameraProfile().colorMatrix2().isEmpty());
    }
    EXPECT_GT(withMatrix, 500);
    EXPECT_EQ(QDir(profiles).entryList({QStringLiteral("*.dcp")}, QDir::Files).size(),
              QDir(profiles).entryList({QStringLiteral("*.cameraProfile")}, QDir::Files).size());

    // A DNG of a generated camera develops; the same file from a camera without a profile
    // reads as unsupported.
    auto source = std::make_shared<ManagedCameraProfileSource>(&manager);
    Service<CameraProfileSource>::ScopedOverride installed(source);
    testutils::TestDngSpec spec;
    spec.make = "Canon";
    spec.model = "EOS 5D Mark II";
    const QString known = dir.filePath(QStringLiteral("known.dng"));
    ASSERT_TRUE(testutils::writeTestDng(known, spec));
    EXPECT_EQ(developFailReason(known), 0);
    spec.make = "Strovan";
    spec.model = "No Such Camera";
    const QString unknown = dir.filePath(QStringLiteral("unknown.dng"));
    ASSERT_TRUE(testutils::writeTestDng(unknown, spec));
    EXPECT_EQ(developFailReason(unknown), 32);
}

// The store the build fills is what the program opens from its data folder at start: it
// serves the generated cameras without any import.
TEST(GeneratedCameraProfiles, TheBuildsMainStoreServesTheProgram)
{
    testutils::TempDir dir;
    CameraProfileManager manager(QStringLiteral("built"), nullptr);
    manager.setUserDataFolder(dir.filePath(QStringLiteral("user")));
    manager.initialize(QStringLiteral(STROVAN_BUILD_SYSTEM_DATA "/Kessrow/Strovan 5"));
    const auto profile = manager.findCameraProfile(QStringLiteral("Canon"), QStringLiteral("EOS 5D Mark II"));
    ASSERT_NE(profile, nullptr);
    EXPECT_TRUE(profile->record().supported);
    EXPECT_EQ(profile->dngCameraProfile().calibrationIlluminant1(), 21u);
    EXPECT_FALSE(manager.profilesChecksum().isEmpty());
    EXPECT_EQ(manager.findCameraProfile(QStringLiteral("Strovan"), QStringLiteral("No Such Camera")), nullptr);
}
