#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include <QDataStream>

#include "FrameworkLib/imageio/DngConversions.h"
#include "FrameworkLib/imageio/DngInfoRecord.h"
#include "FrameworkLib/imageio/ReadImageResult.h"
#include "platform/dng/Dng.h"

using namespace platform::dng;

namespace {

using Bytes = std::vector<unsigned char>;

Bytes hexBytes(const char* hex)
{
    Bytes b;
    const QByteArray raw = QByteArray::fromHex(QByteArray(hex).replace(' ', ""));
    b.assign(raw.constBegin(), raw.constEnd());
    return b;
}

DngMatrix m3(double a, double b, double c, double d, double e, double f, double g, double h, double i)
{
    const double v[9] = {a, b, c, d, e, f, g, h, i};
    return DngMatrix(3, 3, v);
}

DngCameraProfile fullProfile()
{
    DngCameraProfile p;
    p.setCalibrationSignature("com.example.sig");
    p.setCalibrationIlluminant1(kIlluminantStandardA);
    p.setCalibrationIlluminant2(kIlluminantD65);
    p.setColorMatrix1(m3(0.8, -0.2, 0, -0.4, 1.2, 0.2, -0.1, 0.3, 0.6));
    p.setColorMatrix2(m3(0.7, -0.1, -0.05, -0.45, 1.25, 0.2, -0.08, 0.2, 0.7));
    const DngMatrix fm = m3(0.6, 0.25, 0.1143, 0.25, 0.7, 0.05, 0.02, 0.1, 0.7051);
    p.setForwardMatrix1(fm);
    p.setForwardMatrix2(fm);
    DngHueSatMap map;
    map.setDivisions(3, 2, 2);
    for (uint32_t v = 0; v < 2; ++v)
        for (uint32_t h = 0; h < 3; ++h)
            for (uint32_t s = 0; s < 2; ++s)
                map.setEntry(h, s, v, {float(h + 0.5f * v), 1.0f + 0.1f * s, 0.9f + 0.05f * s});
    p.setHueSatMapEncoding(1);
    p.setHueSatMap1(map);
    p.setHueSatMap2(map);
    p.setLookTableEncoding(0);
    p.setLookTable(map);
    p.setToneCurve({{0, 0}, {0.25, 0.3}, {1, 1}});
    return p;
}

void expectSameProfile(const DngCameraProfile& a, const DngCameraProfile& b)
{
    EXPECT_EQ(a.calibrationSignature(), b.calibrationSignature());
    EXPECT_EQ(a.calibrationIlluminant1(), b.calibrationIlluminant1());
    EXPECT_EQ(a.calibrationIlluminant2(), b.calibrationIlluminant2());
    EXPECT_EQ(a.colorMatrix1(), b.colorMatrix1());
    EXPECT_EQ(a.colorMatrix2(), b.colorMatrix2());
    EXPECT_EQ(a.forwardMatrix1(), b.forwardMatrix1());
    EXPECT_EQ(a.forwardMatrix2(), b.forwardMatrix2());
    EXPECT_EQ(a.reductionMatrix1(), b.reductionMatrix1());
    EXPECT_EQ(a.reductionMatrix2(), b.reductionMatrix2());
    EXPECT_EQ(a.hueSatMapEncoding(), b.hueSatMapEncoding());
    EXPECT_EQ(a.hueSatMap1(), b.hueSatMap1());
    EXPECT_EQ(a.hueSatMap2(), b.hueSatMap2());
    EXPECT_EQ(a.lookTableEncoding(), b.lookTableEncoding());
    EXPECT_EQ(a.lookTable(), b.lookTable());
    EXPECT_EQ(a.toneCurve(), b.toneCurve());
}

DngInfoRecord fullRecord()
{
    DngInfoRecord r;
    r.setBaselineBlack(0.005);
    r.setBaselineExposure(-0.57);
    r.setNeutralTemperature(20);
    r.setNeutralTint(-5);
    r.setNeutralExposure(0.66);
    r.setNeutralContrast(17);
    r.setNeutralSaturation(100);
    r.setIso(800);
    r.setWhiteXY(0.31, 0.33);
    DngNegative n;
    n.setColorChannels(3);
    n.setCameraCalibration1(DngMatrix::identity(3));
    n.setAnalogBalance(DngVector::identity(3));
    r.setNegativeInfo(n);
    r.setCameraProfile(fullProfile());
    auto libRaw = std::make_shared<LibRawInfoProxy>();
    libRaw->isoSpeed = 800;
    libRaw->exposureShift = 0.5f;
    libRaw->invertAnalogBalance = true;
    for (int i = 0; i < 4; ++i) {
        libRaw->cameraMultipliers[i] = 1.5f + i;
        libRaw->preMultipliers[i] = 0.25f * i;
    }
    r.setLibRawInfo(libRaw);
    r.setRenderDefaults(std::make_shared<DNGSDKInfoProxy>(DNGSDKInfoProxy{0.0, 5.0}));
    return r;
}

} // namespace

