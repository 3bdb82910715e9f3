#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include <lcms2.h>

#include "FrameworkLib/color/ColorManager.h"
#include "FrameworkLib/color/ColorSpaceConversion.h"
#include "kslib/KSImageBuffer.h"
#include "kslib/KSPixelOrg.h"

namespace {

using Wrapper = ColorManager::ColorTransformWrapper;
using Key = ColorManager::TransformCacheKey;

ColorManager& cm()
{
    return ColorManager::instance();
}

std::shared_ptr<ColorManager::ColorProfileWrapper> builtIn(int code)
{
    return cm().builtInProfile(code);
}

std::shared_ptr<KSImageBuffer> image(int bytes, bool alpha, int maximum, const IntRect& bounds = IntRect(0, 0, 3, 2),
                                     ColorModel model = ColorModelRGB)
{
    const int colours = model == ColorModelGray ? 1 : 3;
    auto b = std::make_shared<KSImageBuffer>(PixelOrganization(model, colours, alpha), bounds, bytes, false);
    b->maxValue = maximum;
    std::memset(b->data, 0, size_t(b->rowBytes) * size_t(bounds.Height()));
    return b;
}

template <class T> T& at(KSImageBuffer& b, int x, int y, int c)
{
    return reinterpret_cast<T*>(b.PixelAddress(x, y))[c];
}

double sampleOf(KSImageBuffer& b, int x, int y, int c)
{
    switch (b.sampleBytes) {
    case 1: return at<uint8_t>(b, x, y, c) / double(b.maxValue);
    case 2: return at<uint16_t>(b, x, y, c) / double(b.maxValue);
    default: return at<float>(b, x, y, c) / double(b.maxValue);
    }
}

void randomFill(KSImageBuffer& b, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const int channels = b.organization.channelCount;
    for (int y = b.bounds.top; y < b.bounds.bottom; ++y)
        for (int x = b.bounds.left; x < b.bounds.right; ++x)
            for (int c = 0; c < channels; ++c) {
                const double v = unit(random);
                if (b.sampleBytes == 1)
                    at<uint8_t>(b, x, y, c) = uint8_t(v * 255.0);
                else if (b.sampleBytes == 2)
                    at<uint16_t>(b, x, y, c) = uint16_t(v * b.maxValue);
                else
                    at<float>(b, x, y, c) = float(v);
            }
}

const void* curvesOf(std::vector<cmsToneCurve*>& curves, std::vector<const void*>& out)
{
    out.assign(curves.begin(), curves.end());
    return out.data();
}

} // namespace

