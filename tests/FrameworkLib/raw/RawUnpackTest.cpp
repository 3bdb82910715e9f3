#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <limits>
#include <thread>

#include <QFile>
#include <QThread>

#include "FrameworkLib/core/Service.h"
#include "FrameworkLib/imageio/DngInfoRecord.h"
#include "FrameworkLib/raw/CameraColorValues.h"
#include "FrameworkLib/raw/CameraProfile.h"
#include "FrameworkLib/raw/LibRawAdapter.h"
#include "FrameworkLib/raw/RawDevelopThrottle.h"
#include "FrameworkLib/raw/RawUnpack.h"
#include "FrameworkLib/render/ProgressAbortDelegate.h"
#include "common/TestDng.h"
#include "common/TestUtils.h"

#include "ShortDataDng.h"
#include "kslib/KSImageBuffer.h"
#include "platform/dng/DngError.h"

using testutils::TestDngSpec;

namespace {

class FakeProfiles : public CameraProfileSource
{
public:
    std::shared_ptr<const CameraProfile> findCameraProfile(const QString& make, const QString&) override
    {
        return make == QLatin1String("Strovan") ? profile : nullptr;
    }
    std::shared_ptr<CameraProfile> profile = std::make_shared<CameraProfile>();
};

std::shared_ptr<FakeProfiles> supportedProfiles()
{
    auto fake = std::make_shared<FakeProfiles>();
    fake->profile->supported = true;
    auto dng = std::make_shared<platform::dng::DngCameraProfile>();
    const double cm[9] = {0.8, -0.2, 0, -0.4, 1.2, 0.2, -0.1, 0.3, 0.6};
    dng->setColorMatrix1(platform::dng::DngMatrix(3, 3, cm));
    dng->setCalibrationIlluminant1(21);
    fake->profile->dngCameraProfile = dng;
    return fake;
}

uint16_t placeValue(int x, int y)
{
    return uint16_t(2000 + 23 * x + 211 * y);
}

uint16_t sampleAt(const KSImageBuffer& image, int x, int y, int c)
{
    uint16_t v;
    std::memcpy(&v, image.SampleAddress(x, y, c), 2);
    return v;
}

} // namespace

TEST(RawUnpack, DevelopsEveryBayerPhaseWithItsRecord)
{
    auto fake = supportedProfiles();
    Service<CameraProfileSource>::ScopedOverride installed(fake);
    testutils::TempDir dir;
    struct Case
    {
        std::vector<uint8_t> pattern;
        int area[4];
    };
    const Case cases[] = {{{0, 1, 1, 2}, {0, 0, 0, 0}},
                          {{1, 0, 2, 1}, {0, 0, 0, 0}},
                          {{2, 1, 1, 0}, {0, 0, 0, 0}},
                          {{0, 1, 1, 2}, {1, 3, 23, 29}}};
    for (const auto& c : cases) {
        TestDngSpec spec;
        spec.cfaPattern = c.pattern;
        std::copy(c.area, c.area + 4, spec.activeArea);
        spec.pixel = placeValue;
        const QString path = dir.filePath(QStringLiteral("b.dng"));
        ASSERT_TRUE(testutils::writeTestDng(path, spec));
        ReadImageResult result;
        std::shared_ptr<KSImageBuffer> out;
        unpackRawImage(result, path, out, RawReadOptions());
        ASSERT_EQ(result.code, 0) << result.failReason << " " << result.failInfo;
        ASSERT_TRUE(out);
        EXPECT_EQ(out->organization.colorSpace, kColorSpaceLinearCamera);
        // Inside the default crop every pixel's own colour is its raw sample (black 0, white
        // 65535, data far below white), up to the flooring of the demosaic's tone tables. The
        // pattern runs from the written active-area corner.
        const int top = c.area[2] ? (c.area[0] + 1) / 2 * 2 : 0;
        const int left = c.area[2] ? (c.area[1] + 1) / 2 * 2 : 0;
        for (int y = out->bounds.top; y < out->bounds.bottom; ++y)
            for (int x = out->bounds.left; x < out->bounds.right; ++x) {
                const int ry = y + top, rx = x + left;
                const int colour = c.pattern[size_t(((ry - c.area[0]) % 2) * 2 + (rx - c.area[1]) % 2)];
                ASSERT_NEAR(sampleAt(*out, x, y, colour), placeValue(rx, ry), 2) << x << "," << y;
            }
        DngInfoRecord record;
        ASSERT_TRUE(record.fromBytes(out->organization.extraData));
        EXPECT_DOUBLE_EQ(record.baselineBlack(), 0.005);
        EXPECT_NE(record.whiteXY(), std::make_pair(0.3324, 0.3474));
    }
}

