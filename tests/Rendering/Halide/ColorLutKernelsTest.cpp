#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <thread>
#include <vector>

#include "ColorLutTestImages.h"
#include "Rendering/Halide/ColorLutKernels.h"
#include "Rendering/Halide/ColorLutTransform.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// A float RGB(A) or grey(+alpha) image of w x h with samples spread over 0..1.
std::unique_ptr<KSImageBuffer> rampImage(int colours, bool alpha, int w, int h, unsigned seed = 5)
{
    auto img = makeLutImage(colours, alpha, 4, IntRect(0, 0, w, h));
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(0.0f, 1.0f);
    fillImage(*img, [&](int, int, int) { return dist(rng); });
    // The ends of the range exactly; white reads the table's last entry (and the vector
    // kernel the slack after it).
    setSample(*img, 0, 0, 0, 0.0f);
    for (int k = 0; k < img->organization.channelCount; ++k)
        setSample(*img, w - 1, h - 1, k, 1.0f);
    return img;
}

// A 3-D table of size n whose entries are fill(r, g, b).
void fill3D(ColorLutTransform& lut, unsigned n, const std::function<void(float, float, float, float*)>& fill)
{
    ASSERT_TRUE(lut.makeIdentity3D(n));
    for (unsigned b = 0; b < n; ++b)
        for (unsigned g = 0; g < n; ++g)
            for (unsigned r = 0; r < n; ++r) {
                float* e = &lut.lutTable[r * lut.entryStride + g * lut.rowStride + b * lut.planeStride];
                fill(e[0], e[1], e[2], e);
            }
}

float maxDifference(const KSImageBuffer& a, const KSImageBuffer& b)
{
    float worst = 0.0f;
    for (int y = a.bounds.top; y < a.bounds.bottom; ++y)
        for (int x = a.bounds.left; x < a.bounds.right; ++x)
            for (int k = 0; k < a.organization.channelCount; ++k)
                worst = std::max(worst, std::fabs(sampleAt(a, x, y, k) - sampleAt(b, x, y, k)));
    return worst;
}

std::unique_ptr<KSImageBuffer> applied(const ColorLutTransform& lut, const KSImageBuffer& src)
{
    auto dst = makeLutImage(src.organization.colorChannels, src.organization.hasOpacity, 4, src.bounds);
    fillImage(*dst, [](int, int, int) { return -9.0f; });
    EXPECT_TRUE(lut.apply(src, *dst));
    return dst;
}

} // namespace

TEST(ColorLutKernels, IdentityTablesLeaveImagesAlone)
{
    auto src = rampImage(3, true, 37, 5);
    for (int type : {1, 3}) {
        for (int kind = 0; kind <= 3; ++kind) {
            for (int tetra : {0, 1}) {
                ColorLutTransform lut;
                ASSERT_TRUE(type == 3 ? lut.makeIdentity3D(17) : lut.makeIdentity1D(1024));
                lut.setKernelKind(kind);
                lut.setTetrahedral(tetra);
                auto dst = applied(lut, *src);
                EXPECT_LE(maxDifference(*src, *dst), 1e-5f) << type << " " << kind << " " << tetra;
            }
        }
    }
}

TEST(ColorLutKernels, KindsAgreeOnANonIdentityTable)
{
    // A twisted table, so that every tetrahedron and tie matters; pixels include ties
    // fx = fy > fz and fz = fy > fx.
    ColorLutTransform lut;
    fill3D(lut, 5, [](float r, float g, float b, float* e) {
        e[0] = 0.7f * r * r + 0.3f * b; // within 0..1: the reference clamps
        e[1] = 0.5f * g + 0.25f * r * b;
        e[2] = 1.0f - b * g;
    });
    auto src = rampImage(3, false, 19, 7);
    setSample(*src, 1, 0, 0, 0.4f);
    setSample(*src, 1, 0, 1, 0.4f);
    setSample(*src, 1, 0, 2, 0.3f);
    setSample(*src, 2, 0, 0, 0.1f);
    setSample(*src, 2, 0, 1, 0.6f);
    setSample(*src, 2, 0, 2, 0.6f);
    for (int tetra : {0, 1}) {
        lut.setTetrahedral(tetra);
        lut.setKernelKind(0);
        auto reference = applied(lut, *src);
        lut.setKernelKind(1);
        auto pixelwise = applied(lut, *src);
        // The two position mappings round differently; the cube-file kinds share theirs.
        EXPECT_LE(maxDifference(*reference, *pixelwise), 1e-5f) << tetra;
        for (int kind = 2; kind <= 3; ++kind) {
            lut.setKernelKind(kind);
            EXPECT_LE(maxDifference(*pixelwise, *applied(lut, *src)), 1e-6f) << kind << " " << tetra;
        }
    }
}

