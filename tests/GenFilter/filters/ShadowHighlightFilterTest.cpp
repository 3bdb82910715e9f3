#include "GenFilter/filters/ShadowHighlightFilter.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <HalideRuntime.h>
#include <gtest/gtest.h>

#include "FrameworkLib/core/Service.h"
#include "FrameworkLib/render/ActiveItemRenderCacheInterface.h"
#include "FrameworkLib/settings/ParameterKey.h"
#include "Rendering/Halide/ShadowHighlightFilters.h"
#include "StageTestSupport.h"
#include "kslib/KSImageBuffer.h"

using namespace stagetest;
using shadowhighlight::CompiledFilter;
using shadowhighlight::ProcessorLevel;
using shadowhighlight::ShadowHighlightFilters;

namespace {

using FilterService = Service<const ShadowHighlightFilters>;

// What the recording stub saw of its last calls, and what it answers.
struct Call
{
    bool serial = false;
    int32_t p0 = 0, p1 = 0;
    float p2 = 0, p3 = 0, p5 = 0, p9 = 0, p6 = 0, p7 = 0, p8 = 0, p10 = 0, p11 = 0, p12 = 0;
    bool p13 = true;
    halide_dimension_t in[3], out[3];
};
std::vector<Call> calls;
int stubAnswer = 0;

int record(bool serial, halide_buffer_t* input, int32_t p0, int32_t p1, float p2, float p3, float p5, float p9,
           float p6, float p7, float p8, float p10, float p11, float p12, bool p13, halide_buffer_t* output)
{
    Call c{serial, p0, p1, p2, p3, p5, p9, p6, p7, p8, p10, p11, p12, p13, {}, {}};
    for (int d = 0; d < 3; ++d) {
        c.in[d] = input->dim[d];
        c.out[d] = output->dim[d];
    }
    calls.push_back(c);
    return stubAnswer;
}

int recordParallel(halide_buffer_t* i, int32_t a, int32_t b, float c, float d, float e, float f, float g, float h,
                   float j, float k, float l, float m, bool n, halide_buffer_t* o)
{
    return record(false, i, a, b, c, d, e, f, g, h, j, k, l, m, n, o);
}

int recordSerial(halide_buffer_t* i, int32_t a, int32_t b, float c, float d, float e, float f, float g, float h,
                 float j, float k, float l, float m, bool n, halide_buffer_t* o)
{
    return record(true, i, a, b, c, d, e, f, g, h, j, k, l, m, n, o);
}

std::shared_ptr<const ShadowHighlightFilters> stubTable()
{
    auto table = std::make_shared<ShadowHighlightFilters>(shadowhighlight::shadowHighlightFilters());
    table->parallel.call = recordParallel;
    table->serial.call = recordSerial;
    return table;
}

// The real filters with one body standing for both builds.
std::shared_ptr<const ShadowHighlightFilters> bodyTable(ProcessorLevel level)
{
    auto table = std::make_shared<ShadowHighlightFilters>(shadowhighlight::shadowHighlightFilters());
    table->parallel.call = table->parallel.body(level).call;
    table->serial.call = table->serial.body(level).call;
    return table;
}

std::vector<ProcessorLevel> supportedLevels()
{
    std::vector<ProcessorLevel> levels;
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2"))
        levels.push_back(ProcessorLevel::Avx2);
    if (__builtin_cpu_supports("avx"))
        levels.push_back(ProcessorLevel::Avx);
    levels.push_back(ProcessorLevel::Plain);
    return levels;
}

const char* levelName(ProcessorLevel level)
{
    switch (level) {
    case ProcessorLevel::Avx2: return "AVX2";
    case ProcessorLevel::Avx: return "AVX";
    case ProcessorLevel::Plain: return "plain";
    }
    return "";
}

// Dark and bright areas and a fine texture, so both masks and the pyramids have work.
std::shared_ptr<KSImageBuffer> picture(const IntRect& r, bool alpha = false)
{
    auto image = floatImage(r, 3, alpha, kColorSpaceLinearProPhoto);
    image->maxValue = 1;
    fillFloat(*image, [](int x, int y, int c) {
        if (c == 3)
            return 0.25f + 0.001f * float((x * 7 + y * 3) % 500);
        const float base = (x / 37 + y / 23) % 3 == 0 ? 0.03f : 0.7f;
        return base + 0.02f * std::sin(0.9f * float(x) + 1.7f * float(y) + float(c));
    });
    return image;
}

struct Settings
{
    int shadows = 50;
    int highlights = -50;
};

struct StageRun
{
    Render render{4};
    ShadowsHighlightsBasicPanelStage stage{nullptr, 0};
    ActiveItemRenderCacheInterface cache;

