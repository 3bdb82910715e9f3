// The parallel shadow and highlight filter's contract, through each of its bodies: the argument
// checks in their order, bounds queries, the skipped highlight side, the channel range, and the
// remap table's size.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <HalideRuntime.h>
#include <gtest/gtest.h>

#include "HalideRuntimeHooks.h"
#include "Rendering/Halide/ShadowHighlightFilters.h"
#include "ShadowHighlightFilterFixtures.h"

using namespace shadowhighlight;
using namespace shadowhighlight::testing;

namespace {

const CompiledFilter& parallelFilter()
{
    return shadowHighlightFilters().parallel;
}

// A descriptor over memory that the checks never read: interleaved float (x, y, c) at the given
// region, with the given strides.
struct Descriptor
{
    halide_dimension_t dims[3];
    halide_buffer_t buffer = {};
    Descriptor(int x0, int width, int y0, int height, int c0, int channels, int32_t xStride, int32_t yStride,
               int32_t cStride, void* host)
        : dims{{x0, width, xStride, 0}, {y0, height, yStride, 0}, {c0, channels, cStride, 0}}
    {
        buffer.type = halide_type_t(halide_type_float, 32);
        buffer.dimensions = 3;
        buffer.dim = dims;
        buffer.host = static_cast<uint8_t*>(host);
    }
    static Descriptor interleaved(int x0, int width, int y0, int height, int c0, int channels, void* host)
    {
        return Descriptor(x0, width, y0, height, c0, channels, channels, channels * width, 1, host);
    }
};

struct Call
{
    int result = 0;
    std::vector<std::string> errors;
};

Call callBody(const CompiledFilterBody& body, halide_buffer_t* input, halide_buffer_t* output,
              const Scalars& scalars = Scalars())
{
    HalideRuntimeHooks hooks;
    Call call;
    call.result = run(body.call, input, output, scalars);
    call.errors = hooks.errors();
    return call;
}

} // namespace

TEST(ShadowHighlightParallelScheduleTest, ArgumentChecksInTheirOrder)
{
    std::vector<float> memory(size_t(64) * 64 * 8, 0.5f);
    float* host = memory.data();
    struct Case
    {
        const char* what;
        Descriptor input, output;
        bool nullInput, nullOutput;
        int code;
        std::vector<const char*> texts;
    };
    Descriptor fine = Descriptor::interleaved(0, 20, 0, 12, 0, 3, host);
    Descriptor wrongType = fine;
    wrongType.buffer.type = halide_type_t(halide_type_int, 32);
    const std::vector<Case> cases = {
        {"both null",
         fine,
         fine,
         true,
         true,
         halide_error_code_buffer_argument_is_null,
         {"shadowHighlightFilterParallel"}},
        {"null input", fine, fine, true, false, halide_error_code_buffer_argument_is_null, {"inputImage"}},
        {"int input", wrongType, fine, false, false, halide_error_code_bad_type, {"Input buffer inputImage"}},
        {"int output",
         fine,
         wrongType,
         false,
         false,
         halide_error_code_bad_type,
         {"Output buffer shadowHighlightFilterParallel"}},
        {"input channel stride 2",
         Descriptor(0, 20, 0, 12, 0, 3, 6, 120, 2, host),
         fine,
         false,
         false,
         halide_error_code_constraint_violated,
         {"inputImage.stride.2"}},
        {"output channel stride 2",
         fine,
         Descriptor(0, 20, 0, 12, 0, 3, 6, 120, 2, host),
         false,
         false,
         halide_error_code_constraint_violated,
         {"shadowHighlightFilterParallel.stride.2"}},
        {"input rows of 3e9 bytes",
         Descriptor(0, 100, 0, 8, 0, 3, 30000000, 3, 1, host),
         Descriptor::interleaved(0, 100, 0, 8, 0, 3, host),
         false,
         false,
         halide_error_code_buffer_allocation_too_large,
         {"inputImage", "3000000000"}},
        // Whole vectors of 8 columns: a narrower output reads the input from column -1, which
        // is checked first; an input that reaches that far lets the output's own check fail.
        {"output 7 columns wide",
         fine,
         Descriptor::interleaved(0, 7, 0, 12, 0, 3, host),
         false,
         false,
         halide_error_code_access_out_of_bounds,
         {"Input buffer inputImage", "at -1", "dimension 0"}},
        {"output 7 columns wide, input from -4",
         Descriptor::interleaved(-4, 24, 0, 12, 0, 3, host),
         Descriptor::interleaved(0, 7, 0, 12, 0, 3, host),
         false,
         false,
         halide_error_code_access_out_of_bounds,
         {"Output buffer shadowHighlightFilterParallel", "dimension 0"}},
        {"input beside the output",
         fine,
         Descriptor::interleaved(5, 20, 0, 12, 0, 3, host),
         false,
         false,
         halide_error_code_access_out_of_bounds,
         {"Input buffer inputImage", "dimension 0"}},
        {"input above the output",
         fine,
         Descriptor::interleaved(0, 20, 4, 12, 0, 3, host),
         false,
         false,
         halide_error_code_access_out_of_bounds,
         {"Input buffer inputImage", "dimension 1"}},
    };
    for (const CompiledFilterBody& body : parallelFilter().bodies)
        for (Case c : cases) {
            SCOPED_TRACE(std::string(levelName(body.level)) + ": " + c.what);
            const Call call
                = callBody(body, c.nullInput ? nullptr : &c.input.buffer, c.nullOutput ? nullptr : &c.output.buffer);
            EXPECT_EQ(call.result, c.code);
            ASSERT_EQ(call.errors.size(), 1u);
            for (const char* text : c.texts)
                EXPECT_NE(call.errors[0].find(text), std::string::npos) << call.errors[0];
        }
}