TEST(ColorLutKernels, TetrahedralTieTakesTheFirstRowsValue)
{
    float cells[8][4];
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> dist(-1.0f, 2.0f);
    for (auto& c : cells)
        for (float& v : c)
            v = dist(rng);
    const float* k[8];
    for (int v = 0; v < 8; ++v)
        k[v] = cells[v];
    const float fx = 0.625f, fy = 0.625f, fz = 0.25f;
    float out[3];
    ColorLutKernels::tetrahedralWeights(k, fx, fy, fz, out);
    for (int c = 0; c < 3; ++c) {
        const float firstRow = k[0][c] + fx * (k[1][c] - k[0][c]) + fy * (k[3][c] - k[1][c]) + fz * (k[7][c] - k[3][c]);
        const float taken = k[0][c] + fy * (k[2][c] - k[0][c]) + fx * (k[3][c] - k[2][c]) + fz * (k[7][c] - k[3][c]);
        EXPECT_EQ(out[c], taken);
        EXPECT_NEAR(out[c], firstRow, 1e-6f);
    }
}

TEST(ColorLutKernels, RowKernelsAgreeAcrossSizesLayoutsAndDomains)
{
    const unsigned sizes[] = {32, 33, 64, 255, 256};
    struct Layout
    {
        int colours;
        bool alpha;
    };
    const Layout layouts[] = {{1, false}, {1, true}, {3, false}, {3, true}};
    for (unsigned n : sizes) {
        ColorLutTransform lut;
        ASSERT_TRUE(lut.makeIdentity3D(n));
        lut.setTetrahedral(1);
        for (float greenMin : {0.0f, 0.00001f}) {
            lut.domainMin[1] = greenMin;
            for (const Layout& l : layouts) {
                auto src = rampImage(l.colours, l.alpha, 23, 3, n);
                lut.setKernelKind(2);
                auto rows = applied(lut, *src);
                lut.setKernelKind(3);
                auto ipp = applied(lut, *src);
                EXPECT_LE(maxDifference(*rows, *ipp), 0.004f) << n << " " << greenMin << " " << l.colours;
            }
        }
    }
    ColorLutTransform lut;
    ASSERT_TRUE(lut.makeIdentity3D(64));
    auto src = rampImage(3, true, 31, 4);
    for (int tetra : {0, 1}) {
        lut.setTetrahedral(tetra);
        lut.setKernelKind(1);
        auto pixelwise = applied(lut, *src);
        lut.setKernelKind(3);
        EXPECT_LE(maxDifference(*pixelwise, *applied(lut, *src)), 0.001f);
    }
}

TEST(ColorLutKernels, OpacityZeroGivesTheSource)
{
    auto src = rampImage(3, false, 9, 2);
    setSample(*src, 3, 1, 0, 1.5f);
    setSample(*src, 4, 1, 2, -0.25f);
    ColorLutTransform lut;
    fill3D(lut, 4, [](float r, float g, float b, float* e) {
        e[0] = 1.0f - r;
        e[1] = 1.0f - g;
        e[2] = 1.0f - b;
    });
    lut.setOpacity(0.0f);
    for (int kind = 0; kind <= 3; ++kind) {
        lut.setKernelKind(kind);
        auto dst = applied(lut, *src);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 9; ++x)
                for (int k = 0; k < 3; ++k) {
                    const float y0 = sampleAt(*src, x, y, k);
                    const float expect = kind == 0 ? std::min(std::max(y0, 0.0f), 1.0f) : y0;
                    ASSERT_EQ(sampleAt(*dst, x, y, k), expect) << kind << " " << x << " " << k;
                }
    }
}

