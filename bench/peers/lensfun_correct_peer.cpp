// The peer side of LensCorrectBench: the same 6000 x 4000 16-bit RGB image corrected by
// lensfun for the same lens and shooting values, per row: ApplySubpixelGeometryDistortion,
// the same bilinear sample (outside positions give 32768) and ApplyColorModification, rows
// split over 8 threads, median of 3. Built by LensCorrectBench.sh, never linked into the
// program: g++ -O2 lensfun_correct_peer.cpp $(pkg-config --cflags --libs lensfun) -pthread
// Usage: lensfun_correct_peer maker model crop focal aperture distance [novignetting]
// With "novignetting" only the geometry (distortion and TCA) is applied.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include <lensfun.h>

namespace {

template <typename Work> double medianSeconds(Work work)
{
    std::vector<double> runs;
    for (int i = 0; i < 3; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        runs.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(runs.begin(), runs.end());
    return runs[1];
}

unsigned short sample(const std::vector<unsigned short>& src, int width, int height, float sx, float sy, int c)
{
    if (!(sx >= 0 && sx < float(width - 1) && sy >= 0 && sy < float(height - 1)))
        return 32768;
    const float fx0 = std::floor(sx), fy0 = std::floor(sy);
    const float fx = sx - fx0, fy = sy - fy0;
    const unsigned short* p = src.data() + (size_t(fy0) * size_t(width) + size_t(fx0)) * 3 + size_t(c);
    const size_t row = size_t(width) * 3;
    const float v = (float(p[row + 3]) * fx + float(p[row]) * (1 - fx)) * fy
        + (float(p[3]) * fx + float(p[0]) * (1 - fx)) * (1 - fy);
    return (unsigned short)std::min(std::floor(v + 0.5f), 65535.0f);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 7) {
        std::fprintf(stderr, "usage: lensfun_correct_peer maker model crop focal aperture distance\n");
        return 1;
    }
    lfDatabase db;
    if (db.Load() != LF_NO_ERROR) {
        std::fprintf(stderr, "lensfun found no data\n");
        return 1;
    }
    const float crop = float(std::atof(argv[3]));
    const lfLens* lens = nullptr;
    for (const lfLens* const* l = db.GetLenses(); l && *l; ++l)
        if ((*l)->Maker && (*l)->Model && std::strcmp((*l)->Maker, argv[1]) == 0
            && std::strcmp((*l)->Model, argv[2]) == 0 && std::fabs((*l)->CropFactor - crop) < 1e-4f)
            lens = *l;
    if (!lens) {
        std::fprintf(stderr, "lensfun does not know %s %s\n", argv[1], argv[2]);
        return 1;
    }
    const float focal = float(std::atof(argv[4])), aperture = float(std::atof(argv[5])),
                distance = float(std::atof(argv[6]));

    const int width = 6000, height = 4000, threads = 8;
    std::vector<unsigned short> source(size_t(width) * height * 3), destination(source.size());
    for (int y = 0; y < height; ++y)
        for (int i = 0; i < width * 3; ++i)
            source[size_t(y) * width * 3 + size_t(i)] = (unsigned short)((i * 37 + y * 101) % 30000);

    const bool vignetting = !(argc > 7 && std::strcmp(argv[7], "novignetting") == 0);
    lfModifier mod(lens, crop, width, height);
    mod.Initialize(lens, LF_PF_U16, focal, aperture, distance, 1.0f, lens->Type,
                   LF_MODIFY_DISTORTION | LF_MODIFY_TCA | (vignetting ? LF_MODIFY_VIGNETTING : 0), false);

    const double seconds = medianSeconds([&] {
        std::vector<std::thread> pool;
        for (int t = 0; t < threads; ++t)
            pool.emplace_back([&, t] {
                std::vector<float> coords(size_t(width) * 6);
                for (int y = height * t / threads; y < height * (t + 1) / threads; ++y) {
                    mod.ApplySubpixelGeometryDistortion(0, float(y), width, 1, coords.data());
                    unsigned short* out = destination.data() + size_t(y) * width * 3;
                    for (int x = 0; x < width; ++x)
                        for (int c = 0; c < 3; ++c)
                            out[3 * x + c] = sample(source, width, height, coords[size_t(6 * x + 2 * c)],
                                                    coords[size_t(6 * x + 2 * c + 1)], c);
                    if (vignetting)
                        mod.ApplyColorModification(out, 0, float(y), width, 1, LF_CR_3(RED, GREEN, BLUE),
                                                   width * 3 * int(sizeof(unsigned short)));
                }
            });
        for (std::thread& t : pool)
            t.join();
    });
    std::printf("correct_ms %.1f\n", seconds * 1000);
    return 0;
}