TEST(DngInfoRecord, ByteFormOfNamedValuesAndFlags)
{
    // Names stream from the last in map order to the first; each value is a variant: type,
    // null flag, value. Then the two presence flags.
    DngInfoRecord r;
    r.setIso(400);
    r.setBaselineBlack(0.005);
    Bytes bytes;
    r.toBytes(bytes);
    EXPECT_EQ(bytes,
              hexBytes("00000002"
                       "00000006 0049 0053 004f  00000002 00 00000190"
                       "00000008 0042 0042 006c 006b  00000006 00 3f747ae147ae147b"
                       "00 00"));

    // The white point is a byte array of two doubles; capture information is floats written
    // as doubles.
    DngInfoRecord w;
    w.setWhiteXY(0.5, 0.25);
    auto libRaw = std::make_shared<LibRawInfoProxy>();
    libRaw->isoSpeed = 100;
    w.setLibRawInfo(libRaw);
    w.toBytes(bytes);
    EXPECT_EQ(bytes,
              hexBytes("00000001 00000008 0057 0068 0058 0059 0000000c 00 00000010"
                       "3fe0000000000000 3fd0000000000000"
                       "01 4059000000000000 c08f380000000000 00"
                       "0000000000000000 0000000000000000 0000000000000000 0000000000000000"
                       "0000000000000000 0000000000000000 0000000000000000 0000000000000000"
                       "00"));
}

TEST(DngInfoRecord, NegativeByteFormAndRestore)
{
    DngNegative n;
    n.setColorChannels(2);
    n.setColorimetricReference(1);
    n.setCameraCalibrationSignature("ab");
    n.setAnalogBalance([] {
        DngVector v(1);
        v[0] = 2.0;
        return v;
    }());
    DngInfoRecord r;
    r.setNegativeInfo(n);
    const QByteArray nega = r.values().value("Nega").toByteArray();
    // Channels, reference, signature (length with its zero), two empty matrices, then the
    // analog balance with 1 for the channel it does not cover.
    EXPECT_EQ(nega.toHex(),
              QByteArray("00000002"
                         "00000001"
                         "00000007"
                         "00000003"
                         "616200"
                         "00000008"
                         "0000000000000000"
                         "00000008"
                         "0000000000000000"
                         "00000014"
                         "00000002"
                         "3ff0000000000000"
                         "3ff0000000000000"));

    // Restoring goes through the negative's setters: calibrations are rounded and the analog
    // balance scaled to a smallest entry of 1.
    DngNegative source;
    source.setColorChannels(3);
    DngInfoRecord record;
    record.setNegativeInfo(source);
    DngNegative restored;
    record.negativeInfo(restored);
    EXPECT_EQ(restored.colorChannels(), 3u);
    EXPECT_EQ(restored.analogBalance(), DngVector::identity(3));
    EXPECT_TRUE(restored.cameraCalibration1().isEmpty());

    // A record without "Nega" leaves the negative untouched.
    DngNegative untouched;
    untouched.setColorChannels(4);
    DngInfoRecord().negativeInfo(untouched);
    EXPECT_EQ(untouched.colorChannels(), 4u);
}

TEST(DngInfoRecord, RoundTripsThroughBytes)
{
    const DngInfoRecord r = fullRecord();
    Bytes bytes;
    r.toBytes(bytes);
    DngInfoRecord back;
    ASSERT_TRUE(back.fromBytes(bytes));
    EXPECT_EQ(back.values(), r.values());
    ASSERT_TRUE(back.libRawInfo());
    EXPECT_EQ(back.libRawInfo()->exposureShift, 0.5f);
    EXPECT_TRUE(back.libRawInfo()->invertAnalogBalance);
    EXPECT_EQ(back.libRawInfo()->cameraMultipliers[3], 4.5f);
    EXPECT_EQ(back.libRawInfo()->preMultipliers[2], 0.5f);
    ASSERT_TRUE(back.renderDefaults());
    EXPECT_EQ(back.renderDefaults()->shadows, 5.0);
    EXPECT_EQ(back.neutralTemperature(), 20.0);
    EXPECT_EQ(back.neutralTint(), -5.0);
    EXPECT_EQ(back.iso(), 800);
    EXPECT_EQ(back.whiteXY(), std::make_pair(0.31, 0.33));

    DngCameraProfile restored;
    back.cameraProfile(restored);
    expectSameProfile(restored, fullProfile());
    Bytes again;
    back.toBytes(again);
    EXPECT_EQ(again, bytes);

    // Empty bytes empty the named values but keep the capture information and defaults.
    ASSERT_TRUE(back.fromBytes(Bytes()));
    EXPECT_TRUE(back.values().isEmpty());
    EXPECT_TRUE(back.libRawInfo());
    EXPECT_TRUE(back.renderDefaults());
}

