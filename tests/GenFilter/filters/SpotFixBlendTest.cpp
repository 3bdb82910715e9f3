#include "GenFilter/filters/SpotFixBlend.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <random>

#include <gtest/gtest.h>

#include "kslib/KSTypeDefinitions.h"

namespace {

using Mask = SingleChannelImage<uint16_t>;

std::unique_ptr<Mask> maskOf(const IntRect& r, uint16_t value = 0)
{
    auto m = std::make_unique<Mask>(r);
    m->Fill(value, r);
    return m;
}

PixelOrganization organizationFor(int channels)
{
    const bool alpha = channels == 2 || channels == 4;
    const int colours = channels - (alpha ? 1 : 0);
    return PixelOrganization(colours == 1 ? ColorModelGray : ColorModelRGB, colours, alpha, kColorSpaceProPhoto);
}

std::unique_ptr<Image<float>> randomImage(const IntRect& r, int channels, unsigned seed)
{
    auto img = std::make_unique<Image<float>>(organizationFor(channels), r);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    for (int y = r.top; y < r.bottom; ++y)
        for (int i = 0; i < r.Width() * channels; ++i)
            img->PixelPtr(r.left, y)[i] = u(rng);
    return img;
}

std::unique_ptr<Image<float>> copyOf(const Image<float>& o)
{
    auto img = std::make_unique<Image<float>>(o.organization, o.bounds);
    img->CopyFrom(o, o.bounds);
    return img;
}

bool samePixels(const Image<float>& a, const Image<float>& b)
{
    for (int y = a.bounds.top; y < a.bounds.bottom; ++y) {
        if (std::memcmp(a.PixelPtr(a.bounds.left, y), b.PixelPtr(a.bounds.left, y),
                        size_t(a.bounds.Width()) * size_t(a.pixelBytes))
            != 0)
            return false;
    }
    return true;
}

// A block of full weight inset by 5 pixels, as a round spot's mask would hold it.
std::unique_ptr<Mask> insetBlock(const IntRect& r, int inset = 5)
{
    auto m = maskOf(r);
    m->Fill(32768, IntRect(r.left + inset, r.top + inset, r.right - inset, r.bottom - inset));
    return m;
}

void healInStrips(const Image<float>& source, Vector2<float> position, const Mask& mask, Image<float>& target,
                  unsigned strips)
{
    const IntRect rect = mask.bounds.Intersection(target.bounds);
    BoundaryList joined;
    std::vector<std::shared_ptr<KSImageBuffer>> views;
    for (const IntRect& strip : rect.DivideIntoHorizontalStrips(strips)) {
        views.push_back(KSImageBuffer::borrowedView(target, strip));
        Image<float> view(*views.back());
        BoundaryList part;
        FindBoundaryAndDifferences(source, position, mask, view, part);
        joined.insert(joined.end(), part.begin(), part.end());
    }
    for (const auto& v : views) {
        Image<float> view(*v);
        ApplyMembrane(source, position, mask, joined, view, nullptr);
    }
}

} // namespace

TEST(SpotFixBlend, OutsideBoundary)
{
    struct Case
    {
        const char* what;
        std::unique_ptr<Mask> mask;
        IntRect rect;
        size_t count;
        IntRect firstAndLast; // (x, y) of the first record and of the last
    };
    auto diagonal = maskOf(IntRect(0, 0, 5, 5));
    *diagonal->SamplePtr(2, 2) = 1;
    auto leftOnly = maskOf(IntRect(0, 0, 6, 4));
    leftOnly->Fill(32768, IntRect(0, 0, 2, 4));
    Case cases[] = {
        {"block inset 5: the ring, corners included", insetBlock(IntRect(10, 20, 30, 40)), IntRect(10, 20, 30, 40), 44,
         IntRect(14, 24, 25, 35)},
        {"one pixel: its 8-ring, diagonals included", std::move(diagonal), IntRect(0, 0, 5, 5), 8, IntRect(1, 1, 3, 3)},
        {"first column looks no further left", std::move(leftOnly), IntRect(2, 0, 6, 4), 0, IntRect()},
        {"one pixel wide", maskOf(IntRect(0, 0, 1, 9), 1), IntRect(0, 0, 1, 9), 0, IntRect()},
        {"one pixel high", maskOf(IntRect(0, 0, 9, 1), 1), IntRect(0, 0, 9, 1), 0, IntRect()},
    };
    for (const Case& c : cases) {
        BoundaryList list;
        list.resize(3); // emptied first
        FindOutsideBoundary(*c.mask, c.rect, list);
        ASSERT_EQ(list.size(), c.count) << c.what;
        for (size_t i = 0; i < list.size(); ++i) {
            EXPECT_EQ(*c.mask->SamplePtr(list[i].x, list[i].y), 0) << c.what;
            if (i > 0) {
                EXPECT_TRUE(list[i - 1].y < list[i].y || (list[i - 1].y == list[i].y && list[i - 1].x < list[i].x));
            }
        }
        if (c.count) {
            EXPECT_EQ(list.front().x, c.firstAndLast.left) << c.what;
            EXPECT_EQ(list.front().y, c.firstAndLast.top) << c.what;
            EXPECT_EQ(list.back().x, c.firstAndLast.right) << c.what;
            EXPECT_EQ(list.back().y, c.firstAndLast.bottom) << c.what;
        }
    }
}

