#include "GenFilter/filters/DefringeStage.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <thread>

#include <gtest/gtest.h>

#include "DefringeFixtures.h"
#include "FrameworkLib/mediaitems/MediaParams.h"
#include "FrameworkLib/render/ActiveItemRenderCacheInterface.h"
#include "FrameworkLib/render/RenderContext.h"
#include "FrameworkLib/render/RenderParameters.h"
#include "FrameworkLib/render/RenderPipelineRunner.h"
#include "FrameworkLib/settings/ParameterKey.h"
#include "FrameworkLib/settings/ParameterRegistry.h"
#include "GenFilter/filters/LensDefringe.h"
#include "GenFilter/filters/StrovanFilter.h"
#include "GenFilter/filters/StrovanRenderPipeline.h"
#include "kslib/KSTypeDefinitions.h"

using namespace defringetest;

namespace {

constexpr const char* kActive = R"({"enabled":true,"saturation":0,"sensitivity":0.6,"size":%1})";

QString activeAt(double size)
{
    return QString::fromUtf8(kActive).arg(size);
}

// One render of the stage as the runner drives it: the input is the image over the rectangle
// the stage asks for, clipped to the image, and the frame is the whole image.
struct StageRender
{
    DummyAbortTester abort;
    RenderParameters params;
    DefringeStage stage{nullptr};

    StageRender(const QString& settings, double scale = 1.0, int tiles = 1)
    {
        params.abortTester = &abort;
        params.inverseScale = scale;
        params.tileCount = tiles;
        params.parameters.setValue(paramKey("DFel"), true);
        params.parameters.setValue(paramKey("DFfr"), settings);
    }
    IntRect inputRectFor(const IntRect& output, const IntRect& image)
    {
        IntRect space = image;
        IntRect r = stage.InputRectForOutputRect(output, image, params, space);
        r.Intersect(image);
        return r;
    }
    std::shared_ptr<KSImageBuffer> run(const std::shared_ptr<KSImageBuffer>& image, const IntRect& output)
    {
        params.outputBounds = image->bounds;
        params.input = KSImageBuffer::viewOf(image, inputRectFor(output, image->bounds));
        params.stageOutputRect = output;
        params.output.reset();
        ActiveItemRenderCacheInterface cache;
        EXPECT_EQ(stage.Process(params, std::make_shared<DummyProgressUpdateSink>(), cache), kKSResultSuccess);
        return params.output;
    }
};

void expectSameCrop(const KSImageBuffer& part, const KSImageBuffer& whole, const char* what)
{
    const IntRect& b = part.bounds;
    for (int y = b.top; y < b.bottom; ++y)
        ASSERT_EQ(
            0,
            std::memcmp(pixel(part, b.left, y), pixel(whole, b.left, y), size_t(b.Width()) * size_t(part.pixelBytes)))
            << what << " row " << y;
}

} // namespace

TEST(DefringeStage, HandsItsInputOnWhenInactive)
{
    const IntRect bounds(0, 0, 40, 20);
    auto image = floatImage(bounds);
    stepEdge(*image, 20);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        QVariant enabled;
        QString settings;
        double scale;
    };
    const Case cases[] = {
        {false, activeAt(3), 1.0},
        {QVariant(), activeAt(3), 1.0},
        {true, QString(), 1.0},
        {true, QStringLiteral("not json"), 1.0},
        {true, QStringLiteral(R"({"enabled":false,"saturation":0})"), 1.0},
        {true, QStringLiteral(R"({"enabled":true,"saturation":1})"), 1.0},
        {true, activeAt(1), 4.0}, // radius 0.25
        {true, activeAt(3), 0.0},
        {true, activeAt(3), nan},
    };
    for (const Case& c : cases) {
        StageRender render(c.settings, c.scale, 4);
        render.params.parameters.setValue(paramKey("DFel"), c.enabled);
        render.params.input = image;
        render.params.stageOutputRect = bounds;
        EXPECT_TRUE(render.stage.DivideIntoTasks(4, &render.params).empty()) << c.settings.toStdString();
        EXPECT_EQ(render.params.output, image) << c.settings.toStdString();
        EXPECT_EQ(render.inputRectFor(IntRect(10, 5, 20, 10), bounds), IntRect(10, 5, 20, 10));
    }

    // Active, but not float ProPhoto.
    StageRender render(activeAt(3));
    auto sixteen = std::make_shared<KSImageBuffer>(image->organization, bounds, 2, false);
    render.params.input = sixteen;
    render.params.stageOutputRect = bounds;
    EXPECT_TRUE(render.stage.DivideIntoTasks(4, &render.params).empty());
    EXPECT_EQ(render.params.output, sixteen);
}

