#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

#include "kslib/KSImage.h"
#include "kslib/KSImageBuffer.h"

namespace {

PixelOrganization rgb(bool opacity = false)
{
    return PixelOrganization(ColorModelRGB, 3, opacity);
}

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

    const struct
    {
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
        KSImageBuffer whole(*parent, parent->bounds);
        Image<unsigned char> sub(*parent, IntRect(12, 21, 14, 23));
        EXPECT_FALSE(whole.ownsData);
        EXPECT_EQ(whole.data, parent->data);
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

// Buffers are never copied implicitly: `auto c = *buffer;` once gave a view that
// dangled as soon as the owner went.
static_assert(!std::is_copy_constructible<KSImageBuffer>::value, "image copies must be asked for by name");
static_assert(!std::is_copy_constructible<Image<unsigned short>>::value, "image copies must be asked for by name");
static_assert(!std::is_copy_constructible<SingleChannelImage<float>>::value, "image copies must be asked for by name");

TEST(KSImageBuffer, NamedViewsAndClonesOutliveTheirSource)
{
    auto owner = std::make_shared<Image<unsigned char>>(rgb(), IntRect(10, 20, 16, 24));
    owner->Fill(7, owner->bounds);
    owner->PixelPtr(13, 22)[1] = 99;
    const std::weak_ptr<KSImageBuffer> watch = owner;

    std::shared_ptr<KSImageBuffer> view = KSImageBuffer::viewOf(owner, IntRect(12, 21, 15, 24));
    std::shared_ptr<KSImageBuffer> whole = KSImageBuffer::viewOf(owner);
    const std::shared_ptr<KSImageBuffer> clone = owner->clone();
    EXPECT_FALSE(view->ownsData);
    EXPECT_EQ(view->bounds, IntRect(12, 21, 15, 24));
    EXPECT_EQ(whole->bounds, owner->bounds);
    EXPECT_TRUE(clone->ownsData);
    EXPECT_NE(clone->data, owner->data);
    EXPECT_EQ(clone->bounds, owner->bounds);
    EXPECT_EQ(clone->maxValue, owner->maxValue);
    EXPECT_THROW(KSImageBuffer::viewOf(owner, IntRect(0, 0, 12, 22)), std::out_of_range);

    // The views share the owner's pixels and keep them alive once the owner's
    // holder lets go; the clone has pixels of its own.
    owner.reset();
    EXPECT_FALSE(watch.expired());
    EXPECT_EQ(view->PixelAddress(13, 22)[1], 99);
    view->PixelAddress(12, 21)[0] = 55;
    EXPECT_EQ(whole->PixelAddress(12, 21)[0], 55);
    EXPECT_EQ(clone->PixelAddress(12, 21)[0], 7);
    EXPECT_EQ(clone->PixelAddress(13, 22)[1], 99);
    view.reset();
    EXPECT_FALSE(watch.expired());
    whole.reset();
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(clone->PixelAddress(15, 23)[2], 7);

    // A buffer returned by value hands its pixels over instead of viewing a dead local.
    auto make = [] {
        Image<unsigned short> local(rgb(), IntRect(0, 0, 3, 3));
        local.Fill(321, local.bounds);
        return Image<unsigned short>(std::move(local));
    };
    const Image<unsigned short> moved = make();
    EXPECT_TRUE(moved.ownsData);
    EXPECT_EQ(moved.PixelPtr(2, 2)[2], 321);
}

TEST(KSImageBuffer, CopyFromConvertsLayoutsAndClips)
{
    PixelOrganization last(ColorModelRGB, 3, true);
    PixelOrganization first(last);
    first.opacityLast = 0;
    Image<unsigned char> src(last, IntRect(0, 0, 3, 2));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            unsigned char* p = src.PixelPtr(x, y);
            p[0] = 10, p[1] = 20, p[2] = 30, p[3] = 40;
        }

    // Alpha last into alpha first: colours and alpha land in their places.
    Image<unsigned char> moved(first, IntRect(1, 1, 5, 5));
    moved.Fill(0, moved.bounds);
    moved.CopyFrom(src, IntRect(-10, -10, 10, 10));
    const unsigned char* m = moved.PixelPtr(2, 1);
    EXPECT_EQ((std::vector<int>{m[0], m[1], m[2], m[3]}), (std::vector<int>{40, 10, 20, 30}));
    EXPECT_EQ(moved.PixelPtr(3, 1)[0], 0);
    EXPECT_EQ(moved.PixelPtr(1, 2)[0], 0);

    // RGB into RGBA leaves the receiver's alpha; RGBA into RGB stops at the pixel's end.
    Image<unsigned char> rgb(PixelOrganization(ColorModelRGB, 3, false), IntRect(0, 0, 3, 2));
    rgb.Fill(7, rgb.bounds);
    Image<unsigned char> rgba(last, IntRect(0, 0, 3, 2));
    rgba.Fill(99, rgba.bounds);
    rgba.CopyFrom(rgb, rgba.bounds);
    EXPECT_EQ(rgba.PixelPtr(2, 1)[2], 7);
    EXPECT_EQ(rgba.PixelPtr(2, 1)[3], 99);
    std::vector<unsigned char> tight(3 * 3 * 1 + 1, 0);
    Image<unsigned char> wrapped(tight.data(), IntRect(0, 0, 3, 1), 9, PixelOrganization(ColorModelRGB, 3, false));
    wrapped.CopyFrom(src, src.bounds);
    EXPECT_EQ(tight[8], 30);
    EXPECT_EQ(tight[9], 0);

    // A gray single-channel image into a mask is a plain copy; nothing when out of reach.
    SingleChannelImage<unsigned char> mask(IntRect(0, 0, 2, 2));
    mask.Fill(5, mask.bounds);
    Image<unsigned char> gray(PixelOrganization(ColorModelGray, 1, false), IntRect(0, 0, 2, 2));
    gray.Fill(1, gray.bounds);
    EXPECT_TRUE(gray.KSImageBuffer::CopyFrom(IntRect(0, 0, 1, 2), mask));
    EXPECT_EQ(*gray.PixelPtr(0, 1), 5);
    EXPECT_EQ(*gray.PixelPtr(1, 1), 1);
    EXPECT_TRUE(gray.KSImageBuffer::CopyFrom(IntRect(50, 50, 60, 60), mask));
    // Different sample sizes are refused.
    SingleChannelImage<unsigned short> wide(IntRect(0, 0, 2, 2));
    wide.Fill(3, wide.bounds);
    EXPECT_FALSE(gray.KSImageBuffer::CopyFrom(gray.bounds, wide));
    EXPECT_EQ(*gray.PixelPtr(1, 1), 1);
}

TEST(KSImageBuffer, PlanarCopiesEveryPlane)
{
    PixelOrganization planar(ColorModelPlanar, 3, false);
    Image<float> a(planar, IntRect(0, 0, 3, 2));
    Image<float> b(planar, IntRect(0, 0, 3, 2));
    for (int k = 0; k < 3; ++k) {
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) {
                *reinterpret_cast<float*>(a.SampleAddress(x, y, k)) = float(k + 1);
                *reinterpret_cast<float*>(b.SampleAddress(x, y, k)) = 0.f;
            }
    }
    b.CopyFrom(a, IntRect(1, 0, 3, 2));
    EXPECT_EQ(*reinterpret_cast<float*>(b.SampleAddress(2, 1, 2)), 3.f);
    EXPECT_EQ(*reinterpret_cast<float*>(b.SampleAddress(0, 1, 2)), 0.f);
}

