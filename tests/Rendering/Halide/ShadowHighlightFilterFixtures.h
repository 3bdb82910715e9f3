#pragma once

// What the tests of the compiled shadow and highlight filters share: the small test picture as
// Halide buffers, the scalars the render stage passes, calls through either entry form, and
// comparisons of outputs.

#include <cstdint>
#include <vector>

#include <HalideBuffer.h>

#include "Rendering/Halide/ShadowHighlightFilters.h"
#include "ShadowHighlightModel.h"

namespace shadowhighlight::testing {

constexpr int kWidth = 20;
constexpr int kHeight = 12;
constexpr int kChannels = 3;

using Image = Halide::Runtime::Buffer<float>;

// The values the shadows and highlights stage passes, for a negative highlights amount.
struct Scalars
{
    int32_t p0 = 6, p1 = 4;
    float p2 = 50.0f, p3 = 1.0f, p5 = 4.5f, p9 = 0.775f, p6 = -1.0f, p7 = 0.127f, p8 = 0.31f, p10 = 0.38f, p11 = 0.47f,
          p12 = 0.39f;
    bool p13 = false;
};

// Dark and bright areas, so both masks have work, with a fine texture.
model::Image testImage();
Image inputBuffer();
// Interleaved, filled with -1 so that unwritten pixels show.
Image outputBuffer(int width = kWidth, int height = kHeight, int channels = kChannels);

int run(FilterCall call, halide_buffer_t* input, halide_buffer_t* output, const Scalars& s);
int run(FilterCall call, Image& input, Image& output, const Scalars& s);
int runArgv(FilterArgvCall call, Image& input, Image& output, Scalars s);

bool sameBits(const Image& a, const Image& b);
// Difference in units of the float spacing at max(|a|, |b|, 1), as the graph's own tests measure
// it: the output is a sum of terms near 1 that may cancel to a small value.
double unitsApart(float a, float b);

std::vector<const CompiledFilter*> bothFilters();
const char* levelName(ProcessorLevel level);

} // namespace shadowhighlight::testing