TEST(ColorLutKernels, ReferenceKernelsReadTheEndEntriesForSamplesOutsideTheRange)
{
    // Inverting tables: the first entry is white, the last black.
    ColorLutTransform cube;
    fill3D(cube, 9, [](float r, float g, float b, float* e) {
        e[0] = 1.0f - r;
        e[1] = 1.0f - g;
        e[2] = 1.0f - b;
    });
    ColorLutTransform curve;
    ASSERT_TRUE(curve.makeIdentity1D(300));
    for (unsigned i = 0; i < 300 * 3; ++i)
        curve.lutTable[i] = 1.0f - curve.lutTable[i];

    struct Case
    {
        float sample;
        float expect; // what the table gives, through the clamp of the output
    };
    const Case cases[] = {{kNaN, 1.0f}, {-kInf, 1.0f}, {-0.5f, 1.0f}, {kInf, 0.0f}, {1e30f, 0.0f}, {1.5f, 0.0f}};
    for (ColorLutTransform* lut : {&cube, &curve}) {
        for (int tetra : {0, 1}) {
            lut->setTetrahedral(tetra);
            auto src = makeLutImage(3, false, 4, IntRect(0, 0, 6, 1));
            for (int x = 0; x < 6; ++x)
                for (int k = 0; k < 3; ++k)
                    setSample(*src, x, 0, k, cases[x].sample);
            auto dst = applied(*lut, *src);
            for (int x = 0; x < 6; ++x)
                for (int k = 0; k < 3; ++k)
                    EXPECT_EQ(sampleAt(*dst, x, 0, k), cases[x].expect) << lut->lutType << " " << cases[x].sample;
        }
    }
}

TEST(ColorLutKernels, LongCurvesReadTheLastEntryAtTheTopWhateverTheSlackHolds)
{
    for (unsigned n : {1024u, 65536u}) {
        ColorLutTransform lut;
        ASSERT_TRUE(lut.makeIdentity1D(n));
        for (size_t i = 0; i < ColorLutTransform::kSlackFloats; ++i)
            lut.lutTable[size_t(n) * 3 + i] = kNaN;
        auto src = makeLutImage(3, false, 4, IntRect(0, 0, 3, 1));
        fillImage(*src, [](int x, int, int) { return x == 0 ? 1.0f : (x == 1 ? 2.0f : kInf); });
        for (int kind : {2, 3}) {
            lut.setKernelKind(kind);
            auto dst = applied(lut, *src);
            for (int x = 0; x < 3; ++x)
                for (int k = 0; k < 3; ++k)
                    EXPECT_EQ(sampleAt(*dst, x, 0, k), 1.0f) << n << " " << kind << " " << x;
        }
    }
}

TEST(ColorLutKernels, IntegerDestinationsStayInRange)
{
    // Outputs of -0.5..1.5, extrapolated further by opacity 2.
    ColorLutTransform cube;
    fill3D(cube, 3, [](float r, float g, float b, float* e) {
        e[0] = 2.0f * r - 0.5f;
        e[1] = 2.0f * g - 0.5f;
        e[2] = 2.0f * b - 0.5f;
    });
    ColorLutTransform curve;
    ASSERT_TRUE(curve.makeIdentity1D(64));
    for (unsigned i = 0; i < 64 * 3; ++i)
        curve.lutTable[i] = 2.0f * curve.lutTable[i] - 0.5f;
    for (ColorLutTransform* lut : {&cube, &curve}) {
        lut->setOpacity(2.0f);
        for (int srcBytes : {2, 4}) {
            auto src = makeLutImage(3, true, srcBytes, IntRect(0, 0, 5, 1));
            const float top = float(src->FullScale());
            fillImage(*src, [&](int x, int, int) { return top * float(x) / 4.0f; });
            for (int kind : {2, 3}) {
                lut->setKernelKind(kind);
                auto dst = makeLutImage(3, true, 2, src->bounds);
                ASSERT_TRUE(lut->apply(*src, *dst));
                for (int x = 0; x < 5; ++x)
                    for (int k = 0; k < 4; ++k) {
                        const float v = sampleAt(*dst, x, 0, k);
                        EXPECT_GE(v, 0.0f);
                        EXPECT_LE(v, 32768.0f);
                    }
                EXPECT_EQ(sampleAt(*dst, 0, 0, 0), 0.0f); // 2 * -0.5 below the range
                EXPECT_EQ(sampleAt(*dst, 4, 0, 1), 32768.0f); // 2 * 1.5 - 1 above it
            }
        }
    }
}

