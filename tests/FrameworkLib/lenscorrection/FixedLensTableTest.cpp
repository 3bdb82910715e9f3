#include "FrameworkLib/lenscorrection/FixedLensTable.h"

#include <gtest/gtest.h>

namespace {

FixedLensRecord calibration(const char* name, float focal, float k1, float fy = 0.8f, int kind = 1)
{
    FixedLensRecord r;
    r.name = QString::fromLatin1(name);
    r.model.calibrationFocal = focal;
    r.model.focalX = r.model.focalY = fy;
    r.model.k = {{1.0f, k1, 0, 0}};
    r.model.modelScale = 1;
    r.model.modelKind = kind;
    return r;
}

FixedLensDistortion distortion(const char* name, float focal, float crop, float a, float b, float c, int kind)
{
    FixedLensDistortion d;
    d.name = QString::fromLatin1(name);
    d.model.focalLength = focal;
    d.model.cropFactor = crop;
    d.model.c1 = a;
    d.model.c2 = b;
    d.model.c3 = c;
    d.model.kind = kind;
    return d;
}

// Fixture rows under the table's own keys; the values are made up for the tests.
FixedLensTables fixtures()
{
    FixedLensTables t;
    t.calibrations = {calibration("Sony DSC-RX100", 10.4f, -0.24f),     calibration("Sony DSC-RX100", 13.58f, -0.10f),
                      calibration("Sony DSC-RX100", 12.8f, -0.20f),     calibration("Fujifilm XF1", 6.4f, -0.1f, 1.0f),
                      calibration("Fujifilm XQ1", 6.4f, -0.1f, 1.0f),   calibration("Fujifilm X-S1", 6.1f, -0.1f, 1.0f),
                      calibration("Fujifilm X-S1", 10.0f, -0.1f, 2.0f), calibration("Nikon 1 AW1", 10.0f, -0.1f),
                      calibration("Nikon COOLPIX P330", 5.1f, -0.1f)};
    t.distortions = {distortion("Nikon CX", 10.0f, 2.7f, 0.00625f, -0.02807f, 0.01012f, 4),
                     distortion("Nikon COOLPIX P330", 5.1f, 5.6f, 0.01f, 0, 0, 1),
                     distortion("Samsung WB2000", 24.0f, 6.0f, 0.01f, 0, 0, 1),
                     distortion("Samsung WB2000", 120.0f, 6.0f, 0.03f, 0, 0, 1)};
    return t;
}

struct Outputs
{
    LensCameraModel calibration;
    LensPolynomialModel distortion;
    QVector<FixedLensPoint> first, second;
};

int lookup(Outputs& o, const char* make, const char* model, float focal, const QString& lens = QString(),
           const FixedLensTables& tables = fixtures())
{
    return lookupFixedLensCalibration(FixedLensQuery{lens, 0}, QString::fromLatin1(make), QString::fromLatin1(model),
                                      o.calibration, o.distortion, o.first, focal, o.second, tables);
}

} // namespace