TEST(RawUnpack, FailureCodes)
{
    testutils::TempDir dir;
    TestDngSpec spec;
    const QString good = dir.filePath(QStringLiteral("g.dng"));
    ASSERT_TRUE(testutils::writeTestDng(good, spec));
    QFile in(good);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray bytes = in.readAll();
    const QString truncated = dir.writeFile(QStringLiteral("t.dng"), bytes.left(bytes.size() / 3));
    const QString garbage = dir.writeFile(QStringLiteral("x.dng"), QByteArray(4000, '\x5a'));

    struct Case
    {
        QString path;
        bool profile;
        int failReason, failInfo;
    };
    const Case cases[] = {
        {dir.filePath(QStringLiteral("missing.dng")), true, 0, 51},
        {garbage, true, 0, 0},
        {good, false, 32, 0},
        {truncated, true, -1, -1}, // code 2; the decoder decides at which step
    };
    for (const auto& c : cases) {
        auto fake = c.profile ? supportedProfiles() : std::make_shared<FakeProfiles>();
        Service<CameraProfileSource>::ScopedOverride installed(fake);
        ReadImageResult result;
        std::shared_ptr<KSImageBuffer> out;
        unpackRawImage(result, c.path, out, RawReadOptions());
        EXPECT_EQ(result.code, 2) << c.path.toStdString();
        EXPECT_FALSE(out);
        if (c.failReason >= 0) {
            EXPECT_EQ(result.failReason, c.failReason) << c.path.toStdString();
            EXPECT_EQ(result.failInfo, c.failInfo) << c.path.toStdString();
        }
    }

    // A white level at the black level cannot be developed.
    TestDngSpec flat;
    flat.blackLevels = {4095};
    flat.whiteLevel = 4095;
    const QString flatPath = dir.filePath(QStringLiteral("f.dng"));
    ASSERT_TRUE(testutils::writeTestDng(flatPath, flat));
    auto fake = supportedProfiles();
    Service<CameraProfileSource>::ScopedOverride installed(fake);
    ReadImageResult result;
    std::shared_ptr<KSImageBuffer> out;
    unpackRawImage(result, flatPath, out, RawReadOptions());
    EXPECT_EQ(result.code, 2);
    EXPECT_EQ(result.failReason, 33);
    EXPECT_EQ(result.failInfo, 50);
}

TEST(RawUnpack, FailedUnpackEndsTheReadWithoutDeveloping)
{
    auto fake = supportedProfiles();
    Service<CameraProfileSource>::ScopedOverride installed(fake);
    testutils::TempDir dir;
    // Opens (the header is whole) but its data is short of the frame the header claims.
    const QString path = testutils::writeShortDataDng(dir, QStringLiteral("s.dng"), 256, 192);
    ASSERT_FALSE(path.isEmpty());
    RawDevelopThrottle& throttle = RawDevelopThrottle::instance();
    ReadImageResult result;
    std::shared_ptr<KSImageBuffer> out;
    unpackRawImage(result, path, out, RawReadOptions());
    EXPECT_EQ(result.code, 2);
    EXPECT_EQ(result.failReason, 0); // not a develop failure: nothing was developed
    EXPECT_EQ(result.failInfo, 0);
    EXPECT_FALSE(out);
    EXPECT_EQ(throttle.unpackGate().available(), throttle.profile().unpackPermits);
    EXPECT_EQ(throttle.conversionGate().available(), throttle.profile().conversionPermits);

    // A decoder that reports failure yet keeps what it unpacked: its data is not developed.
    struct FailingUnpacker : RawDataUnpacker
    {
        int unpack(RawDecoder& decoder) override
        {
            return decoder.unpack() == LIBRAW_SUCCESS ? LIBRAW_DATA_ERROR : LIBRAW_UNSPECIFIED_ERROR;
        }
    };
    Service<RawDataUnpacker>::ScopedOverride failing(std::make_shared<FailingUnpacker>());
    const QString whole = dir.filePath(QStringLiteral("w.dng"));
    ASSERT_TRUE(testutils::writeTestDng(whole, TestDngSpec()));
    result = ReadImageResult();
    unpackRawImage(result, whole, out, RawReadOptions());
    EXPECT_EQ(result.code, 2);
    EXPECT_EQ(result.failReason, 0);
    EXPECT_EQ(result.failInfo, 0);
    EXPECT_FALSE(out);
    EXPECT_EQ(throttle.unpackGate().available(), throttle.profile().unpackPermits);
    EXPECT_EQ(throttle.conversionGate().available(), throttle.profile().conversionPermits);
}

