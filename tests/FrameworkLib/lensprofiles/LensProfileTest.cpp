#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "FrameworkLib/lensprofiles/LensProfile.h"

using namespace XML;

namespace {

struct Models
{
    LensProfileModelParameters distortion, tca, vignetting;
};

Models lookUp(const Calibration& calibration, float focal, float aperture = 0, float distance = 0)
{
    auto lens = std::make_shared<Lens>();
    lens->calibration = calibration;
    Models m;
    LensProfile(lens, std::nan("")).modelParameters(m.distortion, m.tca, m.vignetting, focal, aperture, distance);
    return m;
}

FocalApertureDistance key(double f, double a, double d)
{
    return {f, a, d};
}

} // namespace

TEST(LensProfileRecords, TypeAndCropModeTexts)
{
    const struct
    {
        QString text;
        LensType type;
    } fromText[] = {{"fisheye", LensFisheye},
                    {"fisheye_thoby", LensFisheyeThoby},
                    {"equisolid", LensEquisolid},
                    {"rectilinear", LensRectilinear},
                    {"Fisheye", LensRectilinear},
                    {" fisheye", LensRectilinear},
                    {"", LensRectilinear},
                    {"panoramic", LensPanoramic},
                    {"equirectangular", LensEquirectangular}};
    for (const auto& c : fromText)
        EXPECT_EQ(lensTypeFromString(c.text), c.type) << c.text.toStdString();
    for (int t = 1; t <= 8; ++t)
        EXPECT_EQ(lensTypeFromString(lensTypeToString(LensType(t))), LensType(t));
    EXPECT_EQ(lensTypeToString(LensUnknown), "rectilinear");
    EXPECT_EQ(lensTypeToString(LensType(9)), "rectilinear");
    EXPECT_EQ(lensTypeToString(LensType(-1)), "rectilinear");

    EXPECT_EQ(cropModeToString(CropCircle), "crop_circle");
    EXPECT_EQ(cropModeToString(CropRectangle), "crop_rectangle");
    EXPECT_EQ(cropModeToString(CropMode(7)), "no_crop");
    EXPECT_EQ(cropModeFromString("crop_circle"), CropCircle);
    EXPECT_EQ(cropModeFromString("crop_Circle"), NoCrop);
    EXPECT_EQ(cropModeFromString("crop_rectangle"), CropRectangle);
}

TEST(LensProfileRecords, InitialValues)
{
    const Camera camera;
    EXPECT_EQ(camera.cropFactor, 1.0);
    EXPECT_TRUE(camera.makerForLang.isEmpty() && camera.modelForLang.isEmpty());
    const Lens lens;
    EXPECT_EQ(lens.cropFactor, 0);
    EXPECT_EQ(lens.type, LensUnknown);
    EXPECT_TRUE(lens.aspectRatio.isEmpty());
    EXPECT_EQ(lens.center, QPointF(0, 0));
    EXPECT_EQ(LinearTCA().kr, 1.0);
    EXPECT_EQ(Poly3TCA().vr, 1.0);
    EXPECT_EQ(Poly3TCA().vb, 1.0);
}

TEST(LensProfileRecords, EnglishNames)
{
    const struct
    {
        QHash<QString, QString> forLang;
        QString expected;
    } makers[] = {
        {{{"en", "Nikon"}}, "Nikon"},
        {{}, "Nikon Corporation"},
        {{{"de", "Nikon DE"}}, "Nikon Corporation"},
        {{{"EN", "Nikon"}}, "Nikon Corporation"},
        {{{"en", ""}}, ""},
    };
    for (const auto& c : makers) {
        Lens lens;
        lens.maker = "Nikon Corporation";
        lens.makerForLang = c.forLang;
        EXPECT_EQ(lens.englishMaker(), c.expected);
    }

    const struct
    {
        QString model, english, expected;
    } models[] = {
        {"Nikon AF Zoom-Nikkor 18-35mm f/3.5-4.5D IF-ED", "Nikkor AF 18-35mm f/3.5-4.5D IF-ED",
         "Nikkor AF 18-35mm f/3.5-4.5D IF-ED"},
        {"Canon PowerShot S100 & compatibles", "fixed lens", "Canon PowerShot S100 & compatibles"},
        {"Canon PowerShot S100 & compatibles", "Fixed lens", "Fixed lens"},
    };
    for (const auto& c : models) {
        Lens lens;
        lens.model = c.model;
        lens.modelForLang.insert("en", c.english);
        EXPECT_EQ(lens.englishModel(), c.expected);
    }
    Lens plain;
    plain.model = "M";
    EXPECT_EQ(plain.englishModel(), "M");
}

