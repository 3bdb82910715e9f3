// The contract of both compiled shadow and highlight filters, through each of their bodies: the
// argument checks in their order, bounds queries, the skipped highlight side and the channel
// range; the parallel filter's remap table and the serial filter's single parallel stage; and the
// two filters' agreement.

#include <algorithm>
#include <cmath>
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

const CompiledFilter& serialFilter()
{
    return shadowHighlightFilters().serial;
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
    Descriptor onDevice() const
    {
        Descriptor copy = *this;
        copy.buffer.device = 1;
        return copy;
    }
    Descriptor(const Descriptor& other) : buffer(other.buffer)
    {
        std::copy(other.dims, other.dims + 3, dims);
        buffer.dim = dims;
    }
    Descriptor& operator=(const Descriptor& other)
    {
        buffer = other.buffer;
        std::copy(other.dims, other.dims + 3, dims);
        buffer.dim = dims;
        return *this;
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

TEST(ShadowHighlightScheduleTest, ArgumentChecksInTheirOrder)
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
        {"both null", fine, fine, true, true, halide_error_code_buffer_argument_is_null, {"@"}},
        {"null input", fine, fine, true, false, halide_error_code_buffer_argument_is_null, {"inputImage"}},
        {"int input", wrongType, fine, false, false, halide_error_code_bad_type, {"Input buffer inputImage"}},
        {"int output", fine, wrongType, false, false, halide_error_code_bad_type, {"Output buffer @"}},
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
         {"@.stride.2"}},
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
         {"Output buffer @", "dimension 0"}},
        {"input beside the output",
         fine,
         Descriptor::interleaved(5, 20, 0, 12, 0, 3, host),
         false,
         false,
         halide_error_code_access_out_of_bounds,
         {"Input buffer inputImage", "dimension 0"}},
        {"input without host memory but with a device handle",
         Descriptor::interleaved(0, 20, 0, 12, 0, 3, nullptr).onDevice(),
         fine,
         false,
         false,
         halide_error_code_host_is_null,
         {"Input buffer inputImage"}},
        {"input above the output",
         fine,
         Descriptor::interleaved(0, 20, 4, 12, 0, 3, host),
         false,
         false,
         halide_error_code_access_out_of_bounds,
         {"Input buffer inputImage", "dimension 1"}},
    };
    for (const CompiledFilter* filter : bothFilters())
        for (const CompiledFilterBody& body : filter->bodies)
            for (Case c : cases) {
                SCOPED_TRACE(std::string(filter->name) + " " + levelName(body.level) + ": " + c.what);
                const Call call = callBody(body, c.nullInput ? nullptr : &c.input.buffer,
                                           c.nullOutput ? nullptr : &c.output.buffer);
                EXPECT_EQ(call.result, c.code);
                ASSERT_EQ(call.errors.size(), 1u);
                for (std::string text : c.texts) {
                    // "@" stands for the filter's own name, which its output buffer bears.
                    if (const size_t at = text.find('@'); at != std::string::npos)
                        text.replace(at, 1, filter->name);
                    EXPECT_NE(call.errors[0].find(text), std::string::npos) << call.errors[0];
                }
            }
}

TEST(ShadowHighlightScheduleTest, SmallestOutputAndSpareInputChannelsAreAccepted)
{
    // An 8 x 8 output over an input of the same region; an RGB output over a four-channel input.
    std::vector<float> source(size_t(kWidth) * kHeight * 4);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = 0.1f + 0.8f * float(i % 97) / 97.0f;
    struct Case
    {
        const char* what;
        int width, height, inputChannels;
    };
    const Case cases[] = {{"8 x 8", 8, 8, 3}, {"four input channels", kWidth, kHeight, 4}};
    for (const CompiledFilter* filter : bothFilters())
        for (const CompiledFilterBody& body : filter->bodies)
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(filter->name) + " " + levelName(body.level) + ": " + c.what);
                Descriptor input = Descriptor::interleaved(0, c.width, 0, c.height, 0, c.inputChannels, source.data());
                Image output = outputBuffer(c.width, c.height, kChannels);
                const Call call = callBody(body, &input.buffer, output.raw_buffer());
                EXPECT_EQ(call.result, 0);
                EXPECT_TRUE(call.errors.empty());
                output.for_each_element([&](int x, int y, int ch) { ASSERT_TRUE(std::isfinite(output(x, y, ch))); });
            }
}

