// The two compiled shadow and highlight filters through their facade: the argument tables, the
// choice of body for the processor, the argument-array form, the arguments no stage reads, the
// runtime both share, and each body against the float model. Also the runtime hooks that the
// schedule tests build on: refused allocations and loops, and other task orders.

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include <HalideBuffer.h>
#include <HalideRuntime.h>
#include <gtest/gtest.h>

#include <QByteArray>
#include <QList>
#include <QThreadPool>

#include "FrameworkLib/core/ApplicationLog.h"
#include "HalideRuntimeHooks.h"
#include "Rendering/Halide/ShadowHighlightFilters.h"
#include "ShadowHighlightFilterFixtures.h"
#include "ShadowHighlightModel.h"
#include "platform/syslog/SystemLog.h"

using namespace shadowhighlight;
using namespace shadowhighlight::testing;

TEST(ShadowHighlightFiltersTest, ArgumentTablesOfBothFilters)
{
    enum Kind
    {
        Scalar = halide_argument_kind_input_scalar,
        InputBuffer = halide_argument_kind_input_buffer,
        OutputBuffer = halide_argument_kind_output_buffer
    };
    struct Argument
    {
        const char* parallelName;
        const char* serialName;
        Kind kind;
        halide_type_t type;
        int32_t intDefault;
    };
    const halide_type_t f32{halide_type_float, 32, 1}, i32{halide_type_int, 32, 1}, flag{halide_type_uint, 1, 1};
    const Argument expected[15] = {
        {"inputImage", "inputImage", InputBuffer, f32, 0},
        {"p0", "p14", Scalar, i32, 6},
        {"p1", "p15", Scalar, i32, 0},
        {"p2", "p16", Scalar, f32, 0},
        {"p3", "p17", Scalar, f32, 0},
        {"p5", "p19", Scalar, f32, 0},
        {"p9", "p23", Scalar, f32, 0},
        {"p6", "p20", Scalar, f32, 0},
        {"p7", "p21", Scalar, f32, 0},
        {"p8", "p22", Scalar, f32, 0},
        {"p10", "p24", Scalar, f32, 0},
        {"p11", "p25", Scalar, f32, 0},
        {"p12", "p26", Scalar, f32, 0},
        {"p13", "p27", Scalar, flag, 0},
        {"shadowHighlightFilterParallel", "shadowHighlightFilterSerial", OutputBuffer, f32, 0},
    };
    struct Record
    {
        FilterMetadataCall metadata;
        std::string target, name;
    };
    for (const CompiledFilter* filter : bothFilters()) {
        const bool parallel = filter == &shadowHighlightFilters().parallel;
        const std::string name = filter->name;
        // Halide writes the body's targets in their canonical form, with the features they imply.
        const Record records[] = {
            {filter->metadata, "x86-64-linux-no_bounds_query-no_runtime", name},
            {filter->body(ProcessorLevel::Avx2).metadata, "x86-64-linux-avx-avx2-no_runtime-sse41",
             name + "-x86-64-linux-avx2-no_runtime"},
            {filter->body(ProcessorLevel::Avx).metadata, "x86-64-linux-avx-no_runtime-sse41",
             name + "-x86-64-linux-avx-no_runtime"},
            {filter->body(ProcessorLevel::Plain).metadata, "x86-64-linux-no_runtime",
             name + "-x86-64-linux-no_runtime"},
        };
        for (const Record& record : records) {
            SCOPED_TRACE(record.name);
            const halide_filter_metadata_t* m = record.metadata();
            ASSERT_NE(m, nullptr);
            EXPECT_EQ(record.metadata(), m);
            EXPECT_EQ(m->version, 1);
            EXPECT_EQ(std::string(m->target), record.target);
            EXPECT_EQ(std::string(m->name), record.name);
            ASSERT_EQ(m->num_arguments, 15);
            for (int i = 0; i < 15; ++i) {
                const halide_filter_argument_t& got = m->arguments[i];
                const Argument& want = expected[i];
                SCOPED_TRACE(i);
                EXPECT_EQ(std::string(got.name), parallel ? want.parallelName : want.serialName);
                EXPECT_EQ(got.kind, want.kind);
                EXPECT_EQ(got.dimensions, want.kind == Scalar ? 0 : 3);
                EXPECT_EQ(got.type.code, want.type.code);
                EXPECT_EQ(got.type.bits, want.type.bits);
                EXPECT_EQ(got.type.lanes, want.type.lanes);
                EXPECT_EQ(got.scalar_min, nullptr);
                EXPECT_EQ(got.scalar_max, nullptr);
                if (want.kind != Scalar) {
                    EXPECT_EQ(got.scalar_def, nullptr);
                    continue;
                }
                ASSERT_NE(got.scalar_def, nullptr);
                if (want.type.code == halide_type_int)
                    EXPECT_EQ(got.scalar_def->u.i32, want.intDefault);
                else if (want.type.code == halide_type_float)
                    EXPECT_EQ(got.scalar_def->u.f32, 0.0f);
                else
                    EXPECT_FALSE(got.scalar_def->u.b);
            }
        }
    }
}