TEST(DngInfoRecord, ValuesAndDefaults)
{
    DngInfoRecord r;
    EXPECT_EQ(r.whiteXY(), std::make_pair(0.3324, 0.3474));
    EXPECT_EQ(r.iso(), 0);
    EXPECT_EQ(r.baselineExposure(), 0.0);
    r.setNeutralTemperature(20);
    r.setNeutralTint(-5);
    r.setNeutralTint(-6);
    r.setDoubleValue("ntnt", 3);
    EXPECT_EQ(r.neutralTemperature(), 20.0);
    EXPECT_EQ(r.neutralTint(), -6.0);
    EXPECT_EQ(r.values().size(), 3);

    // Without "CaPr" the target becomes a fresh profile, whatever it held before.
    DngCameraProfile target = fullProfile();
    r.cameraProfile(target);
    expectSameProfile(target, DngCameraProfile());

    // A tone curve that is not valid travels as no points.
    DngCameraProfile p = fullProfile();
    p.setToneCurve({{0, 0}, {0.5, 1.5}});
    r.setCameraProfile(p);
    r.cameraProfile(target);
    EXPECT_TRUE(target.toneCurve().empty());
}

TEST(DngInfoRecord, DamagedBytesAreRefused)
{
    Bytes good;
    fullRecord().toBytes(good);

    // Every truncation is refused and leaves an empty record; nothing is read past the end.
    for (size_t n = 1; n < good.size(); ++n) {
        DngInfoRecord r = fullRecord();
        const Bytes cut(good.begin(), good.begin() + long(n));
        ASSERT_FALSE(r.fromBytes(cut)) << n;
        EXPECT_TRUE(r.values().isEmpty());
        EXPECT_FALSE(r.libRawInfo());
        EXPECT_FALSE(r.renderDefaults());
    }

    struct Case
    {
        const char* what;
        Bytes bytes;
    };
    Bytes trailing = good;
    trailing.push_back(0);
    const Case cases[] = {
        {"trailing byte", trailing},
        {"huge value count", hexBytes("7fffffff 00 00")},
        {"odd name length", hexBytes("00000001 00000003 004900 00000002 00 00000001 00 00")},
        {"name past the end", hexBytes("00000001 00001000 0049 00000002 00 00000001 00 00")},
        {"unknown variant type", hexBytes("00000001 00000002 0041 0000000a 00 00000000 00 00")},
        {"null variant", hexBytes("00000001 00000002 0041 00000002 01 00000000 00 00")},
        {"ISO not an int", hexBytes("00000001 00000006 0049 0053 004f 00000006 00 3ff0000000000000 00 00")},
        {"white point too short",
         hexBytes("00000001 00000008 0057 0068 0058 0059 0000000c 00 00000008"
                  "3fe0000000000000 00 00")},
        {"byte array past the end", hexBytes("00000001 00000002 0041 0000000c 00 7ffffff0 00 00")},
        {"duplicate name",
         hexBytes("00000002 00000002 0041 00000002 00 00000001"
                  "00000002 0041 00000002 00 00000001 00 00")},
        {"bad flag", hexBytes("00000000 02 00")},
    };
    for (const auto& c : cases) {
        DngInfoRecord r;
        EXPECT_FALSE(r.fromBytes(c.bytes)) << c.what;
        EXPECT_TRUE(r.values().isEmpty()) << c.what;
    }

    // Damaged nested forms, each made from a good one with one count changed.
    const auto recordWith = [](const char* name, const QByteArray& blob) {
        QMap<QString, QVariant> values;
        values.insert(name, blob);
        QByteArray bytes;
        QDataStream s(&bytes, QIODevice::WriteOnly);
        s << values << false << false;
        return Bytes(bytes.constBegin(), bytes.constEnd());
    };
    const auto withCount = [](QByteArray blob, int offset, int expected, int replacement) {
        EXPECT_EQ(int(blob.at(offset + 3)), expected) << "offset " << offset;
        blob[offset + 3] = char(replacement);
        return blob;
    };
    DngInfoRecord source;
    DngNegative n;
    n.setColorChannels(3);
    source.setNegativeInfo(n);
    source.setCameraProfile(fullProfile());
    const QByteArray nega = source.values().value("Nega").toByteArray();
    const QByteArray capr = source.values().value("CaPr").toByteArray();
    DngInfoRecord r;
    ASSERT_TRUE(r.fromBytes(recordWith("Nega", nega)));
    ASSERT_TRUE(r.fromBytes(recordWith("CaPr", capr)));
    // Channels beyond four; a calibration of five rows; an analog balance longer than the
    // channel count; a hue/saturation map with more divisions than its entries.
    EXPECT_FALSE(r.fromBytes(recordWith("Nega", withCount(nega, 0, 3, 5))));
    EXPECT_FALSE(r.fromBytes(recordWith("Nega", withCount(nega, 21, 0, 5))));
    EXPECT_FALSE(r.fromBytes(recordWith("Nega", withCount(nega, 45, 3, 4))));
    EXPECT_FALSE(r.fromBytes(recordWith("CaPr", withCount(capr, 400, 3, 4))));
    EXPECT_FALSE(r.fromBytes(recordWith("CaPr", withCount(capr, 400, 3, 0))));
}