TEST(DefringeStage, AsksForTheBorderOfItsRadius)
{
    const IntRect image(0, 0, 400, 300);
    const IntRect out(100, 100, 200, 150);
    struct Case
    {
        double size, scale;
        int border;
    };
    for (const Case& c : {Case{3, 1, 10}, Case{7, 1, 22}, Case{10, 1, 31}, Case{3, 2, 5}, Case{3, 0.01, 31}}) {
        StageRender render(activeAt(c.size), c.scale);
        EXPECT_EQ(render.inputRectFor(out, image), out.Expanded(c.border)) << c.size << " / " << c.scale;
        EXPECT_LE(c.border, int(LensDefringe::maximumMargin()));
    }
}

// Strips of any count and renders of any region give the crop of one whole render, bit for
// bit: on dense blocks, and on a lone stripe just beyond a fixed 20-pixel margin of the first
// region, whose faint reach a render with too small an input would miss.
TEST(DefringeStage, StripsAndRegionsEqualTheWholeRender)
{
    const IntRect bounds(0, 0, 200, 120);
    auto dense = floatImage(bounds, true);
    blocks(*dense);
    auto sparse = floatImage(bounds, true);
    fill(*sparse, [](int x, int, float* p) {
        const bool stripe = x >= 141 && x < 146;
        p[0] = stripe ? 0.9f : 0.3f;
        p[1] = stripe ? 0.9f : 0.1f;
        p[2] = stripe ? 0.9f : 0.45f;
    });
    const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
    for (const auto& image : {dense, sparse}) {
        fill(*image, [](int, int, float* p) { p[3] = 0.5f; });
        for (double size : {3.0, 7.0, 10.0}) {
            const auto whole = StageRender(activeAt(size), 1.0, 1).run(image, bounds);
            ASSERT_TRUE(whole && whole != image);
            EXPECT_NE(0, std::memcmp(whole->data, image->data, size_t(whole->rowBytes) * 120)) << size;
            EXPECT_EQ(pixel(*whole, 7, 9)[3], 0.5f);
            for (int strips : {3, 8, cores, 500}) {
                StageRender render(activeAt(size), 1.0, strips);
                const auto striped = render.run(image, bounds);
                expectSameCrop(*striped, *whole, "strips");
            }
            for (const IntRect& region : {IntRect(60, 40, 120, 80), IntRect(0, 0, 40, 30), IntRect(160, 100, 200, 120),
                                          IntRect(70, 10, 79, 100)}) {
                const auto part = StageRender(activeAt(size), 1.0, 3).run(image, region);
                ASSERT_EQ(part->bounds, region);
                expectSameCrop(*part, *whole, "region");
            }
        }
    }
    // More strips than rows: one per row.
    StageRender render(activeAt(3));
    render.params.input = dense;
    render.params.stageOutputRect = IntRect(0, 0, 160, 10);
    EXPECT_EQ(render.stage.DivideIntoTasks(500, &render.params).size(), 10u);
}

