#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "FrameworkLib/lenscorrection/LensCorrection.h"
#include "FrameworkLib/lenscorrection/LensfunCorrector.h"
#include "FrameworkLib/lensprofiles/LensProfile.h"
#include "LensTestData.h"
#include "kslib/KSImage.h"

namespace {

// Answers from a fixed list and records what it was asked.
struct FakeLookup : LensProfileLookup
{
    QList<LensProfile> selection, lensMatches, cameraMatches;
    double crop = 1.6;
    QStringList calls;

    void profilesForSelection(const QString& s, QList<LensProfile>& out) override
    {
        calls << "selection " + s;
        out += selection;
    }
    void findProfiles(const QString&, const QString&, const QString&, const QString& lens,
                      QList<LensProfile>& out) override
    {
        calls << "lens " + lens;
        out += lensMatches;
    }
    void findCameraProfiles(const QString&, const QString&, QList<LensProfile>& out) override
    {
        calls << "camera";
        out += cameraMatches;
    }
    double cameraCropFactor(const QString&, const QString&) override { return crop; }
};

std::shared_ptr<const XML::Lens> anyLens()
{
    const auto lenses = installedLensesWhere(
        [](const XML::Lens& l) { return !l.calibration.distortionModels.ptlensDistortionForFocal.isEmpty(); }, 1);
    return lenses.empty() ? nullptr : lenses.front();
}

TEST(LensCorrectionSetUp, ProfileChoiceAndFallbacks)
{
    const auto lens = anyLens();
    if (!lens)
        GTEST_SKIP() << "no lens installed";
    FakeLookup lookup;
    lookup.selection = {LensProfile(lens, 1.0)};
    lookup.lensMatches = {LensProfile(lens, 2.0)};

    // A selection wins and takes the camera's crop factor.
    auto c = makeLensCorrection(&lookup, "M", "C", "L", "{}", 35, 8, 0);
    ASSERT_TRUE(c && c->corrector && c->profile());
    EXPECT_EQ(c->profile()->cameraCropFactor(), 1.6);
    EXPECT_FLOAT_EQ(c->corrector->cameraCropFactor(), 1.6f);
    EXPECT_EQ(c->corrector->distance(), 3.0f);

    // Without a selection the lens's profiles; a NaN distance also becomes 3.
    lookup.calls.clear();
    c = makeLensCorrection(&lookup, "M", "C", "L", "", 35, 8, std::nanf(""));
    EXPECT_EQ(lookup.calls, QStringList{"lens L"});
    EXPECT_EQ(c->profile()->cameraCropFactor(), 2.0);
    EXPECT_EQ(c->corrector->distance(), 3.0f);

    // No profile: the camera's crop factor alone; no lookup: NaN. Never empty.
    lookup.lensMatches.clear();
    c = makeLensCorrection(&lookup, "M", "C", "L", "", 35, 8, 5);
    ASSERT_TRUE(c && c->corrector);
    EXPECT_FALSE(c->profile());
    EXPECT_FLOAT_EQ(c->corrector->cameraCropFactor(), 1.6f);
    EXPECT_EQ(c->corrector->distance(), 5.0f);
    c = makeLensCorrection(nullptr, "M", "C", "L", "", 35, 8, 5);
    ASSERT_TRUE(c && c->corrector);
    EXPECT_TRUE(std::isnan(c->corrector->cameraCropFactor()));
}

std::shared_ptr<Image<unsigned short>> ramp(const IntRect& r)
{
    auto img = std::make_shared<Image<unsigned short>>(PixelOrganization(ColorModelRGB, 3, false, kColorSpaceNone), r);
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            for (int c = 0; c < 3; ++c)
                img->PixelPtr(x, y)[c] = (unsigned short)(x * 300 + y * 7 + c);
    return img;
}

int largestDifference(const Image<unsigned short>& a, const Image<unsigned short>& b)
{
    int d = 0;
    for (int y = a.bounds.top; y < a.bounds.bottom; ++y)
        for (int x = a.bounds.left; x < a.bounds.right; ++x)
            for (int c = 0; c < 3; ++c)
                d = std::max(d, std::abs(int(a.PixelPtr(x, y)[c]) - int(b.PixelPtr(x, y)[c])));
    return d;
}

bool samePixels(const KSImageBuffer& a, const KSImageBuffer& b)
{
    for (int y = a.bounds.top; y < a.bounds.bottom; ++y)
        if (std::memcmp(a.PixelAddress(a.bounds.left, y), b.PixelAddress(a.bounds.left, y),
                        size_t(a.bounds.Width()) * size_t(a.pixelBytes))
            != 0)
            return false;
    return true;
}

TEST(LensCorrectionRecord, ResampleIsRepeatableAndTheTableKeepsTheCentre)
{
    const IntRect rect(0, 0, 60, 40);
    const auto src = ramp(rect);
    auto once = LensCorrection::fromPolynomial({35, 1.5f, 0.02f, -0.06f, 0.01f, 4});
    auto twice = LensCorrection::fromPolynomial(once->polynomialModel);
    Image<unsigned short> a(src->organization, rect), b(src->organization, rect);
    ASSERT_TRUE(once->resample(*src, a, rect));
    ASSERT_TRUE(twice->resample(*src, b, rect));
    ASSERT_TRUE(twice->resample(*src, b, rect));
    EXPECT_EQ(once->outputScale, twice->outputScale);
    EXPECT_TRUE(samePixels(a, b));

    // Table mode: the centre stays, radii past the end take the last entry.
    std::vector<LensMapPoint> map;
    twice->mapRow(int(twice->cy), int(twice->cx), int(twice->cx), map);
    EXPECT_EQ(map[0].x, twice->cx);
    EXPECT_EQ(map[0].y, twice->cy);
    const float far = twice->fx * twice->maxRadius * 3;
    EXPECT_EQ(twice->distortedRadius(far), twice->radiusTable.back());

    // Unequal sample sizes: refused, nothing written.
    Image<unsigned char> bytes(src->organization, rect);
    bytes.Fill(7, rect);
    EXPECT_FALSE(twice->resample(*src, bytes, rect));
    EXPECT_EQ(bytes.PixelPtr(3, 3)[0], 7);
}

TEST(LensCorrectionRecord, EveryPolynomialKindIsCorrected)
{
    const IntRect rect(0, 0, 40, 30);
    const auto src = ramp(rect);
    for (int kind : {1, 2, 3, 4}) {
        auto c = LensCorrection::fromPolynomial({35, 1.5f, 0.3f, 0.2f, 0.0f, kind});
        Image<unsigned short> out(src->organization, rect);
        ASSERT_TRUE(c->resample(*src, out, rect));
        EXPECT_GT(largestDifference(*src, out), 100) << kind;
    }
    // A kind the mapping does not know leaves every pixel where it is (the resampler
    // truncates, so a position a hair off its pixel may lose 1).
    auto unknown = LensCorrection::fromPolynomial({35, 1.5f, 0.3f, 0.2f, 0.0f, 9});
    Image<unsigned short> out(src->organization, rect);
    ASSERT_TRUE(unknown->resample(*src, out, rect));
    EXPECT_LE(largestDifference(*src, out), 1);
    // One pixel is normalised as two.
    const auto dot = ramp(IntRect(0, 0, 1, 1));
    Image<unsigned short> dotOut(dot->organization, dot->bounds);
    auto tiny = LensCorrection::fromPolynomial({35, 1.5f, 0.3f, 0, 0, 1});
    ASSERT_TRUE(tiny->resample(*dot, dotOut, dot->bounds));
    EXPECT_GT(tiny->fx, 0.0f);
    EXPECT_EQ(dotOut.PixelPtr(0, 0)[1], dot->PixelPtr(0, 0)[1]);
}

TEST(LensCorrectionRecord, InputRectOfSourcesOutsideIsEmpty)
{
    auto c = LensCorrection::fromPolynomial({35, 1.5f, 0.0f, 0, 0, 1});
    EXPECT_EQ(c->inputRectFor(IntRect(0, 0, 50, 50), IntRect(100, 100, 110, 110)), IntRect(0, 0, 0, 0));
    const IntRect inside = c->inputRectFor(IntRect(0, 0, 50, 50), IntRect(10, 10, 20, 20));
    EXPECT_TRUE(IntRect(10, 10, 20, 20).EnclosedBy(inside));
}

TEST(LensCorrectionRecord, FitPTLens)
{
    const float k[3] = {0.01f, -0.03f, 0.02f};
    auto c = LensCorrection::fromPolynomial({35, 1.5f, 0, 0, 0, 1});
    c->setCentreForSize(200, 100);
    std::vector<LensMapPoint> distorted, undistorted;
    for (int i = 0; i < 20; ++i) {
        const double rb = 0.1 + 0.09 * i, angle = 0.7 * i;
        const double ratio = k[0] * rb * rb * rb + k[1] * rb * rb + k[2] * rb + 1 - k[0] - k[1] - k[2];
        const double ux = rb * std::cos(angle), uy = rb * std::sin(angle);
        undistorted.push_back({float(c->cx + c->fx * ux), float(c->cy + c->fy * uy)});
        distorted.push_back({float(c->cx + c->fx * ux * ratio), float(c->cy + c->fy * uy * ratio)});
    }
    // Two pairs, or pairs at the centre and on one radius (singular): false, unchanged.
    EXPECT_FALSE(c->fitPTLens({distorted[0], distorted[1]}, {undistorted[0], undistorted[1]}));
    const LensMapPoint centre{c->cx, c->cy};
    EXPECT_FALSE(c->fitPTLens({centre, distorted[5], distorted[5], distorted[5]},
                              {centre, undistorted[5], undistorted[5], undistorted[5]}));
    EXPECT_EQ(c->polynomialModel.kind, 1);
    EXPECT_FALSE(c->fixedScale);

    ASSERT_TRUE(c->fitPTLens(distorted, undistorted));
    EXPECT_EQ(c->polynomialModel.kind, 4);
    EXPECT_TRUE(c->fixedScale);
    EXPECT_NEAR(c->polynomialModel.c1, k[0], 1e-5);
    EXPECT_NEAR(c->polynomialModel.c2, k[1], 1e-5);
    EXPECT_NEAR(c->polynomialModel.c3, k[2], 1e-5);
}

} // namespace