TEST(DngInfoRecord, FillFromNegative)
{
    DngNegative n;
    n.setColorChannels(3);
    n.setShadowScale(2.0);
    n.setStage3Gain(2.0);
    n.setBaselineExposure(0.75);
    n.setIsoSpeedRating(640);
    auto profile = std::make_shared<DngCameraProfile>(fullProfile());
    profile->setBaselineExposureOffset(-0.25);
    n.addProfile(profile);
    DngVector neutral(3);
    neutral[0] = 0.5;
    neutral[1] = 1.0;
    neutral[2] = 0.7;
    n.setAsShotNeutral(neutral);

    DngInfoRecord r;
    EXPECT_THROW(r.fillFromNegative(n), int);
    EXPECT_TRUE(r.values().isEmpty());

    r.setRenderDefaults(std::make_shared<DNGSDKInfoProxy>(DNGSDKInfoProxy{0.0, 5.0}));
    r.fillFromNegative(n);
    EXPECT_DOUBLE_EQ(r.baselineBlack(), 5.0 * 2.0 * 2.0 * 0.001);
    EXPECT_DOUBLE_EQ(r.baselineExposure(), 0.75 - 0.25 - 1.0);
    EXPECT_EQ(r.iso(), 640);
    DngColorConversion spec(n, profile.get());
    const DngXY xy = spec.neutralToXY(neutral);
    EXPECT_EQ(r.whiteXY(), std::make_pair(xy.x, xy.y));
    EXPECT_TRUE(r.values().contains("CaPr"));

    // Without a neutral the as-shot xy is taken; a monochrome negative gets the fixed white.
    n.setAsShotNeutral(DngVector());
    n.setAsShotWhiteXY({0.32, 0.34});
    r.fillFromNegative(n);
    EXPECT_EQ(r.whiteXY(), std::make_pair(0.32, 0.34));
    DngNegative mono;
    mono.setColorChannels(1);
    mono.setAsShotWhiteXY({0.32, 0.34});
    r.fillFromNegative(mono);
    EXPECT_EQ(r.whiteXY(), std::make_pair(0.3324, 0.3474));
}

TEST(DngConversions, RectsPixelTypesAndResults)
{
    const IntRect r(1, 2, 30, 40);
    const DngRect d = toDngRect(r);
    EXPECT_EQ(d, (DngRect{2, 1, 40, 30}));
    const IntRect back = fromDngRect(d);
    EXPECT_EQ(back.left, 1);
    EXPECT_EQ(back.top, 2);
    EXPECT_EQ(back.right, 30);
    EXPECT_EQ(back.bottom, 40);
    EXPECT_EQ(dngPixelTypeForSampleSize(1), 1u);
    EXPECT_EQ(dngPixelTypeForSampleSize(2), 3u);
    EXPECT_EQ(dngPixelTypeForSampleSize(4), 11u);
    EXPECT_EQ(dngPixelTypeForSampleSize(8), 0u);

    ReadImageResult result;
    EXPECT_TRUE(result.Succeeded());
    result.code = GenericResultCode::Failure;
    EXPECT_FALSE(result.Succeeded());
}