namespace {

// What the dispatchers asked of the processor, and what the scenario answers.
struct FeatureQueries
{
    static std::vector<uint64_t> firstWords;
    static bool avx, avx2;
    static int answer(int count, const uint64_t* features)
    {
        firstWords.push_back(count > 0 ? features[0] : 0);
        if (features[0] & (uint64_t(1) << 6))
            return avx2 ? 1 : 0;
        if (features[0] & (uint64_t(1) << 5))
            return avx ? 1 : 0;
        return 0;
    }
};
std::vector<uint64_t> FeatureQueries::firstWords;
bool FeatureQueries::avx = false;
bool FeatureQueries::avx2 = false;

// One process's first calls of both dispatchers on a processor that answers avx and avx2;
// returns 0 when each ran the expected body and asked exactly what it should, else prints why.
int dispatchScenario(bool avx, bool avx2, ProcessorLevel expected)
{
    const auto fail = [](const std::string& why) {
        std::fprintf(stderr, "%s\n", why.c_str());
        return 1;
    };
    HalideRuntimeHooks hooks;
    hooks.setTaskOrder(HalideRuntimeHooks::TaskOrder::Serial);
    Image input = inputBuffer();
    for (const CompiledFilter* filter : bothFilters()) {
        const std::string name = filter->name;
        // Each body runs its loops through task functions of its own: they tell the bodies apart.
        std::set<halide_task_t> ownTasks[3];
        for (const CompiledFilterBody& body : filter->bodies) {
            Image output = outputBuffer();
            hooks.reset();
            if (run(body.call, input, output, Scalars()) != 0)
                return fail(name + ": a body failed");
            const std::vector<halide_task_t> tasks = hooks.loopTasks();
            ownTasks[size_t(body.level)].insert(tasks.begin(), tasks.end());
        }

        FeatureQueries::firstWords.clear();
        FeatureQueries::avx = avx;
        FeatureQueries::avx2 = avx2;
        const halide_can_use_target_features_t previous
            = halide_set_custom_can_use_target_features(&FeatureQueries::answer);
        std::vector<std::vector<halide_task_t>> calls;
        for (int call = 0; call < 2; ++call) {
            Image output = outputBuffer();
            hooks.reset();
            const int result = run(filter->call, input, output, Scalars());
            calls.push_back(hooks.loopTasks());
            if (result != 0)
                return fail(name + ": the dispatcher failed");
        }
        halide_set_custom_can_use_target_features(previous);

        const std::vector<uint64_t> words = FeatureQueries::firstWords;
        // Both questions on the first call, AVX (feature bit 5) before AVX2 (bit 6); none later.
        if (words.size() != 2)
            return fail(name + ": " + std::to_string(words.size()) + " feature queries instead of 2");
        if (!(words[0] & 0x20) || (words[0] & 0x40) || !(words[1] & 0x40))
            return fail(name + ": the queries were not AVX, then AVX2");
        for (const std::vector<halide_task_t>& tasks : calls) {
            if (tasks.empty())
                return fail(name + ": no parallel loop ran");
            for (halide_task_t task : tasks)
                if (ownTasks[size_t(expected)].count(task) == 0)
                    return fail(name + ": a loop of another body than the " + levelName(expected) + " one ran");
        }
    }
    return 0;
}

} // namespace

TEST(ShadowHighlightFiltersTest, DispatcherRunsTheMostCapableBodyAndAsksOnlyOnce)
{
    // The choice is kept for the life of the process, so every scenario runs in a process of its
    // own, started afresh.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case
    {
        bool avx, avx2;
        ProcessorLevel expected;
    };
    const Case cases[] = {
        {false, true, ProcessorLevel::Avx2}, // AVX2 alone is enough
        {true, true, ProcessorLevel::Avx2},
        {true, false, ProcessorLevel::Avx},
        {false, false, ProcessorLevel::Plain},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("AVX ") + (c.avx ? "yes" : "no") + ", AVX2 " + (c.avx2 ? "yes" : "no"));
        EXPECT_EXIT(std::exit(dispatchScenario(c.avx, c.avx2, c.expected)), ::testing::ExitedWithCode(0), "");
    }
}

