// Whole-image colour conversion at 24 MP: 16-bit (0..32768) sRGB to float ProPhoto and float
// ProPhoto to 8-bit sRGB, through the table-driven fast path and through lcms2 (the same
// transform with its fast-path flag cleared). Median of three runs each, one thread.
// With an output folder it also writes the two profiles and the raw input pixels that
// color_transform_vs_vips.sh hands to the peer tool.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "FrameworkLib/color/ColorManager.h"
#include "kslib/KSImageBuffer.h"
#include "kslib/KSPixelOrg.h"

namespace {

constexpr int kWidth = 6000, kHeight = 4000;

double medianMs(const std::function<void()>& job)
{
    std::vector<double> times;
    for (int i = 0; i < 3; ++i) {
        const auto start = std::chrono::steady_clock::now();
        job();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[1];
}

void writeBytes(const std::string& path, const void* data, size_t size)
{
    std::ofstream out(path, std::ios::binary);
    out.write(static_cast<const char*>(data), std::streamsize(size));
}

} // namespace

int main(int argc, char** argv)
{
    const std::string folder = argc > 1 ? argv[1] : std::string();
    ColorManager& cm = ColorManager::instance();
    const IntRect bounds(0, 0, kWidth, kHeight);
    KSImageBuffer sRGB16(PixelOrganization(ColorModelRGB, 3, false, kColorSpaceSRGB), bounds, 2, false);
    KSImageBuffer proPhotoFloat(PixelOrganization(ColorModelRGB, 3, false, kColorSpaceProPhoto), bounds, 4, false);
    KSImageBuffer sRGB8(PixelOrganization(ColorModelRGB, 3, false, kColorSpaceSRGB), bounds, 1, false);
    sRGB16.maxValue = 0x8000;
    std::mt19937 random(5);
    std::uniform_int_distribution<int> value(0, 0x8000);
    for (int y = 0; y < kHeight; ++y) {
        auto* row = reinterpret_cast<uint16_t*>(sRGB16.PixelAddress(0, y));
        for (int i = 0; i < 3 * kWidth; ++i)
            row[i] = uint16_t(value(random));
    }
    auto in = cm.getTransform(cm.builtInProfile(kColorSpaceSRGB), 2, 0x8000, false,
                              cm.builtInProfile(kColorSpaceProPhoto), 4, 1, false, ColorModelRGB, false);
    auto out = cm.getTransform(cm.builtInProfile(kColorSpaceProPhoto), 4, 1, false, cm.builtInProfile(kColorSpaceSRGB),
                               1, 255, false, ColorModelRGB, false);
    if (!in || !out || !in->fastPath || !out->fastPath) {
        std::fprintf(stderr, "no fast-path transform\n");
        return 1;
    }
    const double mp = kWidth * double(kHeight) / 1e6;
    auto run = [&](const char* what, ColorManager::ColorTransformWrapper& t, bool fast, const KSImageBuffer& s,
                   KSImageBuffer& d) {
        t.fastPath = fast;
        const double ms = medianMs([&] { ColorManager::transformImage(t, s, d); });
        t.fastPath = true;
        std::printf("%-44s %9.1f ms %7.2f ms/MP\n", what, ms, ms / mp);
    };
    run("16-bit sRGB -> float ProPhoto, fast path", *in, true, sRGB16, proPhotoFloat);
    run("16-bit sRGB -> float ProPhoto, lcms2", *in, false, sRGB16, proPhotoFloat);
    run("float ProPhoto -> 8-bit sRGB, fast path", *out, true, proPhotoFloat, sRGB8);
    run("float ProPhoto -> 8-bit sRGB, lcms2", *out, false, proPhotoFloat, sRGB8);

    if (!folder.empty()) {
        for (auto code : {kColorSpaceSRGB, kColorSpaceProPhoto}) {
            const IccBytes icc = ColorManager::iccDataFor(PixelOrganization(ColorModelRGB, 3, false, code));
            writeBytes(folder + (code == kColorSpaceSRGB ? "/sRGB.icc" : "/ProPhoto.icc"), icc->data(), icc->size());
        }
        // The peer reads 16-bit samples on the 0..65535 scale: the same pixels, doubled.
        std::vector<uint16_t> wide(size_t(kWidth) * kHeight * 3);
        std::vector<float> floats(wide.size());
        for (int y = 0; y < kHeight; ++y) {
            const auto* row = reinterpret_cast<const uint16_t*>(sRGB16.PixelAddress(0, y));
            const auto* frow = reinterpret_cast<const float*>(proPhotoFloat.PixelAddress(0, y));
            for (int i = 0; i < 3 * kWidth; ++i) {
                wide[size_t(y) * 3 * kWidth + size_t(i)] = uint16_t(std::min(65535, row[i] * 2));
                floats[size_t(y) * 3 * kWidth + size_t(i)] = frow[i];
            }
        }
        writeBytes(folder + "/sRGB16.raw", wide.data(), wide.size() * sizeof(uint16_t));
        writeBytes(folder + "/ProPhotoFloat.raw", floats.data(), floats.size() * sizeof(float));
    }
    return 0;
}
