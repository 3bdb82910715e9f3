#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "common/TestLinearDng.h"
#include "platform/dng/DngError.h"
#include "platform/dng/DngFileReader.h"
#include "platform/dng/DngOpcodes.h"
#include "platform/dng/DngProPhotoSpace.h"
#include "platform/dng/DngRender.h"

using namespace platform::dng;
using testutils::buildLinearDng;
using testutils::buildOpcodeList;
using testutils::putBE32;
using testutils::putBEDouble;
using testutils::putBEFloat;
using testutils::TestLinearDng;
using testutils::TestOpcode;

namespace {

std::unique_ptr<DngRenderer> makeRenderer(const TestLinearDng& spec)
{
    const std::vector<uint8_t> bytes = buildLinearDng(spec);
    DngFileInfo info;
    if (!parseDngFile(bytes.data(), bytes.size(), info))
        return nullptr;
    const DngImage stage1 = readUncompressedStage1(bytes.data(), bytes.size(), false, info.raw);
    return std::make_unique<DngRenderer>(info, stage1);
}

std::vector<uint16_t> renderAll(const DngRenderer& r)
{
    std::vector<uint16_t> out(size_t(r.width()) * size_t(r.height()) * 3, 0x5555);
    r.renderArea(DngRect{0, 0, r.height(), r.width()}, out.data(), ptrdiff_t(r.width()) * 3);
    return out;
}

const uint16_t* pixelAt(const std::vector<uint16_t>& px, int width, int x, int y)
{
    return px.data() + (size_t(y) * size_t(width) + size_t(x)) * 3;
}

float stage3At(const DngRenderer& r, int x, int y, uint32_t plane)
{
    const DngImage& s = r.stage3();
    return reinterpret_cast<const float*>(s.data())[(size_t(y) * size_t(r.width()) + size_t(x)) * s.planes() + plane];
}

// Columns 0-1 black, 2-3 a 18% grey, 4-5 a brighter grey, 6-7 white.
float greyRamp(int x, int, int)
{
    static const float levels[4] = {0.0f, 0.18f, 0.5f, 1.0f};
    return levels[x / 2];
}

// Neutral in camera and XYZ alike for 1, 3 and 4 channels.
TestLinearDng neutralSpec(int channels)
{
    TestLinearDng spec;
    spec.samples = channels;
    spec.value = greyRamp;
    spec.asShotNeutral.assign(size_t(channels), 1.0);
    if (channels == 1)
        spec.colorMatrix1.clear();
    if (channels == 4)
        spec.colorMatrix1 = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 0};
    return spec;
}

void expectNeutralRamp(const DngRenderer& r, const char* what)
{
    const std::vector<uint16_t> px = renderAll(r);
    for (int y = 0; y < r.height(); ++y)
        for (int x = 0; x < r.width(); ++x) {
            const uint16_t* p = pixelAt(px, r.width(), x, y);
            EXPECT_NEAR(p[0], p[1], 1) << what << " at " << x << "," << y;
            EXPECT_NEAR(p[2], p[1], 1) << what << " at " << x << "," << y;
        }
    EXPECT_EQ(pixelAt(px, r.width(), 0, 0)[1], 0) << what;
    EXPECT_EQ(pixelAt(px, r.width(), 7, 0)[1], 65535) << what;
    // Grey lies strictly between, and brighter input stays brighter.
    const uint16_t grey = pixelAt(px, r.width(), 2, 0)[1], bright = pixelAt(px, r.width(), 4, 0)[1];
    EXPECT_GT(grey, 0) << what;
    EXPECT_GT(bright, grey) << what;
    EXPECT_LT(bright, 65535) << what;
}

std::vector<uint8_t> areaSpec(int32_t bottom, int32_t right, uint32_t plane, uint32_t planes)
{
    std::vector<uint8_t> b;
    for (uint32_t v : {0u, 0u, uint32_t(bottom), uint32_t(right), plane, planes, 1u, 1u})
        putBE32(b, v);
    return b;
}

std::vector<uint8_t> gainMapParams(int32_t bottom, int32_t right, uint32_t plane, float gain)
{
    std::vector<uint8_t> b = areaSpec(bottom, right, plane, 1);
    putBE32(b, 1); // points down
    putBE32(b, 1); // points across
    putBEDouble(b, 1.0);
    putBEDouble(b, 1.0);
    putBEDouble(b, 0.0);
    putBEDouble(b, 0.0);
    putBE32(b, 1); // map planes
    putBEFloat(b, gain);
    return b;
}

} // namespace