namespace {

// Reports an abort to its n-th question only, so a later check cannot cover for an abort that
// was swallowed; counts the questions (tasks ask from many threads).
class AbortAt : public ProgressAbortDelegate
{
public:
    explicit AbortAt(int n) : n_(n) {}
    bool IsAborted() override { return ++asked == n_; }
    std::atomic<int> asked{0};

private:
    const int n_;
};

} // namespace

TEST(RawUnpack, AbortAtAnyStepIsQuietOrRethrown)
{
    auto fake = supportedProfiles();
    Service<CameraProfileSource>::ScopedOverride installed(fake);
    testutils::TempDir dir;
    const QString path = dir.filePath(QStringLiteral("a.dng"));
    ASSERT_TRUE(testutils::writeTestDng(path, TestDngSpec()));
    RawDevelopThrottle& throttle = RawDevelopThrottle::instance();

    // How often a whole read asks, then an abort at each of those questions in turn.
    auto counter = std::make_shared<AbortAt>(std::numeric_limits<int>::max());
    RawReadOptions options;
    options.progress = counter;
    ReadImageResult result;
    std::shared_ptr<KSImageBuffer> out;
    unpackRawImage(result, path, out, options);
    ASSERT_EQ(result.code, 0);
    const int questions = counter->asked.load();
    ASSERT_GT(questions, 4); // the develop's stages and tasks ask too

    int thrown = 0;
    for (int n = 1; n <= questions; ++n) {
        options.progress = std::make_shared<AbortAt>(n);
        result = ReadImageResult();
        out.reset();
        bool aborted = false;
        try {
            unpackRawImage(result, path, out, options);
        } catch (const RenderAbortException&) {
            aborted = true;
            ++thrown;
        }
        // Before the unpack gate a cancel ends the read quietly; after it, it is an abort. Never
        // an image, never a develop failure.
        if (!aborted) {
            EXPECT_EQ(result.code, 2) << n;
            EXPECT_EQ(result.failReason, 0) << n;
            EXPECT_EQ(result.failInfo, 0) << n;
            EXPECT_FALSE(out) << n;
        }
        EXPECT_EQ(throttle.unpackGate().available(), throttle.profile().unpackPermits) << n;
        EXPECT_EQ(throttle.conversionGate().available(), throttle.profile().conversionPermits) << n;
    }
    // Every question from the develop gate on throws; only the first few may end quietly.
    EXPECT_GT(thrown, questions - 4) << thrown << " of " << questions;
}

TEST(RawUnpack, CancelWhileWaitingForTheUnpackGateEndsQuietly)
{
    auto fake = supportedProfiles();
    Service<CameraProfileSource>::ScopedOverride installed(fake);
    testutils::TempDir dir;
    const QString path = dir.filePath(QStringLiteral("c.dng"));
    ASSERT_TRUE(testutils::writeTestDng(path, TestDngSpec()));
    QSemaphore& gate = RawDevelopThrottle::instance().unpackGate();
    const int permits = RawDevelopThrottle::instance().profile().unpackPermits;
    ASSERT_TRUE(gate.tryAcquire(permits, 5000));
    RawReadOptions options;
    options.progress = std::make_shared<ProgressAbortDelegate>();
    options.progress->setAborted(false);
    ReadImageResult result;
    std::shared_ptr<KSImageBuffer> out;
    // The abort is raised after the open's own check, while the read waits for the gate.
    std::thread canceller([&] {
        QThread::msleep(50);
        options.progress->setAborted(true);
    });
    EXPECT_NO_THROW(unpackRawImage(result, path, out, options));
    canceller.join();
    gate.release(permits);
    EXPECT_EQ(result.code, 2);
    EXPECT_EQ(result.failReason, 0);
    EXPECT_FALSE(out);
    EXPECT_EQ(gate.available(), permits);
}