TEST(LensProfileRecords, AspectRatioAsReal)
{
    // "4:0" and "0:0" would divide to +inf and NaN; they mean "unknown" like any unreadable text.
    const struct
    {
        QString text;
        double expected;
    } cases[] = {
        {"3:2", 1.5}, {"16:9", 16.0 / 9.0}, {"1.5", 1.5}, {"", 0},     {"abc", 0}, {"3:2:1", 1.5},
        {":2", 0},    {"4:0", 0},           {"0:0", 0},   {"-3:2", 0}, {"inf", 0}, {"nan", 0},
        {"-1.5", 0},  {"4:3", 4.0 / 3.0},   {"1:1", 1},
    };
    for (const auto& c : cases) {
        Lens lens;
        lens.aspectRatio = c.text;
        EXPECT_EQ(lens.aspectRatioAsReal(), c.expected) << c.text.toStdString();
    }
}

TEST(LensProfileHandle, SharesItsLensAndNeverChangesIt)
{
    auto lens = std::make_shared<Lens>();
    lens->model = "L";
    std::weak_ptr<Lens> watch = lens;
    {
        const LensProfile a(lens, 1.5);
        lens.reset();
        const LensProfile b = a.withCameraCropFactor(2.0);
        EXPECT_EQ(a.cameraCropFactor(), 1.5);
        EXPECT_EQ(b.cameraCropFactor(), 2.0);
        EXPECT_EQ(a.lens(), b.lens());
        EXPECT_EQ(b.lens()->model, "L");
        EXPECT_FALSE(watch.expired());
    }
    // The last handle takes the lens with it.
    EXPECT_TRUE(watch.expired());

    const LensProfile empty(nullptr, 1.0);
    Models m;
    empty.modelParameters(m.distortion, m.tca, m.vignetting, 10, 4, 10);
    EXPECT_EQ(m.distortion.model, LensProfileModel::None);
    EXPECT_EQ(m.vignetting.model, LensProfileModel::None);
}

TEST(LensProfileLookup, DistortionByFocalLength)
{
    Calibration ptlens;
    ptlens.distortionModels.ptlensDistortionForFocal
        = {{10, {0.2, 1.8, 0.6}}, {20, {3.1, 0.8, 1.6}}, {80, {0.1, 2.1, 1.1}}};
    Calibration poly3;
    poly3.distortionModels.poly3DistortionForFocal = {{10, {1.2}}, {50, {4.2}}, {90, {2.5}}};
    const struct
    {
        const Calibration& calibration;
        float focal;
        LensProfileModel model;
        QList<double> constants;
    } cases[] = {
        {ptlens, 15, LensProfileModel::DistortionPTLens, {1.65, 1.3, 1.1}},
        {ptlens, 1, LensProfileModel::DistortionPTLens, {0.2, 1.8, 0.6}},
        {ptlens, 1000, LensProfileModel::DistortionPTLens, {0.1, 2.1, 1.1}},
        {poly3, 25, LensProfileModel::DistortionPoly3, {2.325}},
        {poly3, 80, LensProfileModel::DistortionPoly3, {2.925}},
        {poly3, 0, LensProfileModel::DistortionPoly3, {1.2}},
        {poly3, 555, LensProfileModel::DistortionPoly3, {2.5}},
    };
    for (const auto& c : cases) {
        const Models m = lookUp(c.calibration, c.focal);
        EXPECT_EQ(m.distortion.model, c.model) << c.focal;
        EXPECT_EQ(m.distortion.constants, c.constants) << c.focal;
        EXPECT_EQ(m.tca.model, LensProfileModel::None);
        EXPECT_TRUE(m.tca.constants.isEmpty());
        EXPECT_EQ(m.vignetting.model, LensProfileModel::None);
    }
}