TEST(DngRender, NeutralLinearDataOfOneThreeOrFourSamplesRendersNeutral)
{
    for (int channels : {1, 3, 4}) {
        const auto r = makeRenderer(neutralSpec(channels));
        ASSERT_NE(r, nullptr) << channels;
        EXPECT_EQ(r->width(), 8);
        EXPECT_EQ(r->height(), 6);
        expectNeutralRamp(*r, channels == 1 ? "one sample" : channels == 3 ? "three samples" : "four samples");
    }
    // Float samples of the same scene render the same neutral ramp.
    TestLinearDng floats = neutralSpec(3);
    floats.floatSamples = true;
    const auto r = makeRenderer(floats);
    ASSERT_NE(r, nullptr);
    expectNeutralRamp(*r, "float samples");
}

TEST(DngRender, TheColourStepIsCameraToPcsAtTheAsShotWhite)
{
    // The worked dual-illuminant profile with forward matrices, as-shot white D55.
    TestLinearDng spec;
    spec.colorMatrix1 = {0.8, -0.2, 0, -0.4, 1.2, 0.2, -0.1, 0.3, 0.6};
    spec.colorMatrix2 = {0.7, -0.1, -0.05, -0.45, 1.25, 0.2, -0.08, 0.2, 0.7};
    spec.illuminant1 = 17;
    spec.illuminant2 = 21;
    spec.forwardMatrix1 = {0.6, 0.25, 0.1143, 0.25, 0.7, 0.05, 0.02, 0.1, 0.7051};
    spec.forwardMatrix2 = spec.forwardMatrix1;
    spec.asShotNeutral.clear();
    spec.asShotWhiteXY[0] = 0.3324;
    spec.asShotWhiteXY[1] = 0.3474;
    spec.value = greyRamp;
    const auto r = makeRenderer(spec);
    ASSERT_NE(r, nullptr);
    EXPECT_NEAR(r->whiteXY().x, 0.3324, 1e-12);
    const DngMatrix& m = r->cameraToPCS();
    EXPECT_NEAR(m(0, 0), 1.13683195114, 1e-9);
    EXPECT_NEAR(m(0, 1), 0.24999887909, 1e-9);
    EXPECT_NEAR(m(0, 2), 0.14951663073, 1e-9);

    // Camera values below the camera white go through ProPhoto-from-PCS x CameraToPCS.
    const DngMatrix toRgb = DngProPhotoSpace::fromPCS() * m;
    const float camera[3] = {0.1f, 0.2f, 0.15f};
    float rgb[3];
    r->colourStep(camera, rgb);
    for (int i = 0; i < 3; ++i) {
        const double expected = toRgb(i, 0) * 0.1f + toRgb(i, 1) * 0.2f + toRgb(i, 2) * 0.15f;
        EXPECT_NEAR(rgb[i], expected, 1e-6) << i;
    }
}

TEST(DngRender, BaselineExposureOfOneDoublesTheLinearValuesAheadOfTheTone)
{
    TestLinearDng spec = neutralSpec(3);
    const auto plain = makeRenderer(spec);
    spec.baselineExposure = 1.0;
    const auto brighter = makeRenderer(spec);
    ASSERT_TRUE(plain && brighter);
    EXPECT_DOUBLE_EQ(brighter->exposure(), 1.0);
    // The ramp's black (5/1000) stays where it is; above it the slope doubles.
    const double black = 0.005;
    for (float x : {0.05f, 0.1f, 0.2f, 0.4f}) {
        EXPECT_NEAR(plain->exposureStep(x), (x - black) / (1.0 - black), 2e-4) << x;
        EXPECT_NEAR(brighter->exposureStep(x), (x - black) / (0.5 - black), 2e-4) << x;
        EXPECT_NEAR(brighter->exposureStep(x) / plain->exposureStep(x), 2.0, 0.011) << x;
    }
    EXPECT_FLOAT_EQ(brighter->exposureStep(0.5f), 1.0f);
}

TEST(DngRender, OtherFilterArraysAndLayoutsRenderAGreySceneGrey)
{
    struct Case
    {
        const char* name;
        int rows, cols;
        std::vector<uint8_t> pattern, planeColors;
        int layout;
        std::vector<double> colorMatrix;
    };
    const std::vector<double> rgb = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const Case cases[] = {
        {"four colours, 2 x 2", 2, 2, {3, 5, 1, 4}, {3, 5, 1, 4}, 1, {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 0}},
        {"45 degrees", 2, 2, {0, 1, 1, 2}, {0, 1, 2}, 2, rgb},
        {"2 x 4", 2, 4, {0, 1, 0, 1, 1, 2, 1, 2}, {0, 1, 2}, 1, rgb},
        {"3 x 3 with one blue", 3, 3, {0, 1, 0, 1, 2, 1, 0, 1, 0}, {0, 1, 2}, 1, rgb},
    };
    for (const Case& c : cases) {
        TestLinearDng spec;
        spec.mosaic = true;
        spec.width = 12;
        spec.height = 9;
        spec.cfaRows = c.rows;
        spec.cfaCols = c.cols;
        spec.cfaPattern = c.pattern;
        spec.planeColors = c.planeColors;
        spec.cfaLayout = c.layout;
        spec.colorMatrix1 = c.colorMatrix;
        spec.asShotNeutral.assign(c.planeColors.size(), 1.0);
        spec.value = [](int, int, int) { return 0.3f; };
        const auto r = makeRenderer(spec);
        ASSERT_NE(r, nullptr) << c.name;
        ASSERT_EQ(r->stage3().planes(), c.planeColors.size()) << c.name;
        const std::vector<uint16_t> px = renderAll(*r);
        for (int y = 0; y < r->height(); ++y)
            for (int x = 0; x < r->width(); ++x) {
                const uint16_t* p = pixelAt(px, r->width(), x, y);
                ASSERT_NEAR(p[0], p[1], 1) << c.name << " at " << x << "," << y;
                ASSERT_NEAR(p[2], p[1], 1) << c.name << " at " << x << "," << y;
                ASSERT_GT(p[1], 0) << c.name;
            }
    }
}

