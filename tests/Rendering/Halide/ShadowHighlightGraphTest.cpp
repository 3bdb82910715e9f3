// The whole shadow and highlight graph, JIT-compiled once with every stage at root and each
// stage also written out through a probe, against the plain float model on a tiny image.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Rendering/Halide/ShadowHighlightGraph.h"
#include "Rendering/Halide/ShadowHighlightRootSchedule.h"
#include "ShadowHighlightModel.h"

using namespace shadowhighlight;
using Halide::Buffer;
using Halide::Expr;
using Halide::Func;

namespace {

constexpr int kWidth = 20;
constexpr int kHeight = 12;
constexpr int kChannels = 3;

model::Image testImage()
{
    model::Image image{kWidth, kHeight, kChannels, {}};
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            for (int c = 0; c < kChannels; ++c) {
                // Dark and bright areas, so both masks have work, with a fine texture.
                const float wave = 0.5f + 0.5f * std::sin(0.35f * float(x) + 0.25f * float(y) + 1.3f * float(c));
                image.data.push_back(0.9f * wave * wave + 0.01f * float((x * 7 + y * 13 + c * 5) % 11));
            }
    return image;
}

// One probe per stage: the stage written over the model's region of it.
struct Probe
{
    std::string name;
    Func func;
    const model::Plane* plane = nullptr; // null for the remap table
};

class ShadowHighlightGraphTest : public ::testing::Test
{
protected:
    struct Compiled
    {
        Halide::ImageParam input{Halide::Float(32), 3, "inputImage"};
        Halide::Param<int> p0{"p0"}, p1{"p1"};
        Halide::Param<float> p2{"p2"}, p3{"p3"}, p5{"p5"}, p9{"p9"}, p6{"p6"}, p7{"p7"}, p8{"p8"}, p10{"p10"},
            p11{"p11"}, p12{"p12"};
        Halide::Param<bool> p13{"p13"};
        ShadowHighlightGraph graph;
        std::vector<Func> stages;
        std::vector<std::string> names;
        Halide::Pipeline pipeline;
    };
    static std::unique_ptr<Compiled> compiled;
    static std::string lastError;

    static void SetUpTestSuite()
    {
        compiled = std::make_unique<Compiled>();
        Compiled& c = *compiled;
        // Channels interleaved, as the filter's callers hand them over.
        c.input.dim(0).set_stride(Expr());
        c.input.dim(2).set_stride(1);
        ShadowHighlightInputs in;
        in.image = c.input;
        in.setBounds(c.input.dim(0), c.input.dim(1), c.input.dim(2));
        in.p0 = c.p0;
        in.p1 = c.p1;
        in.p2 = c.p2;
        in.p3 = c.p3;
        in.p5 = c.p5;
        in.p9 = c.p9;
        in.p6 = c.p6;
        in.p7 = c.p7;
        in.p8 = c.p8;
        in.p10 = c.p10;
        in.p11 = c.p11;
        in.p12 = c.p12;
        in.p13 = c.p13;
        c.graph = buildShadowHighlightGraph(in);
        scheduleAllAtRoot(c.graph, 8, true);

        Halide::Var x("x"), y("y"), z("z");
        std::vector<Func> outputs;
        for (const Func& f : c.graph.funcs()) {
            if (f.name() == c.graph.shadowPyramid[0].name() || f.name() == c.graph.output.name())
                continue;
            Func probe("probe_" + f.name());
            if (f.dimensions() == 1)
                probe(x, y, z) = f(x);
            else if (f.dimensions() == 2)
                probe(x, y, z) = f(x, y);
            else
                probe(x, y, z) = f(x, y, z);
            outputs.push_back(probe);
            c.names.push_back(f.name());
        }
        outputs.push_back(c.graph.output);
        c.names.push_back(c.graph.output.name());
        c.pipeline = Halide::Pipeline(outputs);
        c.graph.addRequirements(c.pipeline);
        c.pipeline.jit_handlers().custom_error
            = [](Halide::JITUserContext*, const char* message) { lastError = message; };
        c.pipeline.compile_jit();
    }

    static void TearDownTestSuite() { compiled.reset(); }

