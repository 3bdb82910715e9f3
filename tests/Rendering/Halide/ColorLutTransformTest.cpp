#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ColorLutTestImages.h"
#include "FrameworkLib/color/CubeLUT.h"
#include "Rendering/Halide/ColorLutTransform.h"

TEST(ColorLutTransform, SettersKeepRefusedValues)
{
    ColorLutTransform lut;
    EXPECT_FALSE(lut.setLutSize(4)); // no type yet
    EXPECT_EQ(lut.lutSize, 0u);
    EXPECT_FALSE(lut.setLutType(2));
    EXPECT_EQ(lut.lutType, 0);

    struct Case
    {
        int type;
        unsigned size;
        bool accepted;
    };
    const Case cases[] = {{3, 256, true},   {3, 257, false},   {3, 1, false}, {3, 2, true},
                          {1, 65536, true}, {1, 65537, false}, {1, 1, false}};
    for (const Case& c : cases) {
        ColorLutTransform t;
        ASSERT_TRUE(t.setLutType(c.type));
        EXPECT_EQ(t.setLutSize(c.size), c.accepted) << c.type << " " << c.size;
        EXPECT_EQ(t.lutSize, c.accepted ? c.size : 0u);
    }

    lut.setKernelKind(2);
    EXPECT_EQ(lut.kernelKind, LutKernel::Optimized);
    lut.setKernelKind(4);
    EXPECT_EQ(lut.kernelKind, LutKernel::PreviousReference);
    lut.setKernelKind(3);
    lut.setKernelKind(-1);
    EXPECT_EQ(lut.kernelKind, LutKernel::PreviousReference);

    EXPECT_TRUE(lut.setOpacity(-0.5f));
    EXPECT_EQ(lut.opacity, 0.0f);
    lut.setOpacity(1.5f);
    EXPECT_EQ(lut.opacity, 1.5f);
    lut.setOpacity(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(lut.opacity, 0.0f);

    lut.setTetrahedral(0);
    EXPECT_EQ(lut.tetrahedral, 0);
    lut.setTetrahedral(7);
    EXPECT_EQ(lut.tetrahedral, 1);
}

TEST(ColorLutTransform, LoadingOneDimensionalCodesNormalisesEachChannel)
{
    struct Case
    {
        float maximum;
        float divisor; // 0: channel left as it is
    };
    const Case cases[] = {{1023, 1023}, {1024, 1023}, {4095, 4095}, {4096, 4095}, {65535, 65535}, {65536, 65535},
                          {100, 127},   {1025, 2047}, {1.5f, 1},    {2, 1},       {1.001f, 0},    {0.5f, 0}};
    constexpr unsigned n = 16;
    for (const Case& c : cases) {
        CubeLUT cube(1, n, 0, 0, 0, 1, 1, 1);
        for (unsigned i = 0; i < n; ++i) {
            cube.table[3 * i + 0] = c.maximum * float(i) / float(n - 1);
            cube.table[3 * i + 1] = 0.25f; // green stays below 1.001: untouched
            cube.table[3 * i + 2] = -3.0f * float(i); // negative values never raise the maximum
        }
        ColorLutTransform lut;
        ASSERT_TRUE(lut.loadFromCube(cube));
        EXPECT_EQ(lut.lutType, 1);
        EXPECT_EQ(lut.lutSize, n);
        const float expectScale = c.divisor > 0 ? c.divisor : c.maximum;
        EXPECT_FLOAT_EQ(lut.channelScale[0], expectScale) << c.maximum;
        EXPECT_FLOAT_EQ(lut.channelScale[1], 0.25f);
        EXPECT_FLOAT_EQ(lut.channelScale[2], 0.0f);
        const float top = c.divisor > 0 ? c.maximum / c.divisor : c.maximum;
        EXPECT_FLOAT_EQ(lut.lutTable[3 * (n - 1)], top) << c.maximum;
        EXPECT_EQ(lut.lutTable[3 * (n - 1) + 1], 0.25f);
        EXPECT_EQ(lut.lutTable[3 * (n - 1) + 2], -3.0f * float(n - 1));
    }
}

TEST(ColorLutTransform, LoadFromCubeRefusesWhatItCannotHold)
{
    ColorLutTransform lut;
    CubeLUT notLoaded;
    EXPECT_FALSE(lut.loadFromCube(notLoaded));

    // A size out of range for the type, and a table that is not there, are refused before
    // anything is allocated or copied.
    CubeLUT tooLarge;
    tooLarge.type = 3;
    tooLarge.size = 300;
    tooLarge.state = CubeLUT::OK;
    EXPECT_FALSE(lut.loadFromCube(tooLarge));
    CubeLUT noTable;
    noTable.type = 3;
    noTable.size = 4;
    noTable.state = CubeLUT::OK;
    EXPECT_FALSE(lut.loadFromCube(noTable));
    EXPECT_EQ(lut.lutType, 3); // the type is taken before the size is judged
    EXPECT_EQ(lut.lutSize, 0u);
    EXPECT_FALSE(lut.lutTable);

    // The cube's domain is not taken.
    CubeLUT cube(3, 2, 0.1f, 0.1f, 0.1f, 0.9f, 0.9f, 0.9f);
    for (uint32_t i = 0; i < cube.valueCount(); ++i)
        cube.table[i] = float(i);
    ASSERT_TRUE(lut.loadFromCube(cube));
    EXPECT_EQ(lut.domainMin[0], 0.0f);
    EXPECT_EQ(lut.domainMax[2], 1.0f);
    EXPECT_EQ(lut.lutTable[23], 23.0f); // 3-D tables are not normalised

    // A refused load after a good one leaves a table that no longer fits the type: apply
    // refuses it rather than read past it.
    CubeLUT curve(1, 4, 0, 0, 0, 1, 1, 1);
    for (uint32_t i = 0; i < curve.valueCount(); ++i)
        curve.table[i] = 0.25f;
    ColorLutTransform stale;
    ASSERT_TRUE(stale.loadFromCube(curve));
    noTable.size = 4;
    EXPECT_FALSE(stale.loadFromCube(noTable));
    auto img = makeLutImage(3, false, 4, IntRect(0, 0, 2, 2));
    fillImage(*img, [](int, int, int) { return 1.0f; });
    EXPECT_FALSE(stale.apply(*img, *img));
    EXPECT_EQ(sampleAt(*img, 1, 1, 2), 1.0f);
}

TEST(ColorLutTransform, IdentityBuildersAndCubeExport)
{
    ColorLutTransform lut;
    lut.domainMin[1] = 0.2f;
    lut.domainMax[2] = 0.5f;
    ASSERT_TRUE(lut.makeIdentity3D(33));
    EXPECT_EQ(lut.entryCount(), 35937u);
    const float* e = &lut.lutTable[32 * lut.entryStride];
    EXPECT_EQ(e[0], 1.0f);
    EXPECT_EQ(e[1], 0.0f);
    EXPECT_EQ(e[2], 0.0f);
    const float* g = &lut.lutTable[3 * lut.entryStride + 5 * lut.rowStride + 32 * lut.planeStride];
    EXPECT_EQ(g[0], 3.0f / 32.0f);
    EXPECT_EQ(g[1], 5.0f / 32.0f);
    EXPECT_EQ(g[2], 1.0f);
    EXPECT_EQ(lut.domainMin[1], 0.0f);
    EXPECT_EQ(lut.domainMax[2], 1.0f);

    // The type is set even when the size is refused.
    ColorLutTransform refused;
    EXPECT_FALSE(refused.makeIdentity3D(257));
    EXPECT_EQ(refused.lutType, 3);
    EXPECT_FALSE(refused.makeIdentity1D(1));
    EXPECT_EQ(refused.lutType, 1);

    ColorLutTransform curve;
    ASSERT_TRUE(curve.makeIdentity1D(5));
    EXPECT_EQ(curve.lutTable[3 * 2 + 1], 0.5f);

    CubeLUT cube;
    ColorLutTransform small;
    ASSERT_TRUE(small.makeIdentity3D(5));
    small.domainMin[0] = 0.5f;
    ASSERT_TRUE(small.exportToCube(cube));
    EXPECT_EQ(cube.getType(), 3);
    EXPECT_EQ(cube.getSize(), 5u);
    EXPECT_EQ((*cube.domainMin)[0], 0.0f);
    EXPECT_EQ((*cube.domainMax)[0], 1.0f);
    for (uint32_t i = 0; i < cube.valueCount(); ++i)
        ASSERT_EQ(cube.table[i], small.lutTable[i]) << i;
    ColorLutTransform back;
    ASSERT_TRUE(back.loadFromCube(cube));
    EXPECT_EQ(back.lutSize, 5u);

    ColorLutTransform empty;
    EXPECT_FALSE(empty.exportToCube(cube));
}

TEST(ColorLutTransform, IdentityImageSizes)
{
    struct Case
    {
        size_t entries;
        int width;
        int height;
    };
    const Case cases[] = {{33 * 33 * 33, 232, 155},
                          {64 * 64 * 64, 627, 419},
                          {size_t(256) * 256 * 256, 5016, 3345},
                          {65536, 313, 210}};
    for (const Case& c : cases) {
        int w = 0, h = 0;
        ColorLutTransform::identityImageSize(c.entries, w, h);
        EXPECT_EQ(w, c.width) << c.entries;
        EXPECT_EQ(h, c.height) << c.entries;
    }
}

TEST(ColorLutTransform, IdentityImageReadsBackAsIdentity)
{
    struct Case
    {
        int type;
        unsigned size;
        int width;
        int height;
    };
    const Case cases[] = {{3, 33, 232, 155}, {3, 64, 627, 419}, {1, 65536, 313, 210}};
    for (const Case& c : cases) {
        ColorLutTransform lut;
        auto image = ColorLutTransform::identityImage(lut, c.type, c.size, 4);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->bounds.Width(), c.width);
        EXPECT_EQ(image->bounds.Height(), c.height);
        EXPECT_EQ(image->organization.colorSpace, kColorSpaceNone);
        const size_t entries = lut.entryCount();
        // Every pixel past the last entry is black.
        size_t black = 0;
        for (size_t n = entries; n < size_t(c.width) * size_t(c.height); ++n) {
            const int x = int(n % size_t(c.width));
            const int y = int(n / size_t(c.width));
            black += sampleAt(*image, x, y, 0) == 0 && sampleAt(*image, x, y, 1) == 0 && sampleAt(*image, x, y, 2) == 0;
        }
        EXPECT_EQ(black, size_t(c.width) * size_t(c.height) - entries);
        if (c.size == 33) {
            EXPECT_EQ(black, 23u);
        }

        ColorLutTransform back;
        ASSERT_TRUE(c.type == 3 ? back.makeIdentity3D(c.size) : back.makeIdentity1D(c.size));
        for (size_t i = 0; i < entries * 3; ++i)
            back.lutTable[i] = -1.0f;
        ASSERT_TRUE(back.readFromImage(*image));
        for (size_t i = 0; i < entries * 3; ++i)
            ASSERT_EQ(back.lutTable[i], lut.lutTable[i]) << i;
    }

    // 16-bit: values in 0..32768, truncated.
    ColorLutTransform lut16;
    auto image16 = ColorLutTransform::identityImage(lut16, 3, 3, 2);
    ASSERT_TRUE(image16);
    EXPECT_EQ(sampleAt(*image16, 1, 0, 0), 16384.0f);
    EXPECT_EQ(sampleAt(*image16, 2, 0, 0), 32768.0f);
    ColorLutTransform cannotRead;
    ASSERT_TRUE(cannotRead.makeIdentity3D(3));
    EXPECT_FALSE(cannotRead.readFromImage(*image16)); // not float
}