// An image narrower than the dilation's window (K = 19) is defringed too.
TEST(DefringeStage, NarrowOutput)
{
    const IntRect bounds(0, 0, 10, 30);
    auto image = floatImage(bounds);
    stepEdge(*image, 5);
    const auto one = StageRender(activeAt(3), 1.0, 1).run(image, bounds);
    ASSERT_TRUE(one && one != image);
    EXPECT_LT(lchOf(pixel(*one, 4, 15)).c, 4e-3f);
    EXPECT_GT(lchOf(pixel(*image, 4, 15)).c, 0.1f);
    expectSameCrop(*StageRender(activeAt(3), 1.0, 4).run(image, bounds), *one, "strips");
}

// A strip that no engine can process carries its input on, not the pixels as allocated.
TEST(DefringeStage, StripWithoutAWorkingEngineCarriesItsInput)
{
    const IntRect bounds(0, 0, 12, 6);
    auto image = floatImage(bounds);
    blocks(*image);
    auto output = floatImage(bounds);
    fill(*output, [](int, int, float* p) { p[0] = p[1] = p[2] = std::numeric_limits<float>::quiet_NaN(); });
    StageRender render(activeAt(3));
    render.params.input = image;
    render.params.outputBounds = bounds;
    DefringeTask task(&render.stage, &render.params, KSImageBuffer::viewOf(output, IntRect(0, 2, 12, 4)), 0, 1,
                      nullptr);
    task.Run();
    expectSameCrop(*KSImageBuffer::viewOf(output, IntRect(0, 2, 12, 4)), *image, "strip");
}

// Through the product's whole stage list: a default edit with settings in 'DFfr' changes the
// pixels beside a coloured edge, and with 'DFel' off it does not.
TEST(DefringeStage, ActsInTheProductPipeline)
{
    ParameterRegistry::ScopedOverride registry;
    StrovanFilter filter;
    filter.declareParameters();
    const IntRect bounds(0, 0, 48, 24);
    auto source = std::make_shared<KSImageBuffer>(PixelOrganization(ColorModelRGB, 3, false, kColorSpaceProPhoto),
                                                  bounds, 2, false);
    source->maxValue = 65535;
    for (int y = 0; y < 24; ++y) {
        auto* row = reinterpret_cast<uint16_t*>(source->PixelAddress(0, y));
        for (int x = 0; x < 48; ++x) {
            const bool left = x < 24;
            row[3 * x] = left ? 20000 : 60000;
            row[3 * x + 1] = left ? 5000 : 62000;
            row[3 * x + 2] = left ? 30000 : 60000;
        }
    }
    auto render = [&](bool enabled) {
        MediaParams params;
        params.setValue(paramKey("DFel"), enabled);
        params.setValue(paramKey("DFfr"), QStringLiteral(R"({"enabled":true,"saturation":0,"size":2})"));
        auto destination = std::make_shared<KSImageBuffer>(source->organization, bounds, 2, false);
        destination->maxValue = 65535;
        RenderContext context(nullptr, 1, 2, params, false, false, false, bounds, bounds, bounds, bounds, 0, 0, source,
                              nullptr, destination, nullptr);
        std::shared_ptr<RenderPipeline> pipeline = std::make_shared<StrovanRenderPipeline>();
        EXPECT_EQ(RunSinglePipeline(context, pipeline), kKSResultSuccess);
        return destination;
    };
    const auto off = render(false);
    const auto on = render(true);
    auto at = [](const KSImageBuffer& image, int x, int y) {
        return reinterpret_cast<const uint16_t*>(image.PixelAddress(x, y));
    };
    const uint16_t* plain = at(*off, 23, 12);
    const uint16_t* defringed = at(*on, 23, 12);
    EXPECT_TRUE(plain[0] != defringed[0] || plain[1] != defringed[1] || plain[2] != defringed[2]);
    // Grey-ward: the spread between the channels shrinks.
    EXPECT_LT(std::max({defringed[0], defringed[1], defringed[2]})
                  - std::min({defringed[0], defringed[1], defringed[2]}),
              std::max({plain[0], plain[1], plain[2]}) - std::min({plain[0], plain[1], plain[2]}));
    EXPECT_EQ(0, std::memcmp(at(*on, 2, 12), at(*off, 2, 12), 6));
}