TEST(FixedLensTable, KeysResolveByTheFirstRuleThatApplies)
{
    struct Case
    {
        const char* make;
        const char* model;
        const char* lens;
        float focal;
        const char* key;
    };
    const Case cases[] = {
        {"Nikon", "1 J3", "", 10, "Nikon CX"},
        {"Nikon", "D90", "AF-S Nikkor 35mm f/1.4G ED", 35, "Nikkor 35mm f/1.4"},
        {"Nikon", "D90", "Sigma 35mm", 35, "Nikkor 35mm f/1.4"},
        {"Canon", "EOS 5D", "EF35mm f/2", 35, "Canon EOS 5D"}, // not a Nikon: its own key
        {"Nikon", "D90", "AF Nikkor 28-70mm f/2.8", 50, "Nikkor 28-70mm f/2.8"},
        {"Nikon", "D90", "AF-S Nikkor 24-70mm f/2.8G", 50, "Nikkor 24-70mm f/2.8G ED"},
        {"NIKON", "D610", "", 50, "Nikon F AF 1.0 24-85mm"},
        {"Nikon", "D7100", "", 50, "Nikon F AF 1.5 18-55mm"},
        {"Nikon", "COOLPIX P7800", "", 10, "Nikon Generic 4.6 6-42.6mm"},
        {"Fujifilm", "X-E2", "", 18, "Fujifilm XF18-55mmF2.8-4"},
        {"Fujifilm", "X-M1", "", 18, "Fujifilm XC16-50mmF3.5-5.6"},
        {"Fujifilm", "S1", "", 30, "Fujifilm S1"}, // outside the control-point window
        {"Olympus", "E-P5", "", 14, "Olympus M.14-42mmF3.5-5.6 II"},
        {"Olympus", "E-PL1", "", 14, "Olympus M.14-42mmF3.5-5.6 L"},
        {"OLYMPUS IMAGING CORP.", "E-M10", "", 14, "Olympus M.14-42mmF3.5-5.6 L"},
        {"Samsung", "NX1000", "", 20, "Samsung 20-50mmF3.5-5.6"},
        {"Samsung", "NX300", "", 20, "Samsung 18-55mmF3.5-5.6"},
        {"Samsung", "NX10", "", 30, "Samsung 30mmF2"},
        {"Canon", "PowerShot S110", "", 5, "Canon PowerShot S120"},
        {"Canon", "PowerShot G15", "", 6.1f, "Canon PowerShot G16"},
        {"Pentax", "Q7", "", 5, "Pentax Q02 5-15mm F2.8-4.5"},
        {"Pentax", "Q", "", 8.5f, "Pentax Q01 8.5mmF1.9"},
        {"Pentax", "K-3", "", 18, "smc PENTAX-DA 18-135mm F3.5-5.6 ED AL"},
        {"Pentax", "K-3 II", "", 18, "Pentax K-3 II"},
        {"Pentax", "MX-1", "", 6, "PENTAX 6.0-24mm F1.8-2.5"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(resolveFixedLensKey(c.make, c.model, c.lens, c.focal), QString::fromLatin1(c.key))
            << c.make << " " << c.model;
}

TEST(FixedLensTable, NothingUsableLeavesTheOutputsUntouched)
{
    Outputs o;
    o.calibration.calibrationFocal = 99;
    o.distortion.focalLength = 99;
    EXPECT_EQ(lookup(o, "Sony", "DSC-RX100", 0), FixedLensNothing);
    EXPECT_EQ(lookup(o, "pAnAsOnIc", "DMC-LX7", 10), FixedLensNothing);
    EXPECT_EQ(lookup(o, "Leica", "M9", 50), FixedLensNothing);
    EXPECT_EQ(lookup(o, "Canon", "EOS 5D", 35), FixedLensNothing); // no Nikkor for a Canon
    EXPECT_EQ(o.calibration.calibrationFocal, 99);
    EXPECT_EQ(o.distortion.focalLength, 99);
}

TEST(FixedLensTable, CalibrationsAreInterpolatedBetweenTheFocalLengthsAround)
{
    Outputs o;
    ASSERT_EQ(lookup(o, "Sony", "DSC-RX100", 13), FixedLensCalibration);
    const float wb = (13.58f - 13) / (13.58f - 12.8f), wa = (13 - 12.8f) / (13.58f - 12.8f);
    EXPECT_NEAR(wb, 0.7436f, 1e-4);
    EXPECT_NEAR(wa, 0.2564f, 1e-4);
    EXPECT_EQ(o.calibration.calibrationFocal, 13.0f);
    EXPECT_FLOAT_EQ(o.calibration.k[1], wb * -0.20f + wa * -0.10f);
    ASSERT_EQ(lookup(o, "Sony", "DSC-RX100", 12.8f), FixedLensCalibration);
    EXPECT_FLOAT_EQ(o.calibration.k[1], -0.20f); // an exact match is copied

    // The maker's focal scale applies to the record handed out, interpolated or not.
    ASSERT_EQ(lookup(o, "Fujifilm", "XF1", 6.4f), FixedLensCalibration);
    EXPECT_FLOAT_EQ(o.calibration.focalX, 0.77f);
    ASSERT_EQ(lookup(o, "Fujifilm", "XQ1", 6.4f), FixedLensCalibration);
    EXPECT_FLOAT_EQ(o.calibration.focalX, 1.0f);
    ASSERT_EQ(lookup(o, "Fujifilm", "X-S1", 8.05f), FixedLensCalibration);
    EXPECT_FLOAT_EQ(o.calibration.focalY, 1.5f * 0.70710677f);
    EXPECT_FLOAT_EQ(o.calibration.focalX, o.calibration.focalY);
}

TEST(FixedLensTable, DistortionsControlPointsAndTies)
{
    Outputs o;
    ASSERT_EQ(lookup(o, "Nikon", "1 J3", 10), FixedLensDistortionModel);
    EXPECT_FLOAT_EQ(o.distortion.c1, 0.00625f);
    EXPECT_FLOAT_EQ(o.distortion.c2, -0.02807f);
    EXPECT_FLOAT_EQ(o.distortion.c3, 0.01012f);

    // The shipped G16 row answers the G15.
    Outputs shipped;
    ASSERT_EQ(lookup(shipped, "Canon", "PowerShot G15", 6.1f, QString(), shippedFixedLensTables()),
              FixedLensDistortionModel);
    EXPECT_FLOAT_EQ(shipped.distortion.c1, 0.022578f);

    ASSERT_EQ(lookup(o, "Fujifilm", "S1", 5), FixedLensControlPoints);
    EXPECT_EQ(o.first.size(), 10);
    EXPECT_EQ(o.second.size(), 10);
    EXPECT_EQ(o.distortion.focalLength, 4.3f);
    EXPECT_EQ(o.distortion.kind, 4);
    Outputs outside;
    EXPECT_EQ(lookup(outside, "Fujifilm", "S1", 8), FixedLensNothing);
    EXPECT_TRUE(outside.first.isEmpty());

    // Both tables at the same distance: the distortion wins.
    ASSERT_EQ(lookup(o, "Nikon", "COOLPIX P330", 5.1f), FixedLensDistortionModel);
    // 35 mm-equivalent entries: 24/6 = 4 and 120/6 = 20, so 12 mm lies halfway.
    ASSERT_EQ(lookup(o, "Samsung", "WB2000", 12), FixedLensDistortionModel);
    EXPECT_FLOAT_EQ(o.distortion.c1, 0.02f);
    EXPECT_EQ(o.distortion.focalLength, 12.0f);
}