    explicit StageRun(const Settings& s = Settings())
    {
        render.params.parameters.setValue(paramKey("DPsb"), s.shadows);
        render.params.parameters.setValue(paramKey("DPhb"), s.highlights);
    }

    // The stage over request within a render of region, given what the runner would give it:
    // the rows and columns it asks for out of the picture.
    KSResult run(const std::shared_ptr<KSImageBuffer>& image, const IntRect& region, const IntRect& request)
    {
        RenderParameters& p = render.params;
        IntRect space = region;
        IntRect needed = stage.InputRectForOutputRect(request, region, p, space);
        needed.Intersect(image->bounds);
        p.outputRegion = region;
        p.input = KSImageBuffer::viewOf(image, needed);
        p.stageOutputRect = request;
        p.output.reset();
        return stage.Process(p, std::make_shared<DummyProgressUpdateSink>(), cache);
    }
};

// Largest difference over rect in units of the float spacing at max(|a|, |b|, 1).
double worstUnits(const KSImageBuffer& a, const KSImageBuffer& b, const IntRect& rect)
{
    double worst = 0;
    for (int y = rect.top; y < rect.bottom; ++y)
        for (int x = rect.left; x < rect.right; ++x)
            for (int c = 0; c < 3; ++c) {
                const float u = floatPixel(a, x, y)[c], v = floatPixel(b, x, y)[c];
                if (!std::isfinite(u) || !std::isfinite(v))
                    return INFINITY;
                const float scale = std::max({std::fabs(u), std::fabs(v), 1.0f});
                worst = std::max(worst,
                                 std::fabs(double(u) - double(v)) / double(std::nextafter(scale, 2 * scale) - scale));
            }
    return worst;
}

class ShadowHighlightStageStubTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        calls.clear();
        stubAnswer = 0;
    }
    void TearDown() override { calls.clear(); }
    FilterService::ScopedOverride stub{stubTable()};
};

} // namespace

TEST_F(ShadowHighlightStageStubTest, ActivationAndArguments)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<int, QVariant>> values;
        int colorSpace;
        bool runs;
        float p5, p9;
    };
    const Case cases[] = {
        {"nothing set", {}, kColorSpaceLinearProPhoto, false, 0, 0},
        {"shadows lowered, highlights raised",
         {{paramKey("DPsb"), -40}, {paramKey("DPhb"), 30}},
         kColorSpaceLinearProPhoto,
         false,
         0,
         0},
        {"shadow detail alone", {{paramKey("DPsd"), 10}}, kColorSpaceLinearProPhoto, true, 0.0f, 1.0f},
        {"highlight detail alone", {{paramKey("DPhd"), -5}}, kColorSpaceLinearProPhoto, true, 0.0f, 1.0f},
        {"both amounts",
         {{paramKey("DPsb"), 50}, {paramKey("DPhb"), -50}},
         kColorSpaceLinearProPhoto,
         true,
         4.5f,
         0.775f},
        {"out of range and text",
         {{paramKey("DPsb"), 1e9}, {paramKey("DPhb"), QStringLiteral("nan")}, {paramKey("DPsd"), 3}},
         kColorSpaceLinearProPhoto,
         true,
         9.0f,
         1.0f},
        {"legacy engine 1", {{paramKey("DPve"), 1}, {paramKey("DPsb"), 50}}, kColorSpaceLinearProPhoto, false, 0, 0},
        {"engine 0 with legacy shadows",
         {{paramKey("CFcs"), 10}, {paramKey("DPsb"), 50}},
         kColorSpaceLinearProPhoto,
         false,
         0,
         0},
        {"engine 0 with legacy highlights",
         {{paramKey("CFch"), -10}, {paramKey("DPsb"), 50}},
         kColorSpaceLinearProPhoto,
         false,
         0,
         0},
        {"engine 2 ignores legacy sliders",
         {{paramKey("DPve"), 2}, {paramKey("CFcs"), 10}, {paramKey("DPsb"), 50}},
         kColorSpaceLinearProPhoto,
         true,
         4.5f,
         1.0f},
        {"basic panel off",
         {{paramKey("BScn"), false}, {paramKey("DPsb"), 50}},
         kColorSpaceLinearProPhoto,
         false,
         0,
         0},
        {"gamma ProPhoto input", {{paramKey("DPsb"), 50}}, kColorSpaceProPhoto, false, 0, 0},
    };
    const IntRect bounds(0, 0, 40, 30);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        calls.clear();
        Render render;
        for (const auto& [key, value] : c.values)
            render.params.parameters.setValue(key, value);
        auto input = picture(bounds);
        input->organization.colorSpace = c.colorSpace;
        render.params.input = input;
        render.params.stageOutputRect = bounds;
        ShadowsHighlightsBasicPanelStage stage(nullptr, 0);
        ActiveItemRenderCacheInterface cache;
        EXPECT_EQ(stage.Process(render.params, nullptr, cache), kKSResultSuccess);
        ASSERT_EQ(calls.size(), c.runs ? 1u : 0u);
        EXPECT_EQ(render.params.output != render.params.input, c.runs); // handed on otherwise
        IntRect space = bounds;
        const IntRect asked = stage.InputRectForOutputRect(IntRect(10, 10, 20, 20), bounds, render.params, space);
        const bool asks = c.runs || c.colorSpace != kColorSpaceLinearProPhoto; // the space is known only later
        EXPECT_EQ(asked, asks ? bounds : IntRect(10, 10, 20, 20));
        if (!c.runs)
            continue;
        const Call& k = calls.front();
        EXPECT_FLOAT_EQ(k.p5, c.p5);
        EXPECT_FLOAT_EQ(k.p9, c.p9);
        EXPECT_TRUE(k.p0 == 6 && k.p1 == 4 && k.p2 == 50.0f && k.p3 == 1.0f && k.p6 == -1.0f && k.p7 == 0.127f
                    && k.p8 == 0.31f && k.p10 == 0.38f && k.p11 == 0.47f && k.p12 == 0.39f && !k.p13);
        // Absolute mins, the buffer's own strides.
        EXPECT_EQ(k.in[0], halide_dimension_t(0, 40, 3));
        EXPECT_EQ(k.in[1], halide_dimension_t(0, 30, 120));
        EXPECT_EQ(k.in[2], halide_dimension_t(0, 3, 1));
        EXPECT_EQ(k.out[1], halide_dimension_t(0, 30, 120));
    }
}