TEST(ShadowHighlightFiltersTest, ArgumentArrayFormEqualsTheDirectCall)
{
    HalideRuntimeHooks hooks;
    Image input = inputBuffer();
    Scalars refused;
    refused.p1 = 1; // fewer than two intensity levels
    for (const CompiledFilter* filter : bothFilters()) {
        std::vector<std::pair<FilterCall, FilterArgvCall>> forms = {{filter->call, filter->argv}};
        for (const CompiledFilterBody& body : filter->bodies)
            forms.emplace_back(body.call, body.argv);
        for (size_t f = 0; f < forms.size(); ++f) {
            SCOPED_TRACE(std::string(filter->name) + " form " + std::to_string(f));
            for (const Scalars& scalars : {Scalars(), refused}) {
                Image direct = outputBuffer(), array = outputBuffer();
                const int directResult = run(forms[f].first, input, direct, scalars);
                EXPECT_EQ(runArgv(forms[f].second, input, array, scalars), directResult);
                EXPECT_TRUE(sameBits(direct, array));
            }
        }
    }
}

TEST(ShadowHighlightFiltersTest, FirstIntAndFlagChangeNothing)
{
    Image input = inputBuffer();
    for (const CompiledFilter* filter : bothFilters())
        for (const CompiledFilterBody& body : filter->bodies) {
            SCOPED_TRACE(std::string(filter->name) + " " + levelName(body.level));
            Image reference = outputBuffer();
            ASSERT_EQ(run(body.call, input, reference, Scalars()), 0);
            for (const auto& [p0, p13] :
                 std::vector<std::pair<int32_t, bool>>{{0, false}, {-1, true}, {INT_MAX, true}}) {
                Scalars scalars;
                scalars.p0 = p0;
                scalars.p13 = p13;
                Image output = outputBuffer();
                ASSERT_EQ(run(body.call, input, output, scalars), 0);
                EXPECT_TRUE(sameBits(output, reference)) << "p0 " << p0 << ", flag " << p13;
            }
        }
}

TEST(ShadowHighlightFiltersTest, EveryBodyFollowsTheModel)
{
    Image input = inputBuffer();
    for (float p9 : {0.775f, 1.225f}) {
        model::Params params;
        params.p9 = p9;
        const model::Result expected = model::run(testImage(), params);
        Scalars scalars;
        scalars.p9 = p9;
        for (const CompiledFilter* filter : bothFilters())
            for (const CompiledFilterBody& body : filter->bodies) {
                SCOPED_TRACE(std::string(filter->name) + " " + levelName(body.level) + " p9 " + std::to_string(p9));
                Image output = outputBuffer();
                ASSERT_EQ(run(body.call, input, output, scalars), 0);
                double worst = 0;
                output.for_each_element([&](int x, int y, int c) {
                    worst = std::max(worst, unitsApart(output(x, y, c), expected.output(x, y, c)));
                });
                // Polynomial exp and log, and fused multiply-adds in the AVX2 body.
                EXPECT_LE(worst, 16.0);
            }
    }
}

TEST(ShadowHighlightFiltersTest, BothFiltersReportThroughOneHandler)
{
    Image input = inputBuffer();
    Scalars noLevels;
    noLevels.p1 = 0;
    Scalars notFinite;
    notFinite.p5 = std::numeric_limits<float>::infinity();
    const ShadowHighlightFilters& filters = shadowHighlightFilters();
    {
        HalideRuntimeHooks hooks;
        Image output = outputBuffer();
        EXPECT_EQ(run(filters.parallel.call, input, output, noLevels), halide_error_code_requirement_failed);
        EXPECT_EQ(run(filters.serial.call, input, output, notFinite), halide_error_code_requirement_failed);
        const std::vector<std::string> errors = hooks.errors();
        ASSERT_EQ(errors.size(), 2u);
        EXPECT_NE(errors[0].find("p1"), std::string::npos) << errors[0];
        EXPECT_NE(errors[1].find("p5 must be finite"), std::string::npos) << errors[1];
    }

    // Without the hooks the reports go to the application log.
    QList<QByteArray> lines;
    ApplicationLog::instance()->setSystemLogSink([&](const QByteArray& line) { lines.append(line); });
    Image output = outputBuffer();
    const int parallelResult = run(filters.parallel.call, input, output, noLevels);
    const int serialResult = run(filters.serial.call, input, output, notFinite);
    ApplicationLog::instance()->setSystemLogSink(&platform::writeSystemLog);
    EXPECT_EQ(parallelResult, halide_error_code_requirement_failed);
    EXPECT_EQ(serialResult, halide_error_code_requirement_failed);
    ASSERT_EQ(lines.size(), 2);
    for (const QByteArray& line : lines)
        EXPECT_TRUE(line.contains("[Warning] - Shadow and highlight filter: ")) << line.constData();
    EXPECT_TRUE(lines[0].contains("p1")) << lines[0].constData();
    EXPECT_TRUE(lines[1].contains("p5 must be finite")) << lines[1].constData();
}