TEST(RawUnpack, SensorDescriptionFromDecoderValues)
{
    CameraProfile profile;
    profile.supported = true;
    LibRawFacts f;
    f.rawWidth = 40;
    f.rawHeight = 30;
    f.width = 36;
    f.height = 26;
    f.leftMargin = 2;
    f.topMargin = 2;
    f.colorLetters = QStringLiteral("RGBG");
    f.filters = 0x94949494; // RGGB from the margins' corner
    f.maximum = 4095;
    f.black = 100;
    f.cblack.assign(4104, 0);

    // Per-colour blacks land on the cells of their colour; the repeat covers the pattern.
    f.cblack[0] = 10, f.cblack[1] = 20, f.cblack[2] = 30, f.cblack[3] = 40;
    RawSensorDescription d = describeRawSensor(f, profile);
    ASSERT_TRUE(d.supported);
    EXPECT_EQ(d.pattern, (CfaPattern{{0, 1}, {1, 2}}));
    EXPECT_EQ(d.linearization.blackLevelRepeatRows(), 2u);
    EXPECT_DOUBLE_EQ(d.linearization.blackLevel(0, 0, 0), 110);
    EXPECT_DOUBLE_EQ(d.linearization.blackLevel(0, 1, 0), 120);
    EXPECT_DOUBLE_EQ(d.linearization.blackLevel(1, 0, 0), 120);
    EXPECT_DOUBLE_EQ(d.linearization.blackLevel(1, 1, 0), 130);
    // A second green (code 3) takes the fourth colour's black.
    f.filters = 0xb4b4b4b4;
    d = describeRawSensor(f, profile);
    EXPECT_EQ(d.pattern, (CfaPattern{{0, 1}, {1, 2}}));
    EXPECT_DOUBLE_EQ(d.linearization.blackLevel(1, 0, 0), 140);
    f.filters = 0x94949494;
    EXPECT_EQ(d.defaultCrop, IntRect(1, 1, 35, 25));

    // Equal cells give one black; a pattern of 0 rows one repeat row, of 12 rows eight.
    f.cblack[0] = f.cblack[1] = f.cblack[2] = f.cblack[3] = 0;
    f.cblack[4] = 0;
    f.cblack[5] = 0;
    d = describeRawSensor(f, profile);
    EXPECT_EQ(d.linearization.blackLevelRepeatRows(), 1u);
    f.cblack[4] = 12;
    f.cblack[5] = 1;
    for (int i = 0; i < 12; ++i)
        f.cblack[size_t(6 + i)] = uint32_t(i);
    d = describeRawSensor(f, profile);
    EXPECT_EQ(d.linearization.blackLevelRepeatRows(), 8u);
    EXPECT_DOUBLE_EQ(d.linearization.blackLevel(7, 0, 0), 107);
    f.cblack[4] = f.cblack[5] = 0;

    // A profile's active area one row and column off the margins shifts the phase.
    profile.activeArea = IntRect(3, 3, 37, 27);
    d = describeRawSensor(f, profile);
    EXPECT_EQ(d.pattern, (CfaPattern{{2, 1}, {1, 0}}));
    profile.activeArea = IntRect();

    // Sony white-level camera and the whole-frame cameras.
    profile.uniqueCameraModel = QStringLiteral("sony dslr-a550");
    d = describeRawSensor(f, profile);
    EXPECT_DOUBLE_EQ(d.linearization.whiteLevel[0], 16380);
    profile.uniqueCameraModel = QStringLiteral("Sony DSLR-A700");
    d = describeRawSensor(f, profile);
    EXPECT_EQ(d.linearization.activeArea, (platform::dng::DngRect{0, 0, 30, 40}));

    // X-Trans from the absolute pattern at the area's corner.
    f.filters = 9;
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 6; ++c)
            f.xtrans[r][c] = (r * 6 + c) % 3;
    profile.uniqueCameraModel.clear();
    profile.activeArea = IntRect(2, 5, 38, 29);
    d = describeRawSensor(f, profile);
    ASSERT_EQ(d.pattern.size(), 6u);
    EXPECT_EQ(d.pattern[0][0], f.xtrans[5][2]);
    EXPECT_EQ(d.pattern[1][4], f.xtrans[0][0]);

    // Four-colour and filter-code-1 sensors are not supported.
    f.filters = 0xe1e4e1e4;
    f.colorLetters = QStringLiteral("GMCY");
    EXPECT_FALSE(describeRawSensor(f, profile).supported);
    f.filters = 1;
    EXPECT_FALSE(describeRawSensor(f, profile).supported);

    // Portrait backs crop on the swapped size.
    f.filters = 0x94949494;
    f.colorLetters = QStringLiteral("RGBG");
    f.make = QStringLiteral("Leaf");
    profile.activeArea = IntRect(0, 0, 20, 30);
    profile.imageSizes = {{24, 16}};
    d = describeRawSensor(f, profile);
    EXPECT_EQ(d.defaultCrop, IntRect(2, 3, 18, 27));
}