TEST(ShadowHighlightParallelScheduleTest, BoundsQueryWritesTheShapesAndComputesNothing)
{
    for (const CompiledFilterBody& body : parallelFilter().bodies) {
        SCOPED_TRACE(levelName(body.level));
        Image output = outputBuffer();
        Descriptor query = Descriptor::interleaved(0, 0, 0, 0, 0, 0, nullptr);
        HalideRuntimeHooks hooks;
        ASSERT_EQ(run(body.call, &query.buffer, output.raw_buffer(), Scalars()), 0);
        EXPECT_EQ(hooks.allocationRequests(), 0);
        EXPECT_EQ(hooks.loops(), 0);
        // The input must cover the output and, with the edges repeated, nothing beyond.
        EXPECT_EQ(query.buffer.dim[0].min, 0);
        EXPECT_EQ(query.buffer.dim[0].extent, kWidth);
        EXPECT_EQ(query.buffer.dim[0].stride, 1);
        EXPECT_EQ(query.buffer.dim[1].min, 0);
        EXPECT_EQ(query.buffer.dim[1].extent, kHeight);
        EXPECT_EQ(query.buffer.dim[1].stride, kWidth);
        EXPECT_EQ(query.buffer.dim[2].min, 0);
        EXPECT_EQ(query.buffer.dim[2].extent, kChannels);
        EXPECT_EQ(output(0, 0, 0), -1.0f);
    }
}

TEST(ShadowHighlightParallelScheduleTest, HighlightSideTakesNoMemoryFromOneUp)
{
    Image input = inputBuffer();
    for (const CompiledFilterBody& body : parallelFilter().bodies) {
        SCOPED_TRACE(levelName(body.level));
        std::vector<size_t> requested;
        for (float p9 : {1.0f, 1.5f, 0.999f}) {
            Scalars scalars;
            scalars.p9 = p9;
            Image output = outputBuffer();
            HalideRuntimeHooks hooks;
            ASSERT_EQ(run(body.call, input, output, scalars), 0);
            requested.push_back(hooks.requestedBytes());
        }
        EXPECT_EQ(requested[0], requested[1]);
        // Below 1 the four colour planes of the highlight side alone take this much more.
        EXPECT_GE(requested[2], requested[0] + size_t(kWidth) * kHeight * 4 * sizeof(float));
    }
}

TEST(ShadowHighlightParallelScheduleTest, OutputChannelsOutsideTheColourPlanesAreRefused)
{
    // The input reaches the channels, so the refusal is the colour stage's own.
    std::vector<float> memory(size_t(kWidth) * kHeight * 6, 0.5f);
    for (const CompiledFilterBody& body : parallelFilter().bodies)
        for (const auto& [c0, channels] : std::vector<std::pair<int, int>>{{0, 5}, {-1, 3}}) {
            SCOPED_TRACE(std::string(levelName(body.level)) + " channels from " + std::to_string(c0));
            Descriptor input = Descriptor::interleaved(0, kWidth, 0, kHeight, c0, channels, memory.data());
            Image output = Image::make_interleaved(kWidth, kHeight, channels);
            output.set_min(0, 0, c0);
            const Call call = callBody(body, &input.buffer, output.raw_buffer());
            EXPECT_EQ(call.result, halide_error_code_explicit_bounds_too_small);
            ASSERT_EQ(call.errors.size(), 1u);
            EXPECT_NE(call.errors[0].find("color"), std::string::npos) << call.errors[0];
        }
}

TEST(ShadowHighlightParallelScheduleTest, RemapTableSpansTheIntensityLevels)
{
    // One task per 24 entries of -256 (L - 1) .. 256 (L - 1).
    Image input = inputBuffer();
    for (const auto& [levels, tasks] : std::vector<std::pair<int, int>>{{2, 22}, {3, 43}, {4, 65}}) {
        Scalars scalars;
        scalars.p1 = levels;
        Image output = outputBuffer();
        HalideRuntimeHooks hooks;
        ASSERT_EQ(run(parallelFilter().body(ProcessorLevel::Plain).call, input, output, scalars), 0);
        const std::vector<int> sizes = hooks.loopSizes();
        EXPECT_NE(std::find(sizes.begin(), sizes.end(), tasks), sizes.end()) << levels << " levels";
    }
}
