#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "kslib/KSImage.h"
#include "kslib/KSImageBuffer.h"

namespace {

PixelOrganization rgb(bool opacity = false) { return PixelOrganization(ColorModelRGB, 3, opacity); }

// Restores the allocation ceiling when a test lowered it.
struct LimitGuard
{
    size_t saved = KSImageBuffer::AllocationLimit();
    ~LimitGuard() { KSImageBuffer::SetAllocationLimit(saved); }
};

} // namespace

TEST(KSImageBuffer, LayoutOfInterleavedAndPlanarBuffers)
{
    KSImageBuffer b(rgb(), IntRect(0, 0, 5, 2), 1, false);
    EXPECT_EQ(b.rowBytes, 16);
    EXPECT_EQ(b.pixelBytes, 3);
    EXPECT_EQ(b.planeBytes, 1);
    EXPECT_EQ(b.rowStride, 16);
    EXPECT_EQ(b.diagonalStride, 19);
    EXPECT_TRUE(b.ownsData);
    EXPECT_FALSE(b.isEmbeddedPreview);

    KSImageBuffer p(PixelOrganization(ColorModelPlanar, 3, false), IntRect(0, 0, 10, 4), 4, true);
    EXPECT_EQ(p.rowBytes, 40);
    EXPECT_EQ(p.pixelBytes, 4);
    EXPECT_EQ(p.planeBytes, 160);
    EXPECT_EQ(p.pixelStride, 1);
    EXPECT_EQ(p.planeStride, 40);
    EXPECT_EQ(KSImageBuffer::RequiredBytes(p.organization, p.bounds, 4), 480u);
    EXPECT_TRUE(p.isEmbeddedPreview);

    const struct {
        int bytes;
        int max;
    } cases[] = {{1, 255}, {2, 32768}, {4, 1}, {3, 16777215}, {8, 0}};
    std::vector<unsigned char> pixels(64);
    for (const auto& c : cases) {
        KSImageBuffer a(PixelOrganization(), IntRect(0, 0, 2, 2), c.bytes, false);
        KSImageBuffer w(pixels.data(), IntRect(0, 0, 2, 2), 0, c.bytes, PixelOrganization());
        EXPECT_EQ(a.maxValue, c.max) << c.bytes;
        EXPECT_EQ(w.maxValue, c.max) << c.bytes;
    }
}

TEST(KSImageBuffer, WrappingKeepsLargerRowBytesAndRaisesSmallerOnes)
{
    std::vector<unsigned char> pixels(200);
    KSImageBuffer small(pixels.data(), IntRect(0, 0, 5, 2), 4, 1, rgb());
    EXPECT_EQ(small.rowBytes, 15);
    EXPECT_FALSE(small.ownsData);
    KSImageBuffer large(pixels.data(), IntRect(0, 0, 5, 2), 40, 1, rgb());
    EXPECT_EQ(large.rowBytes, 40);
}

TEST(KSImageBuffer, OrganisationCopiesRecountChannels)
{
    PixelOrganization o(ColorModelRGB, 3, true);
    o.channelCount = 7; // inconsistent on purpose
    o.iccProfile = std::make_shared<std::vector<unsigned char>>(3, 1);
    PixelOrganization c(o);
    EXPECT_EQ(c.channelCount, 4);
    EXPECT_EQ(c.iccProfile.get(), o.iccProfile.get());
    PixelOrganization noAlpha(o, false);
    EXPECT_EQ(noAlpha.channelCount, 3);
    PixelOrganization gray(o, 1, ColorModelGray);
    EXPECT_EQ(gray.channelCount, 2);
    EXPECT_EQ(gray.colorModel, ColorModelGray);
    EXPECT_TRUE(gray.hasOpacity);
}

TEST(KSImageBuffer, SizesAreCheckedBeforeAllocating)
{
    LimitGuard guard;
    // 16-bit RGBA 16384 x 16384 is 2 GiB: past any 32-bit byte count.
    const PixelOrganization rgba = rgb(true);
    EXPECT_EQ(KSImageBuffer::RequiredBytes(rgba, IntRect(0, 0, 16384, 16384), 2), size_t(1) << 31);
    KSImageBuffer::SetAllocationLimit(size_t(1) << 30);
    EXPECT_THROW(KSImageBuffer(rgba, IntRect(0, 0, 16384, 16384), 2, false), std::bad_alloc);
    // Products that overflow even 64 bits.
    PixelOrganization many(ColorModelRGB, 1 << 30, false);
    EXPECT_THROW(KSImageBuffer(many, IntRect(0, 0, 1 << 30, 1 << 30), 8, false), std::bad_alloc);

    KSImageBuffer empty(rgba, IntRect(4, 4, 4, 9), 2, false);
    EXPECT_EQ(empty.data, nullptr);
}

TEST(KSImageBuffer, ViewsShareThePixelsAndOwnNothing)
{
    auto parent = std::make_unique<Image<unsigned char>>(rgb(), IntRect(10, 20, 16, 24));
    parent->Fill(7, parent->bounds);
    {
        KSImageBuffer copy(*parent);
        Image<unsigned char> sub(*parent, IntRect(12, 21, 14, 23));
        EXPECT_FALSE(copy.ownsData);
        EXPECT_EQ(sub.data, parent->data + parent->rowBytes + 2 * 3);
        *sub.PixelPtr(12, 21) = 99;
    }
    EXPECT_EQ(parent->PixelPtr(12, 21)[0], 99);
    EXPECT_EQ(parent->PixelPtr(15, 23)[2], 7);
    EXPECT_THROW(Image<unsigned char>(*parent, IntRect(0, 0, 12, 22)), std::out_of_range);

    // A typed view of a planar buffer addresses every plane.
    KSImageBuffer planar(PixelOrganization(ColorModelPlanar, 3, false), IntRect(0, 0, 4, 3), 4, false);
    Image<float> view(planar);
    Image<float> subview(view, IntRect(1, 1, 3, 3));
    EXPECT_EQ(subview.planeStride, view.planeStride);
    EXPECT_EQ(reinterpret_cast<float*>(subview.SampleAddress(1, 1, 2)),
              reinterpret_cast<float*>(planar.SampleAddress(1, 1, 2)));
}