TEST(DngRender, TheFillAveragesTheNearestSamplesOfEachPlane)
{
    // RGGB with red 0.2, green 0.4 and blue 0.8 except one green sample of 0.6: the red pixel
    // beside it gets green (0.4 x 3 + 0.6) / 4, its diagonal blue neighbours 0.8.
    TestLinearDng spec;
    spec.mosaic = true;
    spec.cfaPattern = {0, 1, 1, 2};
    spec.value = [](int x, int y, int) {
        if (x == 3 && y == 2)
            return 0.6f;
        const int cell = (y % 2) * 2 + (x % 2);
        return cell == 0 ? 0.2f : cell == 3 ? 0.8f : 0.4f;
    };
    const auto r = makeRenderer(spec);
    ASSERT_NE(r, nullptr);
    EXPECT_NEAR(stage3At(*r, 2, 2, 0), 0.2f, 1e-4);
    EXPECT_NEAR(stage3At(*r, 2, 2, 1), 0.45f, 1e-4);
    EXPECT_NEAR(stage3At(*r, 2, 2, 2), 0.8f, 1e-4);
    // At the top-left edge the missing neighbours are taken one repeat inwards.
    EXPECT_NEAR(stage3At(*r, 0, 0, 2), 0.8f, 1e-4);
}

TEST(DngRender, OpcodesApplyAtTheirStageAndUnknownOnesFollowTheOptionalFlag)
{
    std::vector<uint8_t> rows = areaSpec(6, 8, 0, 3);
    putBE32(rows, 6);
    for (int i = 0; i < 6; ++i)
        putBEFloat(rows, i == 1 ? 0.25f : 0.0f);
    // A pitch past any image: the opcode is unusable, and skipped as it is optional.
    std::vector<uint8_t> hostile;
    for (uint32_t v : {0u, 0u, 6u, 8u, 0u, 3u, 0xffffffffu, 1u, 1u})
        putBE32(hostile, v);
    putBEFloat(hostile, 0.25f);
    std::vector<uint8_t> poly = areaSpec(6, 8, 2, 1);
    putBE32(poly, 1);
    putBEDouble(poly, 0.1);
    putBEDouble(poly, 1.5);
    std::vector<uint8_t> trim;
    for (uint32_t v : {1u, 2u, 5u, 8u})
        putBE32(trim, v);
    std::vector<uint8_t> warp;
    putBE32(warp, 1);
    for (double v : {1.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.5, 0.5}) // the identity warp
        putBEDouble(warp, v);
    std::vector<uint8_t> table = areaSpec(6, 8, 0, 1);
    putBE32(table, 2);
    putBE32(table, 0xffffffffu); // two entries of 65535: every sample becomes white

    struct Case
    {
        const char* name;
        int list;
        TestOpcode opcode;
        // The expected stage-3 value at (x, y, plane) of a scene of 0.2 everywhere.
        float (*expected)(int x, int y, int plane);
        int width, height;
    };
    const Case cases[] = {
        {"GainMap 2 on plane 1",
         2,
         {kDngOpcodeGainMap, 0, gainMapParams(6, 8, 1, 2.0f)},
         [](int, int, int p) { return p == 1 ? 0.4f : 0.2f; },
         8,
         6},
        {"GainMap in list 1",
         0,
         {kDngOpcodeGainMap, 0, gainMapParams(6, 8, 1, 2.0f)},
         [](int, int, int p) { return p == 1 ? 0.4f : 0.2f; },
         8,
         6},
        {"DeltaPerRow on row 1",
         1,
         {kDngOpcodeDeltaPerRow, 0, rows},
         [](int, int y, int) { return y == 1 ? 0.45f : 0.2f; },
         8,
         6},
        {"MapPolynomial on plane 2",
         2,
         {kDngOpcodeMapPolynomial, 0, poly},
         [](int, int, int p) { return p == 2 ? 0.4f : 0.2f; },
         8,
         6},
        {"MapTable in list 1",
         0,
         {kDngOpcodeMapTable, 0, table},
         [](int, int, int p) { return p == 0 ? 1.0f : 0.2f; },
         8,
         6},
        {"WarpRectilinear, identity",
         2,
         {kDngOpcodeWarpRectilinear, 0, warp},
         [](int, int, int) { return 0.2f; },
         8,
         6},
        {"TrimBounds", 2, {kDngOpcodeTrimBounds, 0, trim}, [](int, int, int) { return 0.2f; }, 6, 4},
        {"DeltaPerRow with a hostile pitch, optional",
         1,
         {kDngOpcodeDeltaPerRow, kDngOpcodeFlagOptional, hostile},
         [](int, int, int) { return 0.2f; },
         8,
         6},
        {"an unknown optional opcode",
         1,
         {99, kDngOpcodeFlagOptional, {1, 2, 3}},
         [](int, int, int) { return 0.2f; },
         8,
         6},
    };
    for (const Case& c : cases) {
        TestLinearDng spec;
        spec.value = [](int, int, int) { return 0.2f; };
        spec.opcodeLists[c.list] = buildOpcodeList({c.opcode});
        const auto r = makeRenderer(spec);
        ASSERT_NE(r, nullptr) << c.name;
        ASSERT_EQ(r->width(), c.width) << c.name;
        ASSERT_EQ(r->height(), c.height) << c.name;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                for (int p = 0; p < 3; ++p)
                    ASSERT_NEAR(stage3At(*r, x, y, uint32_t(p)), c.expected(x, y, p), 1e-4)
                        << c.name << " at " << x << "," << y << " plane " << p;
    }

    // Not optional: the render fails with the format's error, in every list.
    for (int list = 0; list < 3; ++list) {
        TestLinearDng spec;
        spec.value = [](int, int, int) { return 0.2f; };
        spec.opcodeLists[list] = buildOpcodeList({{99, 0, {1, 2, 3}}});
        try {
            makeRenderer(spec);
            ADD_FAILURE() << "list " << list;
        } catch (const DngException& e) {
            EXPECT_EQ(e.code(), kDngErrorBadFormat);
        }
    }
}

