#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <cmath>
#include <limits>

#include "common/TestDng.h"
#include "common/TestUtils.h"
#include "platform/dng/Dng.h"
#include "platform/dng/TestDcpWriter.h"

using namespace platform::dng;
using testutils::TestIfdWriter;

namespace {

DngMatrix matrix(int rows, int cols, std::initializer_list<double> v)
{
    std::vector<double> values(v);
    return DngMatrix(rows, cols, values.data());
}

DngHueSatMap smallMap(uint32_t h, uint32_t s, uint32_t v, float seed)
{
    DngHueSatMap m;
    m.setDivisions(h, s, v);
    for (uint32_t iv = 0; iv < v; ++iv)
        for (uint32_t ih = 0; ih < h; ++ih)
            for (uint32_t is = 0; is < s; ++is)
                m.setEntry(ih, is, iv,
                           {seed + float(ih) - float(iv), 1.0f + 0.01f * float(is), 0.9f + 0.05f * float(iv)});
    return m;
}

// A profile with every field the reader fills.
DngCameraProfile fullProfile(bool withMapsAndCurve)
{
    DngCameraProfile p;
    p.setName("Strovan Standard");
    p.setUniqueCameraModelRestriction("Strovan Test Camera");
    p.setCopyright("Copyright \xc3\xa9 test");
    p.setCalibrationSignature("sig-1");
    p.setEmbedPolicy(1);
    p.setCalibrationIlluminant1(kIlluminantStandardA);
    p.setCalibrationIlluminant2(kIlluminantD65);
    p.setColorMatrix1(matrix(3, 3, {0.8, -0.2, 0, -0.4, 1.2, 0.2, -0.1, 0.3, 0.6}));
    p.setColorMatrix2(matrix(3, 3, {0.7, -0.1, -0.05, -0.45, 1.25, 0.2, -0.08, 0.2, 0.7}));
    p.setForwardMatrix1(matrix(3, 3, {0.6, 0.25, 0.1143, 0.25, 0.7, 0.05, 0.02, 0.1, 0.7051}));
    p.setForwardMatrix2(matrix(3, 3, {0.61, 0.24, 0.1143, 0.26, 0.69, 0.05, 0.03, 0.09, 0.7051}));
    p.setBaselineExposureOffset(-0.35);
    p.setDefaultBlackRender(1);
    if (withMapsAndCurve) {
        p.setHueSatMap1(smallMap(6, 3, 1, 0.5f));
        p.setHueSatMap2(smallMap(6, 3, 1, -1.5f));
        p.setHueSatMapEncoding(kMapEncodingLinear);
        p.setLookTable(smallMap(4, 2, 3, 2.0f));
        p.setLookTableEncoding(kMapEncodingSRGB);
        p.setToneCurve({{0.0, 0.0}, {0.25, 0.375}, {1.0, 1.0}});
    }
    return p;
}

void expectSameProfile(const DngCameraProfile& a, const DngCameraProfile& b)
{
    EXPECT_EQ(a.name(), b.name());
    EXPECT_EQ(a.uniqueCameraModelRestriction(), b.uniqueCameraModelRestriction());
    EXPECT_EQ(a.copyright(), b.copyright());
    EXPECT_EQ(a.calibrationSignature(), b.calibrationSignature());
    EXPECT_EQ(a.embedPolicy(), b.embedPolicy());
    EXPECT_EQ(a.calibrationIlluminant1(), b.calibrationIlluminant1());
    EXPECT_EQ(a.calibrationIlluminant2(), b.calibrationIlluminant2());
    EXPECT_EQ(a.colorMatrix1(), b.colorMatrix1());
    EXPECT_EQ(a.colorMatrix2(), b.colorMatrix2());
    EXPECT_EQ(a.forwardMatrix1(), b.forwardMatrix1());
    EXPECT_EQ(a.forwardMatrix2(), b.forwardMatrix2());
    EXPECT_EQ(a.reductionMatrix1(), b.reductionMatrix1());
    EXPECT_EQ(a.reductionMatrix2(), b.reductionMatrix2());
    EXPECT_EQ(a.hueSatMap1(), b.hueSatMap1());
    EXPECT_EQ(a.hueSatMap2(), b.hueSatMap2());
    EXPECT_EQ(a.hueSatMapEncoding(), b.hueSatMapEncoding());
    EXPECT_EQ(a.lookTable(), b.lookTable());
    EXPECT_EQ(a.lookTableEncoding(), b.lookTableEncoding());
    EXPECT_EQ(a.toneCurve(), b.toneCurve());
    EXPECT_EQ(a.baselineExposureOffset(), b.baselineExposureOffset());
    EXPECT_EQ(a.defaultBlackRender(), b.defaultBlackRender());
}

bool readDcp(const std::vector<uint8_t>& bytes, DngCameraProfile& p)
{
    return readCameraProfileFile(bytes.data(), bytes.size(), p);
}

} // namespace