TEST(ShadowHighlightFiltersTest, RuntimePoolTakesTheProgramsThreadBudget)
{
    shadowHighlightFilters();
    const int before = halide_set_num_threads(1);
    halide_set_num_threads(before);
    EXPECT_EQ(before, QThreadPool::globalInstance()->maxThreadCount());
}

TEST(ShadowHighlightFiltersTest, RefusedAllocationFailsTheCallAndFreesEverything)
{
    HalideRuntimeHooks hooks;
    hooks.setTaskOrder(HalideRuntimeHooks::TaskOrder::Serial);
    Image input = inputBuffer();
    for (const CompiledFilter* filter : bothFilters())
        for (const CompiledFilterBody& body : filter->bodies) {
            SCOPED_TRACE(std::string(filter->name) + " " + levelName(body.level));
            Image output = outputBuffer();
            hooks.reset();
            ASSERT_EQ(run(body.call, input, output, Scalars()), 0);
            const int requests = hooks.allocationRequests();
            EXPECT_GT(requests, 10);
            EXPECT_EQ(hooks.liveBlocks(), 0u);
            EXPECT_GT(hooks.peakBytes(), size_t(kWidth) * kHeight * sizeof(float));
            for (int n = 1; n <= requests; ++n) {
                hooks.reset();
                hooks.failAllocation(n);
                EXPECT_EQ(run(body.call, input, output, Scalars()), halide_error_code_out_of_memory) << "request " << n;
                EXPECT_EQ(hooks.liveBlocks(), 0u) << "request " << n;
                EXPECT_EQ(hooks.errors().size(), 1u) << "request " << n;
            }
        }
}

TEST(ShadowHighlightFiltersTest, RefusedLoopFailsTheCallWithItsCodeAndFreesEverything)
{
    HalideRuntimeHooks hooks;
    Image input = inputBuffer();
    constexpr int kCode = -1234;
    for (const CompiledFilter* filter : bothFilters())
        for (const CompiledFilterBody& body : filter->bodies) {
            SCOPED_TRACE(std::string(filter->name) + " " + levelName(body.level));
            Image output = outputBuffer();
            hooks.reset();
            ASSERT_EQ(run(body.call, input, output, Scalars()), 0);
            const int loops = hooks.loops();
            EXPECT_GE(loops, kChannels);
            for (int n = 1; n <= loops; ++n) {
                hooks.reset();
                hooks.failLoop(n, kCode);
                EXPECT_EQ(run(body.call, input, output, Scalars()), kCode) << "loop " << n;
                EXPECT_EQ(hooks.liveBlocks(), 0u) << "loop " << n;
            }
        }
}

TEST(ShadowHighlightFiltersTest, TaskOrderDoesNotChangeTheOutput)
{
    HalideRuntimeHooks hooks;
    Image input = inputBuffer();
    for (const CompiledFilter* filter : bothFilters())
        for (const CompiledFilterBody& body : filter->bodies) {
            SCOPED_TRACE(std::string(filter->name) + " " + levelName(body.level));
            Image pooled = outputBuffer();
            hooks.setTaskOrder(HalideRuntimeHooks::TaskOrder::Pool);
            ASSERT_EQ(run(body.call, input, pooled, Scalars()), 0);
            for (HalideRuntimeHooks::TaskOrder order :
                 {HalideRuntimeHooks::TaskOrder::Serial, HalideRuntimeHooks::TaskOrder::Reversed}) {
                Image output = outputBuffer();
                hooks.setTaskOrder(order);
                ASSERT_EQ(run(body.call, input, output, Scalars()), 0);
                EXPECT_TRUE(sameBits(output, pooled));
            }
        }
}
