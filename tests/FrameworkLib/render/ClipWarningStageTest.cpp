#include <cmath>

#include <gtest/gtest.h>

#include "FrameworkLib/render/ActiveItemRenderCacheInterface.h"
#include "FrameworkLib/render/ClipWarningStage.h"
#include "FrameworkLib/render/RenderContext.h"
#include "FrameworkLib/render/RenderParameters.h"
#include "FrameworkLib/render/RenderPipeline.h"
#include "kslib/KSImageBuffer.h"

namespace {

struct Px
{
    float c[4];
};

// Runs the stage over a row of RGBA float pixels; returns the marked pixels.
std::vector<Px> runClip(const char (&mode)[5], const std::vector<Px>& in, int tiles, float black = 0.5f / 255.f,
                        float white = 254.5f / 255.f, KSResult* result = nullptr)
{
    RenderPipeline pipe;
    ClipWarningStage stage(&pipe, renderParamKey(mode), black, white);
    PixelOrganization org(ColorModelRGB, 3, true);
    const int n = int(in.size());
    auto image = std::make_shared<KSImageBuffer>(org, IntRect(0, 0, 1, n), 4, false);
    for (int y = 0; y < n; ++y)
        std::copy(in[size_t(y)].c, in[size_t(y)].c + 4, reinterpret_cast<float*>(image->PixelAddress(0, y)));
    DummyAbortTester never;
    RenderParameters params;
    params.input = image;
    params.abortTester = &never;
    params.tileCount = tiles;
    ActiveItemRenderCacheInterface cache;
    const KSResult r = stage.Process(params, std::make_shared<DummyProgressUpdateSink>(), cache);
    if (result)
        *result = r;
    std::vector<Px> out(in.size());
    for (int y = 0; y < n && params.output; ++y)
        std::copy_n(reinterpret_cast<const float*>(params.output->PixelAddress(0, y)), 4, out[size_t(y)].c);
    return out;
}

void expectPx(const Px& p, float a, float b, float c, float alpha)
{
    EXPECT_FLOAT_EQ(p.c[0], a);
    EXPECT_FLOAT_EQ(p.c[1], b);
    EXPECT_FLOAT_EQ(p.c[2], c);
    EXPECT_FLOAT_EQ(p.c[3], alpha);
}

} // namespace

TEST(ClipWarningStage, MarksByMode)
{
    const std::vector<Px> in = {{{0, 0, 0, 0.3f}}, {{1, 0.2f, 0.2f, 0.7f}}, {{0.5f, 0.6f, 0.7f, 1}}};
    auto ob = runClip("PVob", in, 2);
    expectPx(ob[0], 0, 0, 1, 0.3f);
    expectPx(ob[1], 1, 0.2f, 0.2f, 0.7f);
    auto ow = runClip("PVow", in, 2);
    expectPx(ow[0], 0, 0, 0, 0.3f);
    expectPx(ow[1], 1, 0, 0, 0.7f);
    auto sb = runClip("PVsb", in, 3);
    expectPx(sb[0], 0, 0, 0, 0.3f);
    expectPx(sb[2], 1, 1, 1, 1);
    auto sw = runClip("PVsw", in, 1);
    expectPx(sw[1], 1, 0, 0, 0.7f);
    expectPx(sw[2], 0, 0, 0, 1);
    // Both tests pass when black >= white: the black marker wins.
    auto bo = runClip("PVbo", {{{0.5f, 0.5f, 0.5f, 1}}}, 1, 0.6f, 0.4f);
    expectPx(bo[0], 0, 0, 1, 1);
    // Another mode leaves the copy; one strip equals many.
    auto none = runClip("BKpp", in, 1);
    expectPx(none[2], 0.5f, 0.6f, 0.7f, 1);
    auto many = runClip("PVbo", in, 3), one = runClip("PVbo", in, 1);
    for (size_t i = 0; i < in.size(); ++i)
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(many[i].c[k], one[i].c[k]);
}