TEST_F(ShadowHighlightStageStubTest, DiagnosticModesOtherThanZeroAndOneRunSerially)
{
    const std::pair<int, bool> modes[] = {{0, false}, {1, false}, {2, true}, {-1, true}};
    for (const auto& [mode, serial] : modes) {
        SCOPED_TRACE(mode);
        calls.clear();
        StageRun run;
        run.render.params.diagnosticMode = mode;
        const IntRect bounds(0, 0, 32, 32);
        ASSERT_EQ(run.run(picture(bounds), bounds, bounds), kKSResultSuccess);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls.front().serial, serial);
    }
}

TEST_F(ShadowHighlightStageStubTest, FailuresAreReportedOnceAndHandNothingOn)
{
    const std::pair<int, KSResult> answers[] = {{halide_error_code_out_of_memory, kKSResultOutOfMemory},
                                                {halide_error_code_buffer_allocation_too_large, kKSResultFailure},
                                                {-1, kKSResultFailure}};
    for (const auto& [answer, expected] : answers) {
        SCOPED_TRACE(answer);
        stubAnswer = answer;
        CapturedLog log;
        StageRun run;
        const IntRect bounds(0, 0, 32, 32);
        EXPECT_EQ(run.run(picture(bounds), bounds, bounds), expected);
        EXPECT_EQ(run.render.params.output, nullptr);
        EXPECT_EQ(log.count("ShadowsHighlightsBasicPanel"), 1);
        EXPECT_EQ(log.count(std::to_string(answer).c_str()), 1);
    }
}