TEST(KSImageBuffer, Standardisation)
{
    EXPECT_EQ(KSImageBuffer::toStandarizedImage(nullptr), nullptr);

    auto rgb16
        = std::make_shared<KSImageBuffer>(PixelOrganization(ColorModelRGB, 3, false), IntRect(0, 0, 2, 2), 2, false);
    rgb16->maxValue = 65535;
    EXPECT_EQ(KSImageBuffer::toStandarizedImage(rgb16), rgb16);
    auto odd
        = std::make_shared<KSImageBuffer>(PixelOrganization(ColorModelRGB, 3, false), IntRect(0, 0, 2, 2), 3, false);
    EXPECT_EQ(KSImageBuffer::toStandarizedImage(odd), odd);

    // 8-bit grey with alpha becomes 16-bit RGBA.
    auto grey
        = std::make_shared<Image<unsigned char>>(PixelOrganization(ColorModelGray, 1, true), IntRect(3, 3, 6, 4), true);
    const unsigned char g[] = {255, 1, 128, 255, 1, 0};
    for (int i = 0; i < 3; ++i) {
        grey->PixelPtr(3 + i, 3)[0] = g[2 * i];
        grey->PixelPtr(3 + i, 3)[1] = g[2 * i + 1];
    }
    auto out = KSImageBuffer::toStandarizedImage(grey);
    ASSERT_NE(out, grey);
    EXPECT_EQ(out->sampleBytes, 2);
    EXPECT_EQ(out->maxValue, 32768);
    EXPECT_EQ(out->organization.channelCount, 4);
    EXPECT_EQ(out->organization.colorModel, ColorModelRGB);
    EXPECT_TRUE(out->isEmbeddedPreview);
    Image<unsigned short> o(*out);
    const int want[3][4] = {{32768, 32768, 32768, 128}, {16448, 16448, 16448, 32768}, {128, 128, 128, 0}};
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(o.PixelPtr(3 + i, 3)[k], want[i][k]) << i << "," << k;

    auto f = std::make_shared<Image<float>>(PixelOrganization(ColorModelRGB, 3, false), IntRect(0, 0, 1, 1));
    f->Data()[0] = -0.2f;
    f->Data()[1] = 0.5f;
    f->Data()[2] = 1.7f;
    auto fs = KSImageBuffer::toStandarizedImage(f);
    Image<unsigned short> fo(*fs);
    EXPECT_EQ((std::vector<int>{fo.Data()[0], fo.Data()[1], fo.Data()[2]}), (std::vector<int>{0, 16384, 32768}));

    // 16-bit grey on the output scale is rescaled.
    auto g16
        = std::make_shared<Image<unsigned short>>(PixelOrganization(ColorModelGray, 1, false), IntRect(0, 0, 1, 1));
    g16->maxValue = 65535;
    g16->Data()[0] = 65535;
    auto gs = KSImageBuffer::toStandarizedImage(g16);
    Image<unsigned short> go(*gs);
    EXPECT_EQ(go.Data()[2], 32768);
}
