// The spot heal and the spot-source search, timed in memory (bench/spot_heal.sh):
//   HealWithShepardsMethod on a 6000 x 4000 3-channel float picture, a disc mask of radius r
//   (full weight) at the centre (3000, 2000), the source patch around (1000, 1000), one
//   thread; prints "r <radius> <ms>", median of 3.
//   RunSpotFixSearch on a 2 MP picture with 8 tasks; prints "search <ms>", median of 3.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "FrameworkLib/render/SpotFixSearch.h"
#include "GenFilter/filters/SpotFixBlend.h"
#include "kslib/KSImage.h"

namespace {

template <typename F> double medianMs(F f)
{
    std::vector<double> ms;
    for (int run = 0; run < 3; ++run) {
        const auto start = std::chrono::steady_clock::now();
        f();
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(ms.begin(), ms.end());
    return ms[1];
}

} // namespace

int main()
{
    const IntRect bounds(0, 0, 6000, 4000);
    Image<float> picture(PixelOrganization(ColorModelRGB, 3, false, kColorSpaceProPhoto), bounds);
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    for (int y = 0; y < 4000; ++y) {
        float* row = picture.PixelPtr(0, y);
        for (int i = 0; i < 6000 * 3; ++i)
            row[i] = 0.5f + 0.3f * std::sin(0.01f * float(i / 3) + 0.013f * float(y)) + 0.05f * u(rng);
    }
    for (int r : {50, 100, 200}) {
        const int side = 2 * r + 12;
        const IntRect spot(3000 - side / 2, 2000 - side / 2, 3000 - side / 2 + side, 2000 - side / 2 + side);
        SingleChannelImage<uint16_t> mask(spot);
        for (int y = spot.top; y < spot.bottom; ++y)
            for (int x = spot.left; x < spot.right; ++x) {
                const double dx = x - 3000 + 0.5, dy = y - 2000 + 0.5;
                *mask.SamplePtr(x, y) = dx * dx + dy * dy <= double(r) * r ? 32768 : 0;
            }
        const Vector2<float> source(float(1000 - side / 2), float(1000 - side / 2));
        const double ms = medianMs([&] { HealWithShepardsMethod(picture, source, mask, picture, nullptr); });
        std::printf("r %d %.1f\n", r, ms);
    }

    const IntRect small(0, 0, 1732, 1155);
    auto photo
        = std::make_shared<KSImageBuffer>(PixelOrganization(ColorModelRGB, 3, false, kColorSpaceSRGB), small, 1, false);
    for (int y = 0; y < small.bottom; ++y)
        for (int i = 0; i < small.right * 3; ++i)
            photo->PixelAddress(0, y)[i] = uint8_t(128 + 100 * std::sin(0.05 * (i / 3) + 0.03 * y) + (rng() % 16));
    SpotStroke stroke;
    stroke.points = {QPointF(0.4, 0.55)};
    stroke.size = 0.02f;
    stroke.feather = 50;
    stroke.opacity = 100;
    const double ms = medianMs([&] {
        SpotFixInfo spot;
        RunSpotFixSearch(photo, small, 8, spot, stroke, nullptr);
    });
    std::printf("search %.1f\n", ms);
    return 0;
}