TEST(DngProfileReader, CameraProfileFilesRoundTripInBothByteOrders)
{
    for (bool big : {false, true})
        for (bool maps : {false, true}) {
            SCOPED_TRACE(testing::Message() << "big-endian " << big << ", maps " << maps);
            const DngCameraProfile written = fullProfile(maps);
            const std::vector<uint8_t> bytes = testutils::writeTestDcp(written, big);
            ASSERT_EQ(bytes[0], big ? 'M' : 'I');
            DngCameraProfile read;
            ASSERT_TRUE(readDcp(bytes, read));
            expectSameProfile(read, written);
            EXPECT_TRUE(read.isValidForChannels(3));
            EXPECT_EQ(read.isToneCurveValid(), maps);
        }
}

TEST(DngProfileWriter, WrittenFilesReadBackEqual)
{
    std::vector<DngCameraProfile> profiles = {fullProfile(false), fullProfile(true)};
    // One illuminant and four channels with a reduction matrix, as generated profiles have.
    DngCameraProfile four;
    four.setUniqueCameraModelRestriction("Strovan Four");
    four.setCalibrationIlluminant1(kIlluminantD65);
    four.setColorMatrix1(matrix(4, 3, {0.8, -0.2, 0, -0.4, 1.2, 0.2, -0.1, 0.3, 0.6, 0.1, 0.5, 0.3}));
    four.setReductionMatrix1(matrix(3, 4, {1, 0, 0, 0, 0, 0.5, 0.5, 0, 0, 0, 0, 1}));
    four.setBaselineExposureOffset(0.123457);
    profiles.push_back(four);
    for (const DngCameraProfile& written : profiles) {
        SCOPED_TRACE(written.uniqueCameraModelRestriction());
        const std::vector<uint8_t> bytes = writeCameraProfileFile(written);
        ASSERT_GE(bytes.size(), 8u);
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "IIRC");
        DngCameraProfile read;
        ASSERT_TRUE(readDcp(bytes, read));
        expectSameProfile(read, written);
    }
}

TEST(DngProfileReader, MapsWithoutTheGreyColumnAndFourChannels)
{
    // Four camera channels with reduction matrices; a map stored without its s = 0 column.
    TestIfdWriter w(false, 0x4352);
    w.addText(kTagUniqueCameraModel, "Four Channel   ");
    w.addShort(kTagCalibrationIlluminant1, kIlluminantD65);
    w.addSRational(kTagColorMatrix1, {0.8, -0.2, 0, -0.4, 1.2, 0.2, -0.1, 0.3, 0.6, 0.1, 0.5, 0.3});
    w.addSRational(kTagReductionMatrix1, {1, 0, 0, 0, 0, 0.5, 0.5, 0, 0, 0, 0, 1});
    w.addLong(kTagProfileHueSatMapDims, {2, 3});
    w.addFloat(kTagProfileHueSatMapData1, {1, 1.1f, 0.9f, 2, 1.2f, 0.8f, 3, 1.3f, 0.7f, 4, 1.4f, 0.6f});
    DngCameraProfile p;
    ASSERT_TRUE(readDcp(w.bytes(), p));
    EXPECT_EQ(p.uniqueCameraModelRestriction(), "Four Channel");
    EXPECT_EQ(p.colorMatrix1().rows(), 4);
    EXPECT_EQ(p.reductionMatrix1().cols(), 4);
    EXPECT_TRUE(p.colorMatrix2().isEmpty());
    const DngHueSatMap& m = p.hueSatMap1();
    ASSERT_TRUE(m.isValid());
    EXPECT_EQ(m.valDivisions(), 1u);
    // The s = 0 column copies the s = 1 entry with value scale 1.
    EXPECT_EQ(m.entry(1, 0, 0), (DngHueSatMap::Entry{3, 1.3f, 1.0f}));
    EXPECT_EQ(m.entry(1, 2, 0), (DngHueSatMap::Entry{4, 1.4f, 0.6f}));
}

