#include "ShadowHighlightFilterFixtures.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace shadowhighlight::testing {

model::Image testImage()
{
    model::Image image{kWidth, kHeight, kChannels, {}};
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            for (int c = 0; c < kChannels; ++c) {
                const float wave = 0.5f + 0.5f * std::sin(0.35f * float(x) + 0.25f * float(y) + 1.3f * float(c));
                image.data.push_back(0.9f * wave * wave + 0.01f * float((x * 7 + y * 13 + c * 5) % 11));
            }
    return image;
}

Image inputBuffer()
{
    const model::Image source = testImage();
    Image image = Image::make_interleaved(kWidth, kHeight, kChannels);
    image.for_each_element([&](int x, int y, int c) { image(x, y, c) = source.raw(x, y, c); });
    return image;
}

Image outputBuffer(int width, int height, int channels)
{
    Image image = Image::make_interleaved(width, height, channels);
    image.fill(-1.0f);
    return image;
}

int run(FilterCall call, halide_buffer_t* input, halide_buffer_t* output, const Scalars& s)
{
    return call(input, s.p0, s.p1, s.p2, s.p3, s.p5, s.p9, s.p6, s.p7, s.p8, s.p10, s.p11, s.p12, s.p13, output);
}

int run(FilterCall call, Image& input, Image& output, const Scalars& s)
{
    return run(call, input.raw_buffer(), output.raw_buffer(), s);
}

int runArgv(FilterArgvCall call, Image& input, Image& output, Scalars s)
{
    void* args[15] = {input.raw_buffer(),
                      &s.p0,
                      &s.p1,
                      &s.p2,
                      &s.p3,
                      &s.p5,
                      &s.p9,
                      &s.p6,
                      &s.p7,
                      &s.p8,
                      &s.p10,
                      &s.p11,
                      &s.p12,
                      &s.p13,
                      output.raw_buffer()};
    return call(args);
}

bool sameBits(const Image& a, const Image& b)
{
    return a.size_in_bytes() == b.size_in_bytes() && std::memcmp(a.data(), b.data(), a.size_in_bytes()) == 0;
}

double unitsApart(float a, float b)
{
    const float scale = std::max({std::fabs(a), std::fabs(b), 1.0f});
    return std::fabs(double(a) - double(b)) / double(std::nextafter(scale, 2 * scale) - scale);
}

std::vector<const CompiledFilter*> bothFilters()
{
    const ShadowHighlightFilters& filters = shadowHighlightFilters();
    return {&filters.parallel, &filters.serial};
}

const char* levelName(ProcessorLevel level)
{
    switch (level) {
    case ProcessorLevel::Avx2: return "AVX2";
    case ProcessorLevel::Avx: return "AVX";
    case ProcessorLevel::Plain: return "x86-64";
    }
    return "?";
}

} // namespace shadowhighlight::testing