TEST(LensProfileLookup, TablePrecedence)
{
    Calibration c;
    c.distortionModels.poly3DistortionForFocal = {{10, {1.2}}, {90, {2.5}}};
    c.distortionModels.poly5DistortionForFocal = {{30, {0.1, 0.2}}};
    EXPECT_EQ(lookUp(c, 10).distortion.constants, QList<double>({0.1, 0.2}));
    c.distortionModels.ptlensDistortionForFocal = {{40, {1, 2, 3}}};
    EXPECT_EQ(lookUp(c, 10).distortion.model, LensProfileModel::DistortionPTLens);
    // A "none" entry anywhere means no distortion at every focal length.
    c.distortionModels.noneDistortionForFocal.insert(50, {});
    for (float f : {10.f, 50.f, 90.f}) {
        EXPECT_EQ(lookUp(c, f).distortion.model, LensProfileModel::None);
        EXPECT_TRUE(lookUp(c, f).distortion.constants.isEmpty());
    }

    Calibration t;
    t.tcaModels.poly3TCAForFocal = {{20, {0.1, 0.2, 1.0, 0.3, 0.4, 1.0}}, {40, {0.3, 0.6, 1.2, 0.5, 0.8, 1.02}}};
    const Models m = lookUp(t, 30);
    EXPECT_EQ(m.tca.model, LensProfileModel::TCAPoly3);
    ASSERT_EQ(m.tca.constants.size(), 6);
    const double expected[] = {0.2, 0.4, 1.1, 0.4, 0.6, 1.01};
    for (int i = 0; i < 6; ++i)
        EXPECT_DOUBLE_EQ(m.tca.constants[i], expected[i]) << i;
    t.tcaModels.linearTCAForFocal = {{20, {0.5, 0.6}}};
    EXPECT_EQ(lookUp(t, 30).tca.model, LensProfileModel::TCALinear);
    t.tcaModels.noneTCAForFocal.insert(10, {});
    EXPECT_EQ(lookUp(t, 30).tca.model, LensProfileModel::None);
}

TEST(LensProfileLookup, VignettingFromAperture)
{
    Calibration c;
    c.vignettingModels.noneVignettingForFocalApertureDistance.insert(key(10, 4, 10), {});
    c.vignettingModels.paVignettingForFocalApertureDistance.insert(key(10, 4, 10), {0.1, 0.2, 0.3});
    EXPECT_EQ(lookUp(c, 10, 0.5f).vignetting.model, LensProfileModel::None);
    const Models m = lookUp(c, 10, 0.51f);
    EXPECT_EQ(m.vignetting.model, LensProfileModel::VignettingFromAperture);
    EXPECT_EQ(m.vignetting.constants, QList<double>({0.50999999046325684, 0.800000011920929}));
    EXPECT_EQ(lookUp(c, 10, 22).vignetting.model, LensProfileModel::VignettingFromAperture);
    EXPECT_EQ(lookUp(c, 10, 22.5f).vignetting.model, LensProfileModel::None);
    EXPECT_EQ(lookUp(c, 10, std::nanf("")).vignetting.model, LensProfileModel::None);
}