TEST(DngProfileReader, TagsOfTheWrongShapeArePassedOver)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    TestIfdWriter w(true, 0x4352);
    w.addSRational(kTagColorMatrix1, {0.8, -0.2, 0, -0.4, 1.2, 0.2, -0.1, 0.3, 0.6});
    w.addSRational(kTagColorMatrix2, {0.7, -0.1, -0.05, -0.45, 1.25, 0.2}); // 2 x 3 for 3 channels
    w.addDouble(kTagForwardMatrix1, {0.6, 0.25, 0.1143, 0.25, 0.7, 0.05, 0.02, 0.1, nan});
    w.addLong(kTagProfileHueSatMapDims, {6, 1}); // S < 2
    w.addFloat(kTagProfileHueSatMapData1, std::vector<float>(18, 1.0f));
    w.addLong(kTagProfileLookTableDims, {2, 2, 2});
    w.addLong(kTagProfileLookTableData, std::vector<uint32_t>(24, 1)); // not FLOAT
    w.addFloat(kTagProfileToneCurve, {0.0f, 0.0f, 1.0f}); // odd count
    w.addText(kTagProfileName, "Latin \xe9"); // not UTF-8
    DngCameraProfile p;
    ASSERT_TRUE(readDcp(w.bytes(), p));
    EXPECT_EQ(p.colorMatrix1().rows(), 3);
    EXPECT_TRUE(p.colorMatrix2().isEmpty());
    EXPECT_TRUE(p.forwardMatrix1().isEmpty());
    EXPECT_FALSE(p.hueSatMap1().isValid());
    EXPECT_FALSE(p.lookTable().isValid());
    EXPECT_TRUE(p.toneCurve().empty());
    EXPECT_EQ(p.name(), "Latin \xc3\xa9");
}

TEST(DngProfileReader, DamagedFilesAreRefused)
{
    const DngCameraProfile good = fullProfile(true);
    const std::vector<uint8_t> bytes = testutils::writeTestDcp(good, false);

    std::vector<std::vector<uint8_t>> bad;
    for (size_t cut : {size_t(0), size_t(7), size_t(12), size_t(100), bytes.size() / 2, bytes.size() - 1})
        bad.emplace_back(bytes.begin(), bytes.begin() + long(cut)); // truncated
    std::vector<uint8_t> b = bytes;
    b[2] = 42; // TIFF magic
    bad.push_back(b);
    b = bytes;
    b[4] = 4; // first directory inside the header
    bad.push_back(b);
    b = bytes;
    b[8] = 0;
    b[9] = 0; // no entries
    bad.push_back(b);
    {
        // A tone curve of more than 8192 points, and a value offset past the end.
        TestIfdWriter w(false, 0x4352);
        w.addFloat(kTagProfileToneCurve, std::vector<float>(2 * (kMaxToneCurvePoints + 1), 0.5f));
        bad.push_back(w.bytes());
        TestIfdWriter v(false, 0x4352);
        v.addRaw(kTagProfileName, uint16_t(DngTagType::Ascii), 0x7fffffff, {0x10, 0, 0, 0});
        bad.push_back(v.bytes());
        TestIfdWriter h(true, 0x4352);
        h.addLong(kTagProfileHueSatMapDims, {0xffffffffu, 0xffffffffu, 0xffffffffu});
        h.addRaw(kTagProfileHueSatMapData1, uint16_t(DngTagType::Float), 0xfffffffdu, {0, 0, 0, 8});
        bad.push_back(h.bytes());
    }
    for (size_t i = 0; i < bad.size(); ++i) {
        DngCameraProfile p = good;
        EXPECT_FALSE(readDcp(bad[i], p)) << "case " << i;
        expectSameProfile(p, good); // left untouched
    }

    // Oversized map dimensions whose data does fit are passed over, not allocated.
    TestIfdWriter w(false, 0x4352);
    w.addLong(kTagProfileHueSatMapDims, {4096, 4096, 4096});
    w.addFloat(kTagProfileHueSatMapData1, std::vector<float>(30, 1.0f));
    DngCameraProfile p;
    EXPECT_TRUE(readDcp(w.bytes(), p));
    EXPECT_FALSE(p.hueSatMap1().isValid());
}