    // The model's plane for a stage of the graph (by the Func's own name, which Halide may have
    // made unique), or null for the remap table.
    static const model::Plane* modelPlane(const model::Result& r, const std::string& name)
    {
        const ShadowHighlightGraph& g = compiled->graph;
        const std::vector<std::pair<const Func*, const model::Plane*>> pairs
            = {{&g.intensity, &r.intensity},
               {&g.shadowMask, &r.shadowMask},
               {&g.highlights, &r.color},
               {&g.color, &r.color},
               {&g.color2, &r.color2},
               {&g.shadowIntensity, &r.shadowIntensity},
               {&g.shadowMask1, &r.shadowMask1},
               {&g.shadowColor, &r.shadowColor},
               {&g.output, &r.output}};
        for (const auto& [func, plane] : pairs)
            if (func->name() == name)
                return plane;
        for (size_t j = 0; j < 6; ++j) {
            if (j > 0 && name == g.highlightGuide[j].name())
                return &r.highlightGuide[j];
            if (j > 0 && name == g.highlightPyramid[j].name())
                return &r.highlightPyramid[j];
            if (name == g.highlightOut[j].name())
                return &r.highlightOut[j];
            if (j > 0 && name == g.shadowPyramid[j].name())
                return &r.shadowPyramid[j];
            if (j > 0 && name == g.shadowGuide[j].name())
                return &r.shadowGuide[j];
            if (name == g.shadowOut[j].name())
                return &r.shadowOut[j];
        }
        return nullptr;
    }

    struct Run
    {
        std::vector<Buffer<float>> buffers;
        int status = 0;
        std::string error;
    };

    // Realises every probe over the model's regions of its stage.
    static Run realize(const model::Image& image, const model::Params& p, const model::Result& regions)
    {
        Compiled& c = *compiled;
        Buffer<float> in = Buffer<float>::make_interleaved(image.width, image.height, image.channels);
        std::memcpy(in.data(), image.data.data(), image.data.size() * sizeof(float));
        c.input.set(in);
        c.p0.set(6);
        c.p1.set(p.p1);
        c.p2.set(p.p2);
        c.p3.set(p.p3);
        c.p5.set(p.p5);
        c.p9.set(p.p9);
        c.p6.set(p.p6);
        c.p7.set(p.p7);
        c.p8.set(p.p8);
        c.p10.set(p.p10);
        c.p11.set(p.p11);
        c.p12.set(p.p12);
        c.p13.set(false);

        Run run;
        std::vector<Buffer<>> outputs;
        for (const std::string& name : c.names) {
            Buffer<float> b;
            if (name == compiled->graph.remap.name()) {
                b = Buffer<float>(int(regions.remap.size()), 1, 1);
                b.set_min(regions.remapLo, 0, 0);
            } else {
                const model::Plane* plane = modelPlane(regions, name);
                if (plane == nullptr)
                    throw std::logic_error("no model stage for " + name);
                b = Buffer<float>(plane->width, plane->height, plane->planes);
                b.set_min(plane->x0, plane->y0, 0);
            }
            run.buffers.push_back(b);
            outputs.push_back(b);
        }
        // With an error handler of its own installed, a failed run reports through it and
        // realize returns normally.
        lastError.clear();
        c.pipeline.realize(Halide::Realization(outputs));
        run.error = lastError;
        run.status = lastError.empty() ? 0 : -1;
        return run;
    }

    // Difference in units of the float spacing at max(|a|, |b|, 1). The graph's polynomial exp
    // and log and the host build's fused products stay within 16 such units of the model's C
    // library forms (10 at most on the test image), also after the double exponential.
    static double unitsApart(float a, float b)
    {
        const float scale = std::max({std::fabs(a), std::fabs(b), 1.0f});
        return std::fabs(double(a) - double(b)) / double(std::nextafter(scale, 2 * scale) - scale);
    }
};

std::unique_ptr<ShadowHighlightGraphTest::Compiled> ShadowHighlightGraphTest::compiled;
std::string ShadowHighlightGraphTest::lastError;

} // namespace

// Every stage against the model, with the highlight side on (p9 < 1) and off (p9 >= 1).
TEST_F(ShadowHighlightGraphTest, EveryStageMatchesTheModel)
{
    const model::Image image = testImage();
    for (float p9 : {0.775f, 1.225f}) {
        model::Params params;
        params.p9 = p9;
        const model::Result expected = model::run(image, params);
        const Run run = realize(image, params, expected);
        ASSERT_EQ(run.status, 0) << run.error;
        double worstOverall = 0;
        for (size_t s = 0; s < compiled->names.size(); ++s) {
            const std::string& name = compiled->names[s];
            const Buffer<float>& got = run.buffers[s];
            double worst = 0;
            if (name == compiled->graph.remap.name()) {
                for (int i = 0; i < int(expected.remap.size()); ++i)
                    worst = std::max(worst, unitsApart(got(expected.remapLo + i, 0, 0), expected.remap[size_t(i)]));
            } else {
                const model::Plane* plane = modelPlane(expected, name);
                if (name == compiled->graph.highlights.name()) // stored only as its inverse transform, color
                    continue;
                for (int k = 0; k < plane->planes; ++k)
                    for (int y = plane->y0; y < plane->y0 + plane->height; ++y)
                        for (int x = plane->x0; x < plane->x0 + plane->width; ++x) {
                            const float want = (*plane)(x, y, k);
                            ASSERT_TRUE(std::isfinite(want)) << name;
                            worst = std::max(worst, unitsApart(got(x, y, k), want));
                        }
            }
            EXPECT_LE(worst, 16.0) << name << " with p9 " << p9;
            worstOverall = std::max(worstOverall, worst);
        }
        RecordProperty("worst_units_p9_" + std::to_string(int(p9 * 1000)), int(worstOverall));
    }
}