TEST(ColorTransforms, PixelFormatsOfLayouts)
{
    struct Case
    {
        int bytes, maximum;
        bool alpha;
        int model;
        uint32_t format;
    } cases[] = {{1, 255, false, 0, 0x40019},
                 {1, 7, true, 0, 0x40099},
                 {1, 255, false, 4, 0x30009},
                 {1, 255, true, 4, 0x30089},
                 {2, 0x8000, false, 0, 0x404001A},
                 {2, 0x8000, true, 0, 0x404009A},
                 {2, 0x8000, false, 4, 0x403000A},
                 {2, 0x8000, true, 4, 0x403008A},
                 {2, 0xFFFF, false, 0, 0x4001A},
                 {2, 0xFFFF, true, 0, 0x4009A},
                 {2, 0xFFFF, false, 4, 0x3000A},
                 {2, 0xFFFF, true, 4, 0x3008A},
                 {4, 1, false, 0, 0x44001C},
                 {4, -1, true, 0, 0x44009C},
                 {4, 1, false, 4, 0x43000C},
                 {4, 1, true, 4, 0x43008C},
                 {2, 4095, false, 0, 0},
                 {3, 255, false, 0, 0},
                 {1, 255, false, 2, 0},
                 {4, 1, false, 3, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(ColorManager::pixelFormatFor(c.bytes, c.maximum, c.alpha, c.model), c.format)
            << c.bytes << " " << c.maximum << " " << c.alpha << " " << c.model;
}

TEST(ColorTransforms, CacheKeys)
{
    auto sRGB = builtIn(1000), proPhoto = builtIn(1003);
    const Key key = cm().cacheKeyFor(sRGB, 1, 255, true, proPhoto, 1, 255, true, ColorModelRGB);
    EXPECT_EQ(key.text(), "DoNotDeletesRGB12551proPhoto125510");
    EXPECT_TRUE(key.protectedEntry);
    const IccBytes icc = ColorManager::iccDataFor(PixelOrganization(ColorModelRGB, 3, false, 1000));
    auto embedded = std::make_shared<ColorManager::ColorProfileWrapper>(ColorManager::openIcc(icc->data(), icc->size()),
                                                                        QStringLiteral("12345"));
    const Key other = cm().cacheKeyFor(embedded, 1, 255, true, proPhoto, 1, 255, true, ColorModelRGB);
    EXPECT_EQ(other.text(), "1234512551proPhoto125510");
    EXPECT_FALSE(other.protectedEntry);
    // Run together, names and numbers can meet: "x1" + 2-byte + 55 and "x" + 1-byte + 255
    // give the same text, but they are two keys.
    auto a = std::make_shared<ColorManager::ColorProfileWrapper>(nullptr, QStringLiteral("x1"));
    auto b = std::make_shared<ColorManager::ColorProfileWrapper>(nullptr, QStringLiteral("x"));
    const Key ka = cm().cacheKeyFor(a, 2, 55, false, proPhoto, 1, 255, false, 0);
    const Key kb = cm().cacheKeyFor(b, 1, 255, false, proPhoto, 1, 255, false, 0);
    EXPECT_EQ(ka.text(), kb.text());
    EXPECT_FALSE(ka == kb);
}

TEST(ColorTransforms, CacheEvictsUnprotectedEntriesInBulk)
{
    ColorManager::TransformCache cache;
    auto keyOf = [](int n, bool protectedEntry) {
        Key k;
        k.protectedEntry = protectedEntry;
        k.sourceName = QString::number(n);
        return k;
    };
    // One protected entry stored again and again is still one entry: replacing it must not
    // make later evictions miscount.
    for (int i = 0; i < 5; ++i)
        cache.insert(keyOf(-1, true), nullptr);
    cache.insert(keyOf(-2, true), nullptr);
    EXPECT_EQ(cache.protectedCount(), 2u);
    for (int i = 0; i < 21; ++i)
        cache.insert(keyOf(i, false), nullptr);
    EXPECT_EQ(cache.size(), 23u); // 20 unprotected did not evict at the 21st
    cache.insert(keyOf(100, false), nullptr);
    EXPECT_EQ(cache.size(), 3u); // 21 found: all went, the protected stay
    std::shared_ptr<Wrapper> value;
    EXPECT_TRUE(cache.find(keyOf(-1, true), value));
    EXPECT_TRUE(cache.find(keyOf(100, false), value));
    EXPECT_FALSE(cache.find(keyOf(3, false), value));
}

TEST(ColorTransforms, GetTransformMakesCachesAndRefuses)
{
    auto sRGB = builtIn(1000), proPhoto = builtIn(1003), adobe = builtIn(1002);
    auto first = cm().getTransform(sRGB, 1, 255, true, proPhoto, 1, 255, true, ColorModelRGB, false);
    auto second = cm().getTransform(sRGB, 1, 255, true, proPhoto, 1, 255, true, ColorModelRGB, false);
    ASSERT_TRUE(first);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->sourceSpace, 8);
    EXPECT_EQ(first->destinationSpace, 7);
    EXPECT_EQ(first->inputFormat(), 0x40099u);

    // 16-bit layouts: 0x8000 is the 15-bit format, 0xFFFF the 16-bit one, others none.
    EXPECT_EQ(cm().getTransformSameFormat(sRGB, adobe, 2, 0x8000, true, 0, false)->inputFormat(), 0x404009Au);
    EXPECT_EQ(cm().getTransformSameFormat(sRGB, adobe, 2, 0xFFFF, true, 0, false)->inputFormat(), 0x4009Au);
    EXPECT_TRUE(cm().getTransformSameFormat(proPhoto, adobe, 4, 1, true, 0, false));
    EXPECT_FALSE(cm().getTransformSameFormat(sRGB, adobe, 2, 4095, false, 0, false));

    // CMYK and Lab have no transform; with the cache flag the failure is remembered.
    auto embedded = cm().profileForColorSpace([] {
        PixelOrganization o(ColorModelRGB, 3, false, 5000);
        o.iccProfile = ColorManager::iccDataFor(PixelOrganization(ColorModelRGB, 3, false, 1002));
        return o;
    }());
    for (int model : {ColorModelCMYK, ColorModelLab}) {
        EXPECT_FALSE(cm().getTransform(embedded, 1, 255, false, proPhoto, 1, 255, false, model, true));
        std::shared_ptr<Wrapper> stored = std::make_shared<Wrapper>(nullptr);
        EXPECT_TRUE(cm().transformCache().find(
            cm().cacheKeyFor(embedded, 1, 255, false, proPhoto, 1, 255, false, model), stored));
        EXPECT_FALSE(stored);
    }
    // Without the flag an embedded profile's transform is not stored.
    ASSERT_TRUE(cm().getTransform(embedded, 4, 1, false, sRGB, 4, 1, false, ColorModelRGB, false));
    std::shared_ptr<Wrapper> stored;
    EXPECT_FALSE(cm().transformCache().find(cm().cacheKeyFor(embedded, 4, 1, false, sRGB, 4, 1, false, 0), stored));
    EXPECT_FALSE(cm().getTransform(nullptr, 1, 255, false, sRGB, 1, 255, false, 0, false));
}

TEST(ColorTransforms, FastPathRule)
{
    auto sRGB = builtIn(1000), proPhoto = builtIn(1003), adobe = builtIn(1002), linear = builtIn(1103);
    for (int bytes : {1, 2, 4})
        for (bool alpha : {false, true}) {
            const int maximum = bytes == 1 ? 255 : (bytes == 2 ? 0x8000 : 1);
            auto t = cm().getTransform(sRGB, bytes, maximum, alpha, proPhoto, 4, 1, alpha, 0, false);
            ASSERT_TRUE(t);
            EXPECT_TRUE(t->fastPath) << bytes << alpha;
        }
    EXPECT_TRUE(cm().getTransformSameFormat(linear, sRGB, 4, 1, false, 0, false)->fastPath);
    EXPECT_EQ(cm().getTransformSameFormat(linear, sRGB, 4, 1, false, 0, false)->sourceSpace, 0);
    // Grey, format-only copies and table-based profiles never qualify.
    EXPECT_FALSE(cm().getTransformSameFormat(sRGB, proPhoto, 1, 255, false, ColorModelGray, false)->fastPath);
    EXPECT_FALSE(cm().getTransformSameFormat(makeNullColorProfile(), proPhoto, 1, 255, false, 0, false)->fastPath);
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM t = cmsCreateTransform(srgb, TYPE_RGB_8, lab, TYPE_Lab_8, 0, 0);
    EXPECT_FALSE(Wrapper::isMatrixShaperPair(srgb, lab, TYPE_RGB_8, TYPE_Lab_8));
    EXPECT_FALSE(Wrapper(t, srgb, lab).fastPath);
    cmsCloseProfile(lab);
    cmsCloseProfile(srgb);
    Wrapper none(nullptr, builtIn(1000)->handle, builtIn(1003)->handle);
    EXPECT_FALSE(none.fastPath);
}

TEST(ColorTransforms, SimpleCurveSets)
{
    const double g[] = {2.2}, four[] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
    const double two[] = {2.2, 1.0, 0.0}, three[] = {2.2, 1.0, 0.0, 0.5}, five[] = {2.2, 1, 0, 0.1, 0.05, 0, 0};
    const cmsUInt16Number table[] = {0, 30000, 65535};
    cmsCurveSegment segments[2] = {};
    segments[0].x0 = -1e22f;
    segments[0].x1 = 0.5f;
    segments[0].Type = 1;
    segments[0].Params[0] = 1.0;
    segments[1].x0 = 0.5f;
    segments[1].x1 = 1e22f;
    segments[1].Type = 1;
    segments[1].Params[0] = 2.0;
    auto param = [](int type, const double* p) { return cmsBuildParametricToneCurve(nullptr, type, p); };
    struct Case
    {
        const char* name;
        std::vector<cmsToneCurve*> curves;
        bool simple;
    } cases[] = {
        {"type 4 and -4", {param(4, four), param(-4, four), param(4, four)}, true},
        {"type 1 and -1", {param(1, g), param(-1, g), param(1, g)}, true},
        {"tabulated", {cmsBuildTabulatedToneCurve16(nullptr, 3, table), param(1, g), param(1, g)}, true},
        {"type 2", {param(1, g), param(2, two), param(1, g)}, false},
        {"type 3", {param(3, three), param(1, g), param(1, g)}, false},
        {"type 5", {param(1, g), param(1, g), param(5, five)}, false},
        {"two segments", {param(1, g), cmsBuildSegmentedToneCurve(nullptr, 2, segments), param(1, g)}, false},
        {"four curves", {param(1, g), param(1, g), param(1, g), param(1, g)}, false},
    };
    for (Case& c : cases) {
        std::vector<const void*> pointers;
        EXPECT_EQ(Wrapper::isSimpleCurveSet(static_cast<const void* const*>(curvesOf(c.curves, pointers)),
                                            int(c.curves.size())),
                  c.simple)
            << c.name;
        for (cmsToneCurve* curve : c.curves)
            cmsFreeToneCurve(curve);
    }
}

TEST(ColorTransformImage, FlatteningOntoWhite)
{
    // A format-only transform shows exactly what the lcms2 path hands to the transform.
    auto t = cm().getTransform(makeNullColorProfile(), 1, 255, true, makeNullColorProfile(), 1, 255, false, 0, false);
    auto source = image(1, true, 255, IntRect(0, 0, 4, 1));
    auto destination = image(1, false, 255, IntRect(0, 0, 4, 1));
    const uint8_t pixels[4][4] = {{0, 0, 0, 0}, {0, 0, 0, 128}, {100, 100, 100, 128}, {0, 0, 0, 64}};
    const uint8_t expected[4] = {255, 126, 177, 191};
    for (int x = 0; x < 4; ++x)
        for (int c = 0; c < 4; ++c)
            at<uint8_t>(*source, x, 0, c) = pixels[x][c];
    ASSERT_TRUE(ColorManager::transformImage(t, *source, *destination));
    for (int x = 0; x < 4; ++x)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(at<uint8_t>(*destination, x, 0, c), expected[x]) << x;
}

TEST(ColorTransformImage, AlphaCarrying)
{
    struct Case
    {
        int sourceBytes, sourceMax, destinationBytes, destinationMax;
        double alpha, expected;
    } cases[] = {{2, 0x8000, 2, 0xFFFF, 0x4000, 32767},
                 {2, 0xFFFF, 2, 0xFFFF, 0xFFFF, 0xFFFF}, // 0xFFFF x 0xFFFF needs 64 bits
                 {2, 0xFFFF, 2, 0xFFFF, 0x8001, 0x8001},
                 {1, 255, 4, 1, 255, 1.0},
                 {1, 255, 4, 1, 51, 0.2},
                 {4, 1, 1, 255, 0.5, 127}};
    for (const Case& c : cases) {
        auto t = cm().getTransform(builtIn(1002), c.sourceBytes, c.sourceMax, true, builtIn(1000), c.destinationBytes,
                                   c.destinationMax, true, 0, false);
        ASSERT_TRUE(t);
        auto source = image(c.sourceBytes, true, c.sourceMax),
             destination = image(c.destinationBytes, true, c.destinationMax);
        if (c.sourceBytes == 4)
            at<float>(*source, 1, 1, 3) = float(c.alpha);
        else if (c.sourceBytes == 2)
            at<uint16_t>(*source, 1, 1, 3) = uint16_t(c.alpha);
        else
            at<uint8_t>(*source, 1, 1, 3) = uint8_t(c.alpha);
        ASSERT_TRUE(ColorManager::transformImage(*t, *source, *destination));
        EXPECT_NEAR(sampleOf(*destination, 1, 1, 3) * c.destinationMax, c.expected, 1e-6)
            << c.sourceBytes << "->" << c.destinationBytes << " " << c.alpha;
    }
}

TEST(ColorTransformImage, OverlapLayoutsAndEmptyTransforms)
{
    auto t = cm().getTransformSameFormat(builtIn(1002), builtIn(1000), 1, 255, false, 0, false);
    auto source = image(1, false, 255, IntRect(0, 0, 4, 4));
    auto destination = image(1, false, 255, IntRect(2, 2, 6, 6));
    randomFill(*source, 1);
    std::memset(destination->data, 9, size_t(destination->rowBytes) * 4);
    ASSERT_TRUE(ColorManager::transformImage(t, *source, *destination));
    EXPECT_EQ(at<uint8_t>(*destination, 4, 4, 0), 9);
    EXPECT_EQ(at<uint8_t>(*destination, 2, 4, 1), 9);
    // A buffer of another layout than the transform's is refused, never overrun.
    auto floats = image(4, false, 1, IntRect(0, 0, 4, 4));
    EXPECT_FALSE(ColorManager::transformImage(t, *source, *floats));
    auto rgba = image(1, true, 255, IntRect(0, 0, 4, 4));
    EXPECT_FALSE(ColorManager::transformImage(t, *rgba, *destination));
    EXPECT_FALSE(ColorManager::transformImage(std::shared_ptr<Wrapper>(), *source, *destination));
    EXPECT_EQ(at<uint8_t>(*destination, 5, 5, 2), 9);
}

TEST(ColorTransformImage, FifteenBitLayoutsKeepTheirScale)
{
    // Format-only: every value of the 0..0x8000 scale survives the round through lcms2.
    auto t = cm().getTransformSameFormat(makeNullColorProfile(), makeNullColorProfile(), 2, 0x8000, false, 0, false);
    ASSERT_TRUE(t);
    std::vector<uint16_t> in(0x8001 * 3), out(in.size());
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = uint16_t(i / 3);
    ColorManager::doTransform(*t, in.data(), out.data(), 0x8001);
    EXPECT_EQ(in, out);
    // Through profiles, white stays at full scale.
    auto c = cm().getTransform(builtIn(1000), 2, 0x8000, false, builtIn(1002), 2, 0x8000, false, 0, false);
    const uint16_t white[3] = {0x8000, 0x8000, 0x8000};
    uint16_t result[3] = {};
    ColorManager::doTransform(*c, white, result, 1);
    for (uint16_t v : result)
        EXPECT_NEAR(v, 0x8000, 2);
}

TEST(ColorTransformImage, GreyThroughTheGreenCurves)
{
    auto t = cm().getTransformSameFormat(builtIn(1000), builtIn(1003), 1, 255, false, ColorModelGray, false);
    ASSERT_TRUE(t);
    const uint8_t in[3] = {0, 128, 255};
    uint8_t out[3] = {};
    ColorManager::doTransform(*t, in, out, 3);
    const double linear = std::pow((128 / 255.0 + 0.055) / 1.055, 2.4);
    EXPECT_EQ(out[0], 0);
    EXPECT_NEAR(out[1], std::pow(linear, 1 / 1.8) * 255, 1.0);
    EXPECT_EQ(out[2], 255);
}

TEST(ColorTransformImage, FastPathAgreesWithLcms)
{
    // The fast-path rule is checked against lcms2 itself: the same transform with its flag
    // cleared runs through lcms2.
    const IntRect bounds(0, 0, 500, 300);
    for (int code : {1000, 1002})
        for (int bytes : {1, 2, 4})
            for (bool alpha : {false, true}) {
                const int maximum = bytes == 1 ? 255 : (bytes == 2 ? 0x8000 : 1);
                auto in = cm().getTransform(builtIn(code), bytes, maximum, alpha, builtIn(1003), 4, 1, alpha, 0, false);
                auto out
                    = cm().getTransform(builtIn(1003), 4, 1, alpha, builtIn(code), bytes, maximum, alpha, 0, false);
                ASSERT_TRUE(in && out && in->fastPath && out->fastPath);
                auto source = image(bytes, alpha, maximum, bounds);
                randomFill(*source, unsigned(code + bytes));
                auto fast = image(4, alpha, 1, bounds), slow = image(4, alpha, 1, bounds);
                ASSERT_TRUE(ColorManager::transformImage(in, *source, *fast));
                in->fastPath = false;
                ASSERT_TRUE(ColorManager::transformImage(in, *source, *slow));
                in->fastPath = true;
                auto backFast = image(bytes, alpha, maximum, bounds), backSlow = image(bytes, alpha, maximum, bounds);
                ASSERT_TRUE(ColorManager::transformImage(out, *fast, *backFast));
                out->fastPath = false;
                ASSERT_TRUE(ColorManager::transformImage(out, *fast, *backSlow));
                out->fastPath = true;
                double worstIn = 0, worstOut = 0, worstAlpha = 0;
                for (int y = 0; y < bounds.bottom; ++y)
                    for (int x = 0; x < bounds.right; ++x) {
                        for (int c = 0; c < 3; ++c) {
                            worstIn = std::max(worstIn, std::fabs(sampleOf(*fast, x, y, c) - sampleOf(*slow, x, y, c)));
                            worstOut = std::max(worstOut,
                                                std::fabs(sampleOf(*backFast, x, y, c) - sampleOf(*backSlow, x, y, c)));
                        }
                        if (alpha)
                            worstAlpha = std::max(worstAlpha,
                                                  std::fabs(sampleOf(*fast, x, y, 3) - sampleOf(*source, x, y, 3)));
                    }
                EXPECT_LT(worstIn, 0.005) << code << " " << bytes << " " << alpha;
                EXPECT_LT(worstOut, 0.01) << code << " " << bytes << " " << alpha;
                EXPECT_LT(worstAlpha, 0.002) << code << " " << bytes << " " << alpha;
            }
}

TEST(ColorTransformImage, LcmsAgreesWithTheTablesOnRandomFloats)
{
    const IntRect bounds(0, 0, 1600, 900);
    auto source = image(4, false, 1, bounds);
    randomFill(*source, 11);
    for (auto pair : {std::make_pair(1000, 1003), std::make_pair(1003, 1000)}) {
        auto t = cm().getTransformSameFormat(builtIn(pair.first), builtIn(pair.second), 4, 1, false, 0, false);
        auto viaLcms = image(4, false, 1, bounds), viaTables = image(4, false, 1, bounds);
        t->fastPath = false;
        ASSERT_TRUE(ColorManager::transformImage(t, *source, *viaLcms));
        t->fastPath = true;
        ASSERT_TRUE(ColorSpaceConversion::instance().convertImage(*source, builtIn(pair.first)->conversionSpace,
                                                                  *viaTables, builtIn(pair.second)->conversionSpace));
        double worst = 0;
        // Between table entries 127 and 128 the ProPhoto decode table interpolates across the
        // step its unmatched segments make at 1/512; lcms2 evaluates the curve exactly there.
        auto nearStep = [&](int x, int y) {
            for (int c = 0; c < 3; ++c) {
                const float v = at<float>(*source, x, y, c) * 65535.0f;
                if (pair.first == 1003 && v > 126.5f && v < 128.5f)
                    return true;
            }
            return false;
        };
        for (int y = 0; y < bounds.bottom; ++y)
            for (int x = 0; x < bounds.right; ++x)
                for (int c = 0; c < 3 && !nearStep(x, y); ++c) {
                    // lcms2's float path leaves out-of-gamut colours unbounded; the tables clip.
                    const double lcms = std::min(1.0, std::max(0.0, double(at<float>(*viaLcms, x, y, c))));
                    worst = std::max(worst, std::fabs(lcms - at<float>(*viaTables, x, y, c)));
                }
        EXPECT_LT(worst, 1e-4) << pair.first << "->" << pair.second;
    }
}

TEST(ColorTransformImage, SharedFlagChoosesThePath)
{
    auto t = cm().getTransform(builtIn(1003), 1, 255, true, builtIn(1000), 1, 255, false, 0, false);
    auto source = image(1, true, 255, IntRect(0, 0, 1, 1));
    at<uint8_t>(*source, 0, 0, 3) = 0; // transparent black
    auto destination = image(1, false, 255, IntRect(0, 0, 1, 1));
    // Fast path: no flattening, black stays black.
    ASSERT_TRUE(ColorManager::transformImage(t, *source, *destination));
    EXPECT_EQ(at<uint8_t>(*destination, 0, 0, 0), 0);
    // Cleared by one holder, seen by the next getTransform: lcms2 flattens onto white.
    t->fastPath = false;
    auto again = cm().getTransform(builtIn(1003), 1, 255, true, builtIn(1000), 1, 255, false, 0, false);
    EXPECT_EQ(again, t);
    ASSERT_TRUE(ColorManager::transformImage(again, *source, *destination));
    EXPECT_GE(at<uint8_t>(*destination, 0, 0, 0), 254);
    t->fastPath = true;

    // A 16-bit destination on the 0..65535 scale goes through lcms2 at full scale.
    auto wide = cm().getTransform(builtIn(1003), 4, 1, false, builtIn(1000), 2, 0xFFFF, false, 0, false);
    ASSERT_TRUE(wide->fastPath);
    auto white = image(4, false, 1, IntRect(0, 0, 1, 1));
    at<float>(*white, 0, 0, 0) = at<float>(*white, 0, 0, 1) = at<float>(*white, 0, 0, 2) = 1.0f;
    auto sixteen = image(2, false, 0xFFFF, IntRect(0, 0, 1, 1));
    ASSERT_TRUE(ColorManager::transformImage(wide, *white, *sixteen));
    EXPECT_GT(at<uint16_t>(*sixteen, 0, 0, 1), 65000);
}