TEST(RawUnpack, FourComponentDataAndBufferChecks)
{
    LibRawFacts f;
    f.rawWidth = 2;
    f.rawHeight = 1;
    f.rawPitch = 16;
    f.black = 0;
    f.maximum = 65535;
    const uint16_t data[8] = {1, 2, 3, 4, 65535, 0, 7, 9};
    f.color4Image = data;
    auto image = convertFourComponentImage(f, 1);
    ASSERT_TRUE(image);
    EXPECT_EQ(sampleAt(*image, 0, 0, 2), 3);
    EXPECT_EQ(sampleAt(*image, 1, 0, 0), 65535);
    f.black = 2;
    image = convertFourComponentImage(f, 1);
    EXPECT_EQ(sampleAt(*image, 0, 0, 0), 0); // below black
    f.maximum = 2;
    EXPECT_FALSE(convertFourComponentImage(f, 1));
    f.maximum = 65535;
    f.rawPitch = 8;
    EXPECT_FALSE(convertFourComponentImage(f, 1));

    LibRawFacts m;
    const uint16_t raw[4] = {};
    m.rawImage = raw;
    m.rawWidth = 2;
    m.rawHeight = 2;
    m.rawPitch = 4;
    EXPECT_TRUE(rawMosaicLayoutValid(m));
    m.rawPitch = 5;
    EXPECT_FALSE(rawMosaicLayoutValid(m));
    m.rawPitch = 4;
    m.rawHeight = 0;
    EXPECT_FALSE(rawMosaicLayoutValid(m));
}

TEST(CameraColorValues, RecordFromProfileAndDecoderValues)
{
    CameraProfile profile;
    profile.supported = true;
    profile.colorChannels = 3;
    DngInfoRecord empty;
    EXPECT_THROW(applyCameraProfileColors(profile, empty), int);

    auto info = std::make_shared<LibRawInfoProxy>();
    info->isoSpeed = 400.7f;
    info->exposureShift = 0.5f;
    info->cameraMultipliers[0] = 0.05f;
    DngInfoRecord record;
    record.setLibRawInfo(info);
    applyCameraProfileColors(profile, record);
    EXPECT_EQ(record.whiteXY(), std::make_pair(0.3324, 0.3474));
    EXPECT_EQ(record.iso(), 400);
    EXPECT_NEAR(record.baselineExposure(), -1.07, 1e-6);
    EXPECT_DOUBLE_EQ(record.baselineBlack(), 0.005);

    info->exposureShift = -999.0f;
    profile.parametersForISO = {{100, 0.25, 1.0}};
    applyCameraProfileColors(profile, record);
    EXPECT_DOUBLE_EQ(record.baselineExposure(), 0.25);

    profile.monochrome = true;
    DngInfoRecord mono;
    mono.setLibRawInfo(info);
    applyCameraProfileColors(profile, mono);
    EXPECT_FALSE(mono.values().contains(QStringLiteral("WhXY")));

    profile.colorChannels = 2;
    DngInfoRecord two;
    two.setLibRawInfo(info);
    EXPECT_THROW(applyCameraProfileColors(profile, two), platform::dng::DngException);
    EXPECT_TRUE(two.values().isEmpty());
}