TEST(LensCorrectionRecord, InverseRadiiInterpolationAndTheUncalledHelpers)
{
    LensCameraModel model;
    model.calibrationWidth = 4000;
    model.calibrationHeight = 3000;
    model.focalX = model.focalY = 0.8f;
    model.centreX = 0.5f;
    model.centreY = 0.375f;
    model.k = {{1.0f, -0.08f, 0.02f, 0.0f}};
    model.modelScale = 1;
    model.modelKind = 1;
    model.reserved = 3.0f;
    auto record = LensCorrection::fromCameraModel(model);
    record->computeMaxRadius(4000, 3000);
    record->buildInverseRadiusTable();
    // The table inverts the model: model(inverse(r)) is r again, across the image.
    for (int i = 0; i < 1000; ++i) {
        const float r = float(i) / 1000.0f * record->maxRadius * 0.99f;
        EXPECT_NEAR(record->cameraModelRadius(record->inverseRadius(r)), r, 1e-6f) << r;
    }
    EXPECT_EQ(record->cropScale(), 2.0f);
    const float reached = record->searchCameraModelRadius(0.5f, 0.001f, 2.0f);
    EXPECT_GE(record->cameraModelRadius(reached), 0.5f);
    EXPECT_LT(record->cameraModelRadius(reached - 0.001f), 0.5f);
    EXPECT_EQ(record->searchCameraModelRadius(50.0f, 0.01f, 2.0f), 2.0f);

    LensCameraModel wide = model, tele = model;
    wide.calibrationFocal = 10;
    tele.calibrationFocal = 20;
    tele.k[1] = -0.02f;
    EXPECT_EQ(interpolateCameraModels(wide, tele, 20).k[1], -0.02f);
    EXPECT_FLOAT_EQ(interpolateCameraModels(wide, tele, 15).k[1], -0.05f);
    tele.calibrationFocal = 10; // two blocks at one focal length: the matching one
    EXPECT_EQ(interpolateCameraModels(wide, tele, 10).k[1], -0.08f);
    LensPolynomialModel a, b;
    a.kind = b.kind = 4;
    a.focalLength = 10;
    b.focalLength = 30;
    a.c1 = 0.1f;
    b.c1 = 0.3f;
    EXPECT_FLOAT_EQ(interpolatePolynomialModels(a, b, 20).c1, 0.2f);
    EXPECT_EQ(interpolatePolynomialModels(a, b, 20).focalLength, 20.0f);

    LensInfo info;
    GetLensInfo(QStringLiteral("Lens"), info, 35);
    EXPECT_EQ(info.message, QStringLiteral("GetLensInfo - not initialized"));
    EXPECT_EQ(info.last, -1);
    EXPECT_EQ(info.focalLength, 35.0f);

    const auto table = LensCorrection::fromRadiusTable(std::vector<float>(16, 1.0f));
    EXPECT_TRUE(table->radiusTableReady);
    EXPECT_FALSE(table->fixedScale);
}