TEST_F(ShadowHighlightGraphTest, IntensityOfBlackWhiteAndGrey)
{
    model::Image image{kWidth, kHeight, kChannels, std::vector<float>(size_t(kWidth * kHeight * kChannels), 0.3f)};
    const float pixels[3][3] = {{0, 0, 0}, {1, 1, 1}, {0.5f, 0.25f, 0.1f}};
    for (int i = 0; i < 3; ++i)
        for (int c = 0; c < 3; ++c)
            image.data[size_t((5 * kWidth + 5 + 3 * i) * kChannels + c)] = pixels[i][c];
    const model::Result expected = model::run(image, model::Params());
    const Run run = realize(image, model::Params(), expected);
    ASSERT_EQ(run.status, 0) << run.error;
    const auto& names = compiled->names;
    const Buffer<float>& intensity
        = run.buffers[size_t(std::find(names.begin(), names.end(), compiled->graph.intensity.name()) - names.begin())];
    const Buffer<float>& shadowIntensity = run.buffers[size_t(
        std::find(names.begin(), names.end(), compiled->graph.shadowIntensity.name()) - names.begin())];
    EXPECT_NEAR(intensity(5, 5, 0), 0.0627451f, 1e-7f);
    EXPECT_NEAR(intensity(8, 5, 0), 0.51509f, 1e-5f);
    EXPECT_NEAR(intensity(11, 5, 0), 0.26066f, 1e-5f);
    EXPECT_NEAR(shadowIntensity(8, 5, 0), 0.92174506f, 1e-7f);
}

// One bad pixel may spoil itself, but nothing that its pyramid levels reach: a pixel without a
// finite intensity counts as black there, and the rest of the picture stays finite.
TEST_F(ShadowHighlightGraphTest, BadPixelsLeaveTheRestFinite)
{
    constexpr int badX = 9, badY = 6;
    auto withPixel = [](float value) {
        model::Image image = testImage();
        for (int c = 0; c < kChannels; ++c)
            image.data[size_t((badY * kWidth + badX) * kChannels + c)] = value;
        return image;
    };
    const model::Result regions = model::run(testImage(), model::Params());
    const float inf = std::numeric_limits<float>::infinity();
    for (float p9 : {0.775f, 1.225f}) {
        model::Params params;
        params.p9 = p9;
        const Run black = realize(withPixel(0.0f), params, regions);
        ASSERT_EQ(black.status, 0) << black.error;
        for (float value : {std::numeric_limits<float>::quiet_NaN(), inf, -inf, -0.7f, 3e9f}) {
            const Run run = realize(withPixel(value), params, regions);
            ASSERT_EQ(run.status, 0) << run.error;
            // Where both intensities have no value the pixel weighs exactly as black elsewhere.
            const bool asBlack = !std::isfinite(value);
            const Buffer<float>& out = run.buffers.back();
            int spoiled = 0, changed = 0;
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x)
                    for (int c = 0; c < kChannels; ++c) {
                        if (x == badX && y == badY)
                            continue;
                        spoiled += !std::isfinite(out(x, y, c));
                        changed += asBlack && std::fabs(out(x, y, c) - black.buffers.back()(x, y, c)) > 1e-6f;
                    }
            EXPECT_EQ(spoiled, 0) << "bad value " << value << ", p9 " << p9;
            EXPECT_EQ(changed, 0) << "bad value " << value << ", p9 " << p9;
        }
    }
}

// Scalars that would make the whole picture NaN stop the filter with a requirement report.
TEST_F(ShadowHighlightGraphTest, ScalarsThatGiveNoPictureAreRefused)
{
    const model::Image image = testImage();
    const model::Result regions = model::run(image, model::Params());
    struct Case
    {
        const char* what;
        model::Params params;
    };
    std::vector<Case> cases(4);
    cases[0] = {"p1 = 1", {}};
    cases[0].params.p1 = 1;
    cases[1] = {"p2 = 0", {}};
    cases[1].params.p2 = 0.0f;
    cases[2] = {"p9 = NaN", {}};
    cases[2].params.p9 = std::numeric_limits<float>::quiet_NaN();
    cases[3] = {"p12 = inf", {}};
    cases[3].params.p12 = std::numeric_limits<float>::infinity();
    for (const Case& c : cases) {
        const Run run = realize(image, c.params, regions);
        EXPECT_NE(run.status, 0) << c.what;
        EXPECT_NE(run.error.find("Requirement Failed"), std::string::npos) << c.what << ": " << run.error;
    }
    EXPECT_EQ(realize(image, model::Params(), regions).status, 0);
}