TEST(ColorLutKernels, MixedDepthsStoreColourInDestinationUnits)
{
    ColorLutTransform lut;
    ASSERT_TRUE(lut.makeIdentity3D(9));
    struct Case
    {
        int srcBytes;
        int dstBytes;
        float sample; // in source units
        float expect; // in destination units
        float alpha;
        float expectAlpha;
    };
    const Case cases[] = {{4, 2, 0.5f, 16384.0f, 0.25f, 8192.0f},
                          {2, 1, 16384.0f, 127.0f, 32768.0f, 255.0f},
                          {2, 4, 8192.0f, 0.25f, 16384.0f, 0.5f},
                          {2, 2, 8192.0f, 8192.0f, 100.0f, 100.0f}};
    for (const Case& c : cases) {
        auto src = makeLutImage(3, true, c.srcBytes, IntRect(0, 0, 2, 1));
        fillImage(*src, [&](int, int, int k) { return k == 3 ? c.alpha : c.sample; });
        auto dst = makeLutImage(3, true, c.dstBytes, src->bounds);
        for (int kind : {2, 3}) {
            lut.setKernelKind(kind);
            ASSERT_TRUE(lut.apply(*src, *dst));
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(sampleAt(*dst, 1, 0, k), c.expect, c.dstBytes == 4 ? 1e-5f : 0.0f)
                    << c.srcBytes << "->" << c.dstBytes << " kind " << kind;
            EXPECT_EQ(sampleAt(*dst, 1, 0, 3), c.expectAlpha);
        }
    }
}

TEST(ColorLutKernels, GreyImagesTakeTheLumaOfTheLookedUpColour)
{
    // Red follows the input, green is 0, blue is 1.
    ColorLutTransform lut;
    fill3D(lut, 5, [](float r, float, float, float* e) {
        e[0] = r;
        e[1] = 0.0f;
        e[2] = 1.0f;
    });
    lut.setOpacity(0.5f);
    auto src = makeLutImage(1, true, 4, IntRect(0, 0, 4, 1));
    fillImage(*src, [](int x, int, int k) { return k == 1 ? 0.75f : 0.25f * float(x); });
    for (int kind = 0; kind <= 3; ++kind) {
        lut.setKernelKind(kind);
        auto dst = makeLutImage(1, true, 4, src->bounds);
        fillImage(*dst, [](int, int, int) { return 0.0f; });
        ASSERT_TRUE(lut.apply(*src, *dst));
        for (int x = 0; x < 4; ++x) {
            const float g = 0.25f * float(x);
            EXPECT_NEAR(sampleAt(*dst, x, 0, 0), 0.5f * g + 0.5f * (0.299f * g + 0.114f), 1e-6f) << kind;
            EXPECT_EQ(sampleAt(*dst, x, 0, 1), 0.75f) << kind; // copied alpha
        }
    }
}