TEST(ColorLutTransform, IdentityImageRefusals)
{
    struct Case
    {
        int type;
        unsigned size;
        int bytes;
    };
    const Case cases[] = {{3, 257, 4}, {3, 1, 4}, {1, 65537, 4}, {2, 8, 4}, {0, 8, 4}, {3, 8, 1}, {3, 8, 8}};
    for (const Case& c : cases) {
        ColorLutTransform lut;
        EXPECT_FALSE(ColorLutTransform::identityImage(lut, c.type, c.size, c.bytes))
            << c.type << " " << c.size << " " << c.bytes;
    }

    ColorLutTransform lut;
    auto image = ColorLutTransform::identityImage(lut, 3, 8, 4);
    ASSERT_TRUE(image);
    ColorLutTransform larger;
    ASSERT_TRUE(larger.makeIdentity3D(9));
    EXPECT_FALSE(larger.readFromImage(*image)); // too few pixels
    ColorLutTransform noTable;
    noTable.setLutType(3);
    noTable.setLutSize(8);
    EXPECT_FALSE(noTable.readFromImage(*image));
}

TEST(ColorLutTransform, ApplyRefusesUnusableTablesAndDomains)
{
    auto src = makeLutImage(3, false, 4, IntRect(0, 0, 4, 2));
    fillImage(*src, [](int x, int, int k) { return 0.1f * float(x + k); });
    auto dst = makeLutImage(3, false, 4, IntRect(0, 0, 4, 2));
    fillImage(*dst, [](int, int, int) { return 7.0f; });
    auto untouched = [&] {
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 4; ++x)
                for (int k = 0; k < 3; ++k)
                    if (sampleAt(*dst, x, y, k) != 7.0f)
                        return false;
        return true;
    };

    ColorLutTransform none;
    EXPECT_FALSE(none.apply(*src, *dst));

    ColorLutTransform unallocated;
    unallocated.setLutType(3);
    unallocated.setLutSize(4);
    unallocated.updateStrides();
    EXPECT_FALSE(unallocated.apply(*src, *dst));

    // Resized after allocation: the table no longer matches.
    ColorLutTransform resized;
    ASSERT_TRUE(resized.makeIdentity3D(4));
    resized.lutSize = 8;
    resized.updateStrides();
    EXPECT_FALSE(resized.apply(*src, *dst));

    struct Domain
    {
        int channel;
        float lo;
        float hi;
    };
    const Domain domains[] = {{1, 0.5f, 0.5f},
                              {0, 0.6f, 0.4f},
                              {2, 0.0f, std::numeric_limits<float>::infinity()},
                              {1, std::numeric_limits<float>::quiet_NaN(), 1.0f}};
    for (int kind = 0; kind <= 3; ++kind) {
        for (const Domain& d : domains) {
            ColorLutTransform lut;
            ASSERT_TRUE(lut.makeIdentity3D(4));
            lut.setKernelKind(kind);
            lut.domainMin[d.channel] = d.lo;
            lut.domainMax[d.channel] = d.hi;
            EXPECT_FALSE(lut.apply(*src, *dst)) << kind << " " << d.channel;
        }
    }
    EXPECT_TRUE(untouched());

    ColorLutTransform good;
    ASSERT_TRUE(good.makeIdentity3D(4));
    good.domainMin[1] = 0.00001f;
    EXPECT_TRUE(good.apply(*src, *dst));
}