TEST(SpotFixBlend, StripListsJoinToTheWholeList)
{
    const IntRect r(0, 0, 50, 50);
    auto mask = maskOf(r);
    std::mt19937 rng(5);
    for (int y = 1; y < 49; ++y)
        for (int x = 1; x < 49; ++x)
            *mask->SamplePtr(x, y) = rng() % 2 ? 32768 : 0;
    BoundaryList whole, joined, part;
    FindOutsideBoundary(*mask, r, whole);
    for (const IntRect& strip : r.DivideIntoHorizontalStrips(11)) {
        FindOutsideBoundary(*mask, strip, part);
        joined.insert(joined.end(), part.begin(), part.end());
    }
    ASSERT_GT(whole.size(), 100u);
    EXPECT_EQ(joined, whole);
}

TEST(SpotFixBlend, HealInStripsEqualsTheSinglePass)
{
    const IntRect bounds(0, 0, 400, 400);
    const IntRect spot(100, 100, 200, 250);
    const Vector2<float> position(260.3f, 120.7f);
    auto mask = insetBlock(spot);
    for (int channels = 1; channels <= 4; ++channels) {
        const auto source = randomImage(bounds, channels, unsigned(channels));
        const auto single = copyOf(*source);
        HealWithShepardsMethod(*source, position, *mask, *single, nullptr);
        EXPECT_FALSE(samePixels(*single, *source)) << channels;
        for (unsigned strips : {1u, 3u, 7u, 16u}) {
            const auto striped = copyOf(*source);
            healInStrips(*source, position, *mask, *striped, strips);
            EXPECT_TRUE(samePixels(*single, *striped)) << channels << " channels, " << strips << " strips";
        }
    }
}

TEST(SpotFixBlend, MembraneAgreesWithAPlainEvaluation)
{
    // Three channels against a double-precision evaluation that recomputes the bilinear
    // position for every pixel; a soft mask weighs the heal.
    const IntRect bounds(0, 0, 120, 120);
    const IntRect spot(20, 30, 60, 64);
    const Vector2<float> position(70.25f, 40.5f);
    auto mask = maskOf(spot);
    for (int y = spot.top + 3; y < spot.bottom - 3; ++y)
        for (int x = spot.left + 3; x < spot.right - 3; ++x)
            *mask->SamplePtr(x, y) = uint16_t(8000 + 300 * ((x + y) % 80));
    const auto source = randomImage(bounds, 3, 11);
    const auto healed = copyOf(*source);
    HealWithShepardsMethod(*source, position, *mask, *healed, nullptr);

    BoundaryList ring;
    FindBoundaryAndDifferences(*source, position, *mask, *source, ring);
    const double ox = position.x - spot.left, oy = position.y - spot.top;
    auto sample = [&](double x, double y, int c) {
        const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
        const double fx = x - x0, fy = y - y0;
        auto s = [&](int xx, int yy) { return double(source->PixelPtr(xx, yy)[c]); };
        return (s(x0 + 1, y0 + 1) * fx + s(x0, y0 + 1) * (1 - fx)) * fy
            + (s(x0 + 1, y0) * fx + s(x0, y0) * (1 - fx)) * (1 - fy);
    };
    double worst = 0.0;
    for (int y = spot.top; y < spot.bottom; ++y)
        for (int x = spot.left; x < spot.right; ++x) {
            const double m = *mask->SamplePtr(x, y) / 32768.0;
            for (int c = 0; c < 3; ++c) {
                double w = 0.0, n = 0.0;
                for (const BoundaryData& b : ring) {
                    const double d = std::sqrt(double((x - b.x) * (x - b.x) + (y - b.y) * (y - b.y)));
                    const double wk = 1.0 / std::pow(d + 0.1, 3.0);
                    w += wk;
                    n += wk * (double(source->PixelPtr(b.x, b.y)[c]) - sample(b.x + ox, b.y + oy, c));
                }
                const double t = source->PixelPtr(x, y)[c];
                const double want = m == 0.0 ? t : (sample(x + ox, y + oy, c) + n / w - t) * m + t;
                worst = std::max(worst, std::fabs(want - double(healed->PixelPtr(x, y)[c])));
            }
        }
    EXPECT_LT(worst, 0.001);
}

TEST(SpotFixBlend, WhatIsLeftAlone)
{
    const IntRect bounds(0, 0, 60, 60);
    const IntRect spot(10, 10, 30, 30);
    auto mask = insetBlock(spot);

    // A pixel outside the spot keeps its value, even above 1; inside nothing is clamped.
    auto source = randomImage(bounds, 3, 3);
    source->PixelPtr(12, 12)[0] = 1.3f;
    source->PixelPtr(40, 40)[1] = 7.0f; // the source sample of the spot's centre
    const auto healed = copyOf(*source);
    HealWithShepardsMethod(*source, Vector2<float>(30.0f, 30.0f), *mask, *healed, nullptr);
    EXPECT_EQ(healed->PixelPtr(12, 12)[0], 1.3f);
    EXPECT_GT(healed->PixelPtr(20, 20)[1], 1.0f);

    // A source position that rounds to the spot's own corner heals nothing.
    const auto own = copyOf(*source);
    HealWithShepardsMethod(*source, Vector2<float>(10.4f, 9.6f), *mask, *own, nullptr);
    EXPECT_TRUE(samePixels(*own, *source));

    // Five channels: no membrane form.
    auto five = std::make_unique<Image<float>>(PixelOrganization(ColorModelRGB, 5, false), bounds);
    std::memset(five->data, 0, size_t(five->rowBytes) * 60);
    BoundaryData b;
    b.x = 10;
    b.y = 10;
    b.difference[0] = 0.5f;
    ApplyMembrane(*five, Vector2<float>(35.0f, 35.0f), *mask, BoundaryList{b}, *five, nullptr);
    EXPECT_EQ(five->PixelPtr(20, 20)[0], 0.0f);
}