TEST(ShadowHighlightScheduleTest, BoundsQueryWritesTheShapesAndComputesNothing)
{
    std::vector<float> memory(size_t(110) * 100 * 3, 0.5f);
    for (const CompiledFilter* filter : bothFilters())
        for (const CompiledFilterBody& body : filter->bodies) {
            SCOPED_TRACE(std::string(filter->name) + " " + levelName(body.level));
            // Columns 10..109, rows 20..99: the input must cover them and, with its edges
            // repeated, nothing beyond; an input asked about with no shape starts at 0.
            Descriptor output = Descriptor::interleaved(10, 100, 20, 80, 0, 3, memory.data());
            Descriptor query = Descriptor::interleaved(0, 0, 0, 0, 0, 0, nullptr);
            HalideRuntimeHooks hooks;
            ASSERT_EQ(run(body.call, &query.buffer, &output.buffer, Scalars()), 0);
            EXPECT_EQ(hooks.allocationRequests(), 0);
            EXPECT_EQ(hooks.loops(), 0);
            EXPECT_EQ(query.buffer.dim[0].min, 0);
            EXPECT_EQ(query.buffer.dim[0].extent, 110);
            EXPECT_EQ(query.buffer.dim[0].stride, 1);
            EXPECT_EQ(query.buffer.dim[1].min, 0);
            EXPECT_EQ(query.buffer.dim[1].extent, 100);
            EXPECT_EQ(query.buffer.dim[1].stride, 110);
            EXPECT_EQ(query.buffer.dim[2].min, 0);
            EXPECT_EQ(query.buffer.dim[2].extent, 3);
            EXPECT_EQ(query.buffer.dim[2].stride, 1);
            EXPECT_EQ(memory[0], 0.5f);
        }
}

TEST(ShadowHighlightScheduleTest, HighlightSideTakesNoMemoryFromOneUp)
{
    Image input = inputBuffer();
    for (const CompiledFilter* filter : bothFilters())
        for (const CompiledFilterBody& body : filter->bodies) {
            SCOPED_TRACE(std::string(filter->name) + " " + levelName(body.level));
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

TEST(ShadowHighlightScheduleTest, OutputChannelsOutsideTheColourPlanesAreRefused)
{
    // The input reaches the channels, so the refusal is the colour stage's own.
    std::vector<float> memory(size_t(kWidth) * kHeight * 6, 0.5f);
    for (const CompiledFilter* filter : bothFilters())
        for (const CompiledFilterBody& body : filter->bodies)
            for (const auto& [c0, channels] : std::vector<std::pair<int, int>>{{0, 5}, {-1, 3}}) {
                SCOPED_TRACE(std::string(filter->name) + " " + levelName(body.level) + " channels from "
                             + std::to_string(c0));
                Descriptor input = Descriptor::interleaved(0, kWidth, 0, kHeight, c0, channels, memory.data());
                Image output = Image::make_interleaved(kWidth, kHeight, channels);
                output.set_min(0, 0, c0);
                const Call call = callBody(body, &input.buffer, output.raw_buffer());
                EXPECT_EQ(call.result, halide_error_code_explicit_bounds_too_small);
                ASSERT_EQ(call.errors.size(), 1u);
                EXPECT_NE(call.errors[0].find("color"), std::string::npos) << call.errors[0];
            }
}

TEST(ShadowHighlightScheduleTest, RemapTableSpansTheIntensityLevels)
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

TEST(ShadowHighlightScheduleTest, SerialFilterRunsOnlyItsOutputOnThePool)
{
    // One loop per output channel, one task per 8 rows (12 rows: the second strip guarded).
    Image input = inputBuffer();
    for (const CompiledFilterBody& body : serialFilter().bodies) {
        SCOPED_TRACE(levelName(body.level));
        Image output = outputBuffer();
        HalideRuntimeHooks hooks;
        ASSERT_EQ(run(body.call, input, output, Scalars()), 0);
        EXPECT_EQ(hooks.loopSizes(), std::vector<int>(kChannels, 2));
    }
}

TEST(ShadowHighlightScheduleTest, SerialAndParallelFiltersAgreePerBody)
{
    Image input = inputBuffer();
    for (float p9 : {0.775f, 1.225f}) {
        Scalars scalars;
        scalars.p9 = p9;
        for (size_t b = 0; b < 3; ++b) {
            SCOPED_TRACE(std::string(levelName(parallelFilter().bodies[b].level)) + " p9 " + std::to_string(p9));
            Image parallel = outputBuffer(), serial = outputBuffer();
            ASSERT_EQ(run(parallelFilter().bodies[b].call, input, parallel, scalars), 0);
            ASSERT_EQ(run(serialFilter().bodies[b].call, input, serial, scalars), 0);
            double worst = 0;
            parallel.for_each_element(
                [&](int x, int y, int c) { worst = std::max(worst, unitsApart(parallel(x, y, c), serial(x, y, c))); });
            // One graph: only the compiler's choices of float simplification may differ.
            EXPECT_LE(worst, 4.0);
            RecordProperty("worst_units_" + std::to_string(b) + "_p9_" + std::to_string(int(p9 * 1000)), int(worst));
        }
    }
}