TEST(ColorLutTransform, ProcessedIdentityImageBakesANewCube)
{
    // Bake an inverting 3-D table into a new 9^3 cube through its identity image.
    ColorLutTransform invert;
    ASSERT_TRUE(invert.makeIdentity3D(2));
    for (int i = 0; i < 24; ++i)
        invert.lutTable[i] = 1.0f - invert.lutTable[i];
    invert.setKernelKind(2);

    ColorLutTransform baked;
    auto image = ColorLutTransform::identityImage(baked, 3, 9, 4);
    ASSERT_TRUE(image);
    ASSERT_TRUE(invert.apply(*image, *image));
    ASSERT_TRUE(baked.readFromImage(*image));
    CubeLUT cube;
    ASSERT_TRUE(baked.exportToCube(cube));
    ASSERT_EQ(cube.getSize(), 9u);
    // Entry (r, g, b) = (8, 2, 5) holds the inverse of its identity value (the row kernel
    // stops 1e-5 short of the table's top).
    const float* e = &cube.table[3 * (8 + 9 * (2 + 9 * 5))];
    EXPECT_NEAR(e[0], 0.0f, 2e-5f);
    EXPECT_NEAR(e[1], 1.0f - 2.0f / 8.0f, 2e-5f);
    EXPECT_NEAR(e[2], 1.0f - 5.0f / 8.0f, 2e-5f);
}