TEST_F(ShadowHighlightStageStubTest, OnlyThreeColourChannelsReachTheFilter)
{
    const IntRect bounds(0, 0, 20, 20);
    struct Case
    {
        const char* what;
        std::shared_ptr<KSImageBuffer> image;
        bool runs;
    };
    auto grey = std::make_shared<KSImageBuffer>(PixelOrganization(ColorModelGray, 1, false, kColorSpaceLinearProPhoto),
                                                bounds, 4, false);
    auto planar = std::make_shared<KSImageBuffer>(
        PixelOrganization(ColorModelPlanar, 3, false, kColorSpaceLinearProPhoto), bounds, 4, false);
    auto shorts = std::make_shared<KSImageBuffer>(PixelOrganization(ColorModelRGB, 3, false, kColorSpaceLinearProPhoto),
                                                  bounds, 2, false);
    const Case cases[] = {{"grey", grey, false},
                          {"planar", planar, false},
                          {"16-bit", shorts, false},
                          {"RGBA", picture(bounds, true), true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        calls.clear();
        StageRun run;
        EXPECT_EQ(run.run(c.image, bounds, bounds), kKSResultSuccess);
        EXPECT_EQ(run.render.params.output != run.render.params.input, c.runs);
        ASSERT_EQ(calls.size(), c.runs ? 1u : 0u);
        if (c.runs) {
            EXPECT_EQ(calls.front().in[0].stride, 4);
            EXPECT_EQ(calls.front().in[2].extent, 3);
        }
    }
}

TEST_F(ShadowHighlightStageStubTest, LargeRegionsRunInBandsWithinTheirInput)
{
    StageRun run;
    run.stage.filterMemoryBudget = 44 * 400 * 100; // 100 rows of 400 columns
    const IntRect bounds(0, 0, 400, 1000), request(0, 100, 400, 600);
    ASSERT_EQ(run.run(picture(bounds), bounds, request), kKSResultSuccess);
    ASSERT_EQ(calls.size(), 5u);
    int next = request.top;
    for (const Call& c : calls) {
        EXPECT_EQ(c.out[1].min, next);
        EXPECT_EQ(c.out[1].extent, 100);
        // Each band's input is its own level-0 interval, no more.
        int first = 0, last = 0;
        shadowHighlightInputInterval(c.out[1].min, c.out[1].min + c.out[1].extent - 1, first, last);
        EXPECT_EQ(c.in[1].min, std::max(first, 0));
        EXPECT_EQ(c.in[1].min + c.in[1].extent - 1, std::min(last, 999));
        next += c.out[1].extent;
    }
    EXPECT_EQ(next, request.bottom);
}

TEST(ShadowHighlightStageTest, InputIntervalIsTheLevelZeroInterval)
{
    struct Case
    {
        int a, b, first, last;
    };
    const Case cases[] = {{0, 99, -95, 222}, {1000, 1099, 897, 1214}, {0, 1999, -95, 2110}};
    for (const Case& c : cases) {
        int first = 0, last = 0;
        shadowHighlightInputInterval(c.a, c.b, first, last);
        EXPECT_EQ(first, c.first) << c.a;
        EXPECT_EQ(last, c.last) << c.a;
    }
    // Small requests are grown to 16 x 16 before the interval is taken, and the answer stays in
    // the render's region.
    RenderParameters params;
    params.parameters.setValue(paramKey("DPsb"), 10);
    ShadowsHighlightsBasicPanelStage stage(nullptr, 0);
    const IntRect region(0, 0, 3000, 2000);
    IntRect space = region;
    EXPECT_EQ(stage.InputRectForOutputRect(IntRect(1000, 1000, 1100, 1100), region, params, space),
              IntRect(897, 897, 1215, 1215));
    EXPECT_EQ(stage.InputRectForOutputRect(IntRect(2990, 1990, 2997, 1997), region, params, space),
              IntRect(2881, 1889, 3000, 2000));
}

// The real filter.

TEST(ShadowHighlightStageTest, InjectedRuntimeFailuresAreNotSuccess)
{
    shadowhighlight::shadowHighlightFilters(); // its set-up must not replace the hooks below
    const IntRect bounds(0, 0, 64, 64);
    {
        auto refuse = [](void*, size_t) -> void* { return nullptr; };
        halide_malloc_t previous = halide_set_custom_malloc(refuse);
        StageRun run;
        const KSResult result = run.run(picture(bounds), bounds, bounds);
        halide_set_custom_malloc(previous);
        EXPECT_EQ(result, kKSResultOutOfMemory);
        EXPECT_EQ(run.render.params.output, nullptr);
    }
    {
        auto refuse = [](void*, halide_task_t, int, int, uint8_t*) -> int { return -77; };
        halide_do_par_for_t previous = halide_set_custom_do_par_for(refuse);
        StageRun run;
        const KSResult result = run.run(picture(bounds), bounds, bounds);
        halide_set_custom_do_par_for(previous);
        EXPECT_EQ(result, kKSResultFailure);
        EXPECT_EQ(run.render.params.output, nullptr);
    }
}

TEST(ShadowHighlightStageTest, TinyImagesAndRegions)
{
    for (const IntRect bounds : {IntRect(0, 0, 1, 1), IntRect(5, 3, 12, 10), IntRect(0, 0, 10, 12)}) {
        SCOPED_TRACE(std::to_string(bounds.Width()) + "x" + std::to_string(bounds.Height()));
        StageRun run;
        auto image = picture(bounds);
        ASSERT_EQ(run.run(image, bounds, bounds), kKSResultSuccess);
        const auto& out = run.render.params.output;
        ASSERT_TRUE(out);
        EXPECT_EQ(out->bounds, bounds);
        for (int y = bounds.top; y < bounds.bottom; ++y)
            for (int x = bounds.left; x < bounds.right; ++x)
                for (int c = 0; c < 3; ++c)
                    ASSERT_TRUE(std::isfinite(floatPixel(*out, x, y)[c])) << x << "," << y;
        // Raising the shadows brightens the dark pixels.
        EXPECT_GT(floatPixel(*out, bounds.left, bounds.top)[1], floatPixel(*image, bounds.left, bounds.top)[1]);
    }

    // A 7 x 7 region of a large image is the same as those pixels of the whole render.
    const IntRect big(0, 0, 300, 260), small(150, 120, 157, 127);
    auto image = picture(big);
    StageRun whole, part;
    ASSERT_EQ(whole.run(image, big, big), kKSResultSuccess);
    ASSERT_EQ(part.run(image, big, small), kKSResultSuccess);
    EXPECT_LE(worstUnits(*whole.render.params.output, *part.render.params.output, small), 4.0);
}

TEST(ShadowHighlightStageTest, BlocksBandsAndViewsEqualTheWholeRun)
{
    const IntRect region(0, 0, 320, 300);
    auto image = picture(region);
    // The same pixels held in a larger buffer: longer rows, another origin of memory.
    auto wide = picture(IntRect(-17, -5, 400, 310));
    wide->CopyFrom(region, *image);
    auto view = KSImageBuffer::viewOf(wide, region);

    for (ProcessorLevel level : supportedLevels()) {
        FilterService::ScopedOverride body(bodyTable(level));
        for (const Settings& s : {Settings{50, -50}, Settings{50, 0}}) {
            SCOPED_TRACE(std::string(levelName(level)) + (s.highlights < 0 ? " highlights" : " no highlights"));
            StageRun whole(s);
            ASSERT_EQ(whole.run(image, region, region), kKSResultSuccess);
            const KSImageBuffer& expected = *whole.render.params.output;

            // Two blocks of the runner, each given only the input it asks for.
            for (const IntRect block : {IntRect(0, 0, 320, 150), IntRect(0, 150, 320, 300)}) {
                StageRun part(s);
                ASSERT_EQ(part.run(image, region, block), kKSResultSuccess);
                EXPECT_LT(part.render.params.input->bounds.Height(), region.Height());
                EXPECT_LE(worstUnits(expected, *part.render.params.output, block), 4.0);
            }

            StageRun banded(s);
            banded.stage.filterMemoryBudget = 44 * 320 * 40;
            ASSERT_EQ(banded.run(image, region, region), kKSResultSuccess);
            EXPECT_LE(worstUnits(expected, *banded.render.params.output, region), 4.0);

            StageRun strided(s);
            ASSERT_EQ(strided.run(view, region, region), kKSResultSuccess);
            EXPECT_LE(worstUnits(expected, *strided.render.params.output, region), 4.0);
        }
    }
}

TEST(ShadowHighlightStageTest, OpacityIsCopiedBitForBit)
{
    const IntRect bounds(0, 0, 48, 40);
    auto image = picture(bounds, true);
    // Alpha samples the filter would never produce: a NaN payload and a negative zero.
    const uint32_t odd[] = {0x7fc01234u, 0x80000000u};
    std::memcpy(floatPixel(*image, 3, 4) + 3, &odd[0], 4);
    std::memcpy(floatPixel(*image, 47, 39) + 3, &odd[1], 4);
    StageRun run;
    ASSERT_EQ(run.run(image, bounds, bounds), kKSResultSuccess);
    const auto& out = run.render.params.output;
    ASSERT_TRUE(out);
    for (int y = bounds.top; y < bounds.bottom; ++y)
        for (int x = bounds.left; x < bounds.right; ++x)
            ASSERT_EQ(std::memcmp(floatPixel(*out, x, y) + 3, floatPixel(*image, x, y) + 3, 4), 0) << x << "," << y;
    // The colour channels are the same as those of the image without alpha.
    auto rgb = picture(bounds);
    StageRun plain;
    ASSERT_EQ(plain.run(rgb, bounds, bounds), kKSResultSuccess);
    EXPECT_LE(worstUnits(*plain.render.params.output, *out, bounds), 4.0);
}