TEST(DngRender, NonFiniteAndHugeFloatSamplesStayFinite)
{
    TestLinearDng spec;
    spec.floatSamples = true;
    spec.value = [](int x, int, int p) {
        switch (x) {
        case 0: return std::numeric_limits<float>::quiet_NaN();
        case 1: return std::numeric_limits<float>::infinity();
        case 2: return -std::numeric_limits<float>::infinity();
        case 3: return 1e30f;
        case 4: return p == 1 ? std::numeric_limits<float>::quiet_NaN() : 0.5f;
        default: return 4.0f; // over-range HDR
        }
    };
    const auto r = makeRenderer(spec);
    ASSERT_NE(r, nullptr);
    const DngImage& s = r->stage3();
    const float* f = reinterpret_cast<const float*>(s.data());
    for (size_t i = 0; i < size_t(r->width()) * size_t(r->height()) * 3; ++i)
        ASSERT_TRUE(std::isfinite(f[i])) << i;
    const std::vector<uint16_t> px = renderAll(*r);
    EXPECT_EQ(pixelAt(px, 8, 0, 0)[0], 0); // NaN is black
    EXPECT_EQ(pixelAt(px, 8, 1, 0)[1], 65535);
    EXPECT_EQ(pixelAt(px, 8, 2, 0)[1], 0);
    EXPECT_EQ(pixelAt(px, 8, 3, 0)[1], 65535);
    EXPECT_EQ(pixelAt(px, 8, 6, 0)[1], 65535);
}

TEST(DngRender, RefusesWhiteAtOrBelowBlackAndProfilesThatDoNotInvert)
{
    struct Case
    {
        const char* name;
        void (*change)(TestLinearDng&);
    };
    const Case cases[] = {
        {"black at white", [](TestLinearDng& s) { s.black = s.white = 4000; }},
        {"black above white",
         [](TestLinearDng& s) {
             s.black = 5000;
             s.white = 4000;
         }},
        {"singular colour matrix", [](TestLinearDng& s) { s.colorMatrix1 = {1, 0, 0, 1, 0, 0, 0, 0, 1}; }},
        {"no colour matrix", [](TestLinearDng& s) { s.colorMatrix1.clear(); }},
    };
    for (const Case& c : cases) {
        TestLinearDng spec = neutralSpec(3);
        c.change(spec);
        try {
            makeRenderer(spec);
            ADD_FAILURE() << c.name;
        } catch (const DngException& e) {
            EXPECT_EQ(e.code(), kDngErrorBadFormat) << c.name;
        }
    }
}