TEST(DngIfdReader, ChainsEndAtLoopsAndAtTheEnd)
{
    // Directory 0 at 8 points to itself; a second file's chain runs 8 -> 40 -> 8.
    TestIfdWriter w(false, 42);
    w.addShort(kTagCalibrationIlluminant1, 21);
    std::vector<uint8_t> self = w.bytes(8, 8);
    DngIfdReader r;
    ASSERT_TRUE(r.open(self.data(), self.size(), DngIfdReader::kMagicTiff));
    EXPECT_EQ(r.ifdChain(), std::vector<uint32_t>{8});

    std::vector<uint8_t> two = w.bytes(8, 40);
    two.resize(40, 0);
    TestIfdWriter second(false, 42);
    second.addShort(kTagCalibrationIlluminant2, 17);
    const std::vector<uint8_t> tail = second.bytes(8, 8);
    two.insert(two.end(), tail.begin() + 8, tail.end());
    ASSERT_TRUE(r.open(two.data(), two.size(), DngIfdReader::kMagicTiff));
    EXPECT_EQ(r.ifdChain(), (std::vector<uint32_t>{8, 40}));

    std::vector<uint8_t> outside = w.bytes(8, 1u << 30);
    ASSERT_TRUE(r.open(outside.data(), outside.size(), DngIfdReader::kMagicTiff));
    EXPECT_EQ(r.ifdChain(), std::vector<uint32_t>{8});
}

TEST(DngProfileReader, ReadsTheProfileTagsOfADng)
{
    // Our own writer with the directory away from byte 8.
    TestIfdWriter w(true, 42);
    testutils::addProfileTags(w, fullProfile(true));
    const std::vector<uint8_t> bytes = w.bytes(64);
    DngCameraProfile p;
    ASSERT_TRUE(readDngProfileTags(bytes.data(), bytes.size(), p));
    expectSameProfile(p, fullProfile(true));
    EXPECT_FALSE(readCameraProfileFile(bytes.data(), bytes.size(), p));

    // A DNG written by libtiff.
    testutils::TempDir folder;
    const QString path = folder.path() + "/profile.dng";
    testutils::TestDngSpec spec;
    spec.colorMatrix2 = {0.7, -0.1, -0.05, -0.45, 1.25, 0.2, -0.08, 0.2, 0.7};
    ASSERT_TRUE(testutils::writeTestDng(path, spec));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray dng = f.readAll();
    DngCameraProfile fromDng;
    ASSERT_TRUE(readDngProfileTags(reinterpret_cast<const uint8_t*>(dng.constData()), size_t(dng.size()), fromDng));
    DngCameraProfile expected;
    expected.setColorMatrix1(DngMatrix(3, 3, spec.colorMatrix1.data()));
    expected.setColorMatrix2(DngMatrix(3, 3, spec.colorMatrix2.data()));
    EXPECT_EQ(fromDng.colorMatrix1(), expected.colorMatrix1());
    EXPECT_EQ(fromDng.colorMatrix2(), expected.colorMatrix2());
    EXPECT_EQ(fromDng.calibrationIlluminant1(), spec.illuminant1);
    EXPECT_EQ(fromDng.calibrationIlluminant2(), spec.illuminant2);
    EXPECT_EQ(fromDng.uniqueCameraModelRestriction(), spec.make + " " + spec.model);
}

TEST(DngProfileReader, EveryInstalledProfileParses)
{
    const QDir dir("/usr/share/rawtherapee/dcpprofiles");
    const QStringList files = dir.entryList({"*.dcp"}, QDir::Files);
    if (files.isEmpty())
        GTEST_SKIP() << "no camera-profile files installed";
    for (const QString& name : files) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
        const QByteArray bytes = f.readAll();
        DngCameraProfile p;
        EXPECT_TRUE(readCameraProfileFile(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()), p))
            << name.toStdString();
        EXPECT_FALSE(p.uniqueCameraModelRestriction().empty()) << name.toStdString();
        EXPECT_TRUE(p.isValidForChannels(3)) << name.toStdString();
        if (p.hueSatMap1().isValid()) {
            // The profile's map applies to a pixel without trouble.
            const DngHueSatMap map = p.hueSatMapForWhite(kD55xy);
            const DngHueSatMapApplier applier(map, makeEncodingTables(p.hueSatMapEncoding()));
            float r, g, b;
            applier.apply(0.6f, 0.3f, 0.2f, r, g, b);
            EXPECT_TRUE(std::isfinite(r) && std::isfinite(g) && std::isfinite(b)) << name.toStdString();
        }
    }
}