TEST(ColorLutKernels, OnlyTheOverlapIsWrittenAtItsOwnCoordinates)
{
    ColorLutTransform lut;
    fill3D(lut, 3, [](float r, float g, float b, float* e) {
        e[0] = 1.0f - r;
        e[1] = 1.0f - g;
        e[2] = 1.0f - b;
    });
    auto src = makeLutImage(3, false, 4, IntRect(10, 20, 16, 24));
    fillImage(*src, [](int x, int y, int) { return float(x - 10) * 0.1f + float(y - 20) * 0.01f; });
    for (int kind = 0; kind <= 3; ++kind) {
        lut.setKernelKind(kind);
        auto dst = makeLutImage(3, false, 4, IntRect(13, 22, 20, 30));
        fillImage(*dst, [](int, int, int) { return -1.0f; });
        ASSERT_TRUE(lut.apply(*src, *dst));
        for (int y = 22; y < 30; ++y)
            for (int x = 13; x < 20; ++x) {
                const bool inside = x < 16 && y < 24;
                const float expect = inside ? 1.0f - sampleAt(*src, x, y, 0) : -1.0f;
                EXPECT_NEAR(sampleAt(*dst, x, y, 0), expect, 1e-6f) << kind << " " << x << "," << y;
            }
        // No overlap: nothing to do, and that is no refusal.
        auto apart = makeLutImage(3, false, 4, IntRect(100, 100, 102, 102));
        EXPECT_TRUE(lut.apply(*src, *apart));
    }
}

TEST(ColorLutKernels, RefusedImageFormats)
{
    ColorLutTransform lut;
    ASSERT_TRUE(lut.makeIdentity3D(4));
    auto float3 = makeLutImage(3, false, 4, IntRect(0, 0, 2, 2));
    auto byte3 = makeLutImage(3, false, 1, IntRect(0, 0, 2, 2));
    auto short3 = makeLutImage(3, false, 2, IntRect(0, 0, 2, 2));
    auto float4 = makeLutImage(3, true, 4, IntRect(0, 0, 2, 2));
    auto twoColours
        = std::make_unique<KSImageBuffer>(PixelOrganization(ColorModelRGB, 2, false), IntRect(0, 0, 2, 2), 4, false);
    auto twoOther
        = std::make_unique<KSImageBuffer>(PixelOrganization(ColorModelRGB, 2, false), IntRect(0, 0, 2, 2), 4, false);
    auto planar
        = std::make_unique<KSImageBuffer>(PixelOrganization(ColorModelPlanar, 3, false), IntRect(0, 0, 2, 2), 4, false);
    fillImage(*float3, [](int, int, int) { return 0.5f; });
    for (int kind = 0; kind <= 3; ++kind) {
        lut.setKernelKind(kind);
        EXPECT_FALSE(lut.apply(*byte3, *float3)) << kind;
        EXPECT_FALSE(lut.apply(*float3, *float4)) << kind;
        EXPECT_FALSE(lut.apply(*twoColours, *twoOther)) << kind;
        EXPECT_FALSE(lut.apply(*planar, *float3)) << kind;
        EXPECT_FALSE(lut.apply(*float3, *planar)) << kind;
        // 16-bit sources only on the row kernels; 8-bit destinations too.
        EXPECT_EQ(lut.apply(*short3, *float3), kind >= 2) << kind;
        EXPECT_EQ(lut.apply(*float3, *byte3), kind >= 2) << kind;
    }
    // The tetrahedral reference is defined for float sources of full intensity 1 only.
    float3->maxValue = 2;
    lut.setKernelKind(0);
    lut.setTetrahedral(1);
    EXPECT_FALSE(lut.apply(*float3, *float3));
    lut.setTetrahedral(0);
    EXPECT_TRUE(lut.apply(*float3, *float3));
}

TEST(ColorLutKernels, OneTransformServesSeveralThreads)
{
    ColorLutTransform lut;
    fill3D(lut, 17, [](float r, float g, float b, float* e) {
        e[0] = g;
        e[1] = b;
        e[2] = r;
    });
    lut.setKernelKind(3);
    std::vector<std::unique_ptr<KSImageBuffer>> sources, results;
    for (unsigned i = 0; i < 4; ++i) {
        sources.push_back(rampImage(3, true, 64, 16, i));
        results.push_back(makeLutImage(3, true, 4, sources.back()->bounds));
    }
    std::vector<std::thread> threads;
    for (size_t i = 0; i < 4; ++i)
        threads.emplace_back([&, i] { EXPECT_TRUE(lut.apply(*sources[i], *results[i])); });
    for (std::thread& t : threads)
        t.join();
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(maxDifference(*results[i], *applied(lut, *sources[i])), 0.0f);
}