TEST(LensProfileLookup, PAVignettingInterpolation)
{
    const QMap<FocalApertureDistance, PAVignetting> byFocal
        = {{key(10, 4, 1000), {0.1, 0, 0}}, {key(20, 4, 1000), {0.3, 0, 0}}};
    const QMap<FocalApertureDistance, PAVignetting> byAperture
        = {{key(10, 2, 1000), {0.25, 0, 0}}, {key(10, 4, 1000), {0.75, 0, 0}}};
    const QMap<FocalApertureDistance, PAVignetting> byDistance
        = {{key(10, 4, 1), {0.1, 0, 0}}, {key(10, 4, 10), {0.2, 0, 0}}};
    const struct
    {
        const QMap<FocalApertureDistance, PAVignetting>& table;
        float focal, aperture, distance;
        double k1;
    } cases[] = {
        {byFocal, 15, 4, 1000, 0.2},
        {byFocal, 5, 4, 1000, 0.1},
        {byFocal, 30, 4, 1000, 0.3},
        {byAperture, 10, 3, 1000, 0.5},
        {byDistance, 10, 4, 2, 0.1 + 0.1 * 5 / 9.0},
        {byDistance, 10, 4, 1, 0.1},
        {byDistance, 10, 4, 10, 0.2},
        {byDistance, 10, 4, 0.5f, 0.1},
        {byDistance, 10, 4, 100, 0.2},
    };
    for (const auto& c : cases) {
        Calibration calibration;
        calibration.vignettingModels.paVignettingForFocalApertureDistance = c.table;
        const Models m = lookUp(calibration, c.focal, c.aperture, c.distance);
        EXPECT_EQ(m.vignetting.model, LensProfileModel::VignettingPA);
        ASSERT_EQ(m.vignetting.constants.size(), 3);
        EXPECT_DOUBLE_EQ(m.vignetting.constants[0], c.k1) << c.focal << " " << c.aperture << " " << c.distance;
    }
}

TEST(LensProfileLookup, HostileQueriesGiveFiniteConstants)
{
    // Whatever lens correction asks, the answer is one of the table's own values or a
    // blend of two: never an empty run, never inf or NaN.
    Calibration c;
    c.distortionModels.poly3DistortionForFocal = {{10, {1.2}}, {50, {4.2}}};
    c.tcaModels.linearTCAForFocal = {{10, {1.001, 0.999}}, {50, {1.002, 0.998}}};
    auto& pa = c.vignettingModels.paVignettingForFocalApertureDistance;
    for (double f : {10.0, 24.0, 50.0})
        for (double a : {2.8, 4.0, 8.0})
            for (double d : {0.5, 10.0, 1000.0})
                pa.insert(key(f, a, d), {-0.1 * f / 50, 0.02 * a / 8, -0.01 * d / 1000});
    const float nan = std::nanf(""), inf = std::numeric_limits<float>::infinity();
    const float hostile[] = {nan,
                             -inf,
                             inf,
                             -1e30f,
                             1e30f,
                             -5,
                             0,
                             1e-30f,
                             std::numeric_limits<float>::max(),
                             std::numeric_limits<float>::denorm_min()};
    for (float f : hostile)
        for (float a : hostile)
            for (float d : hostile) {
                const Models m = lookUp(c, f, a, d);
                ASSERT_EQ(m.vignetting.model, LensProfileModel::VignettingPA);
                for (const auto* p : {&m.distortion, &m.tca, &m.vignetting}) {
                    ASSERT_FALSE(p->constants.isEmpty());
                    for (double v : p->constants)
                        ASSERT_TRUE(std::isfinite(v)) << f << " " << a << " " << d;
                }
            }
    // A NaN query counts as the run's first value.
    EXPECT_EQ(lookUp(c, nan, nan, nan).vignetting.constants,
              QList<double>({-0.1 * 10 / 50, 0.02 * 2.8 / 8, -0.01 * 0.5 / 1000}));

    // Calibrated distances of 0 or below never come from the reader; in memory they take
    // the lower neighbour instead of a weight that is not a number.
    QMap<FocalApertureDistance, PAVignetting> odd = {{key(-5, -1, -2), {0.1, 0.2, 0.3}},
                                                     {key(-5, -1, 0), {0.4, 0.5, 0.6}},
                                                     {key(20000, 20000, 20000), {0.7, 0.8, 0.9}}};
    for (float f : hostile)
        for (float d : hostile) {
            const PAVignetting v = interpolatePAVignetting(odd, f, -1, d);
            EXPECT_TRUE(std::isfinite(v.k1) && std::isfinite(v.k2) && std::isfinite(v.k3)) << f << " " << d;
        }
    EXPECT_EQ(interpolatePAVignetting(odd, -5, -1, -1).k1, 0.1);
    EXPECT_EQ(interpolatePAVignetting(odd, 1e9, 1e9, 1e9).k1, 0.7);
}
