#include <atomic>
#include <cstring>

#include <gtest/gtest.h>

#include "FrameworkLib/core/Service.h"
#include "FrameworkLib/mediaitems/MediaParams.h"
#include "FrameworkLib/render/ActiveItemRenderCacheInterface.h"
#include "FrameworkLib/render/ImageBufferOperations.h"
#include "FrameworkLib/render/ProductPipelineFactories.h"
#include "FrameworkLib/render/ProgressAbortDelegate.h"
#include "FrameworkLib/render/RenderContext.h"
#include "FrameworkLib/render/RenderParameters.h"
#include "FrameworkLib/render/RenderPipelineRunner.h"
#include "FrameworkLib/render/UtilityRenderPipelines.h"
#include "FrameworkLib/settings/ParameterKey.h"
#include "kslib/KSImageBuffer.h"

#include "TestParameters.h"

namespace {

typedef std::shared_ptr<KSImageBuffer> ImagePtr;

ImagePtr pattern(const IntRect& r, int bytes, int code = 1, int colorSpace = 1003)
{
    PixelOrganization org(ColorModelRGB, 3, false, colorSpace);
    org.orientation = code;
    auto img = std::make_shared<KSImageBuffer>(org, r, bytes, false);
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            for (int c = 0; c < 3; ++c) {
                const int v = (x * 37 + y * 11 + c * 5) % 200;
                unsigned char* p = img->PixelAddress(x, y) + c * bytes;
                if (bytes == 1)
                    *p = (unsigned char)v;
                else if (bytes == 2)
                    *reinterpret_cast<unsigned short*>(p) = (unsigned short)(v * 100);
                else
                    *reinterpret_cast<float*>(p) = float(v) / 200.0f;
            }
    return img;
}

double sampleAt(const KSImageBuffer& b, int x, int y, int c)
{
    const unsigned char* p = b.PixelAddress(x, y) + c * b.sampleBytes;
    if (b.sampleBytes == 1)
        return *p;
    if (b.sampleBytes == 2)
        return *reinterpret_cast<const unsigned short*>(p);
    return *reinterpret_cast<const float*>(p);
}

bool samePixels(const KSImageBuffer& a, const KSImageBuffer& b)
{
    if (!(a.bounds == b.bounds) || a.sampleBytes != b.sampleBytes)
        return false;
    for (int y = a.bounds.top; y < a.bounds.bottom; ++y)
        for (int x = a.bounds.left; x < a.bounds.right; ++x)
            for (int c = 0; c < 3; ++c)
                if (sampleAt(a, x, y, c) != sampleAt(b, x, y, c))
                    return false;
    return true;
}

// The pixels of rect of source in a new image whose top-left corner is at `to`.
ImagePtr movedCopy(const KSImageBuffer& source, const IntRect& rect, const Vector2<int>& to)
{
    IntRect moved(rect);
    moved.Offset(Vector2<int>(to.x - rect.left, to.y - rect.top));
    auto img = std::make_shared<KSImageBuffer>(source.organization, moved, source.sampleBytes, false);
    img->maxValue = source.maxValue;
    for (int y = rect.top; y < rect.bottom; ++y)
        std::memcpy(img->PixelAddress(moved.left, moved.top + y - rect.top), source.PixelAddress(rect.left, y),
                    size_t(rect.Width()) * size_t(source.pixelBytes));
    return img;
}

// Same pixels, a's bounds being b's moved to a's top-left corner.
bool samePixelsMoved(const KSImageBuffer& a, const KSImageBuffer& b)
{
    if (a.bounds.Width() != b.bounds.Width() || a.bounds.Height() != b.bounds.Height()
        || a.sampleBytes != b.sampleBytes)
        return false;
    const int dx = b.bounds.left - a.bounds.left, dy = b.bounds.top - a.bounds.top;
    for (int y = a.bounds.top; y < a.bounds.bottom; ++y)
        for (int x = a.bounds.left; x < a.bounds.right; ++x)
            for (int c = 0; c < 3; ++c)
                if (sampleAt(a, x, y, c) != sampleAt(b, x + dx, y + dy, c))
                    return false;
    return true;
}

// Aborts once the render has asked a number of times.
struct AbortAfter : ProgressAbortDelegate
{
    explicit AbortAfter(int n) : left(n) {}
    bool IsAborted() override { return left.fetch_sub(1) <= 0; }
    std::atomic<int> left;
};

} // namespace

TEST(ImageBufferOperations, ConvertDerivesDepthAndMaximum)
{
    const ImagePtr source = pattern(IntRect(0, 0, 9, 7), 2);
    struct Case
    {
        int maximum;
        int jobKind;
        int bytes;
        int resultMaximum;
    };
    for (const Case& c : {Case{-1, 0, 2, 65535}, Case{-1, 3, 1, 255}, Case{32768, 0, 2, 32768}, Case{255, 0, 1, 255}}) {
        const ImagePtr r
            = convertImageBuffer(source, source->bounds, c.jobKind, c.maximum, source->organization, nullptr, 0, false);
        ASSERT_TRUE(r) << c.maximum << " " << c.jobKind;
        EXPECT_EQ(r->sampleBytes, c.bytes);
        EXPECT_EQ(r->maxValue, c.resultMaximum);
        // Format only: the same fraction of full scale.
        const double expected = std::floor(sampleAt(*source, 4, 3, 1) * c.resultMaximum / 32768.0 + 0.5);
        EXPECT_EQ(sampleAt(*r, 4, 3, 1), expected);
    }
    // No sample size holds a maximum above 65535.
    EXPECT_FALSE(convertImageBuffer(source, source->bounds, 0, 70000, source->organization, nullptr, 0, false));
    // A float source with no maximum stays float.
    const ImagePtr floats = pattern(IntRect(0, 0, 5, 5), 4);
    const ImagePtr f = convertImageBuffer(floats, floats->bounds, 0, -1, floats->organization, nullptr, 0, false);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->sampleBytes, 4);
    EXPECT_EQ(f->maxValue, 1);
    EXPECT_FLOAT_EQ(float(sampleAt(*f, 2, 3, 2)), float(sampleAt(*floats, 2, 3, 2)));
}

TEST(ImageBufferOperations, ConvertToTheSourcesOwnProfileKeepsColours)
{
    const ImagePtr source = pattern(IntRect(0, 0, 10, 9), 2);
    auto profile = ColorManager::instance().profileForColorSpace(source->organization);
    EXPECT_EQ(profile, ColorManager::instance().builtInProfile(1003));
    const ImagePtr r = convertImageBuffer(source, source->bounds, 0, 32768, source->organization, profile, 0, true);
    ASSERT_TRUE(r);
    EXPECT_TRUE(samePixels(*r, *source));
    // A colour model the converter has no transform for fails instead of leaving pixels unwritten.
    PixelOrganization lab(ColorModelLab, 3, false);
    EXPECT_FALSE(convertImageBuffer(source, source->bounds, 0, 32768, lab, profile, 0, false));
}

TEST(ImageBufferOperations, OrientTurnsUpright)
{
    // Code 6, 4 x 2: the result is 2 x 4 and its top-left pixel is the source's bottom-left.
    const ImagePtr six = pattern(IntRect(0, 0, 4, 2), 2, 6);
    const ImagePtr r6 = orientImageBuffer(six, six->bounds, 3, nullptr);
    ASSERT_TRUE(r6);
    EXPECT_EQ(r6->bounds, IntRect(0, 0, 2, 4));
    EXPECT_EQ(r6->organization.orientation, 1);
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(sampleAt(*r6, 0, 0, c), sampleAt(*six, 0, 1, c));
    EXPECT_EQ(sampleAt(*r6, 1, 3, 0), sampleAt(*six, 3, 0, 0));

    const ImagePtr eight = pattern(IntRect(0, 0, 40, 30), 1, 8);
    const ImagePtr r8 = orientImageBuffer(eight, eight->bounds, 4, nullptr);
    ASSERT_TRUE(r8);
    EXPECT_EQ(r8->bounds, IntRect(0, 0, 30, 40));
    EXPECT_EQ(r8->organization.orientation, 1);
    EXPECT_EQ(sampleAt(*r8, 0, 0, 0), sampleAt(*eight, 39, 0, 0));

    // Code 1 and a code no image can carry both give a copy.
    for (int code : {1, 42}) {
        const ImagePtr upright = pattern(IntRect(0, 0, 13, 5), 4, code);
        const ImagePtr copy = orientImageBuffer(upright, upright->bounds, 2, nullptr);
        ASSERT_TRUE(copy) << code;
        EXPECT_TRUE(samePixels(*copy, *upright)) << code;
    }
}

TEST(ImageBufferOperations, ResizeIsTheSameTiledOrWhole)
{
    const ImagePtr source = pattern(IntRect(0, 0, 64, 48), 2);
    const IntRect out(0, 0, 23, 17);
    const ImagePtr whole = resizeImageBuffer(source, source->bounds, out, out, 1, nullptr);
    const ImagePtr tiled = resizeImageBuffer(source, source->bounds, out, out, 7, nullptr);
    ASSERT_TRUE(whole && tiled);
    EXPECT_EQ(whole->maxValue, source->maxValue);
    EXPECT_TRUE(samePixels(*whole, *tiled));

    // A crop switched off, or a crop text that does not parse, scales without cropping.
    MediaParams off;
    off.setValue(paramKey("CRtE"), false);
    off.setValue(paramKey("CrRt"), QStringLiteral("{0,0.1,0.1,0.9,0.9}"));
    MediaParams garbage;
    garbage.setValue(paramKey("CRtE"), true);
    garbage.setValue(paramKey("CrRt"), QStringLiteral("{nan,0.1,0.1,0.9}"));
    for (const MediaParams* p : {&off, &garbage}) {
        const ImagePtr r = cropRotateResizeImageBuffer(source, source->bounds, out, out, *p, 3, nullptr);
        ASSERT_TRUE(r);
        EXPECT_TRUE(samePixels(*r, *whole));
    }
    MediaParams on;
    on.setValue(paramKey("CRtE"), true);
    on.setValue(paramKey("CrRt"), QStringLiteral("{0,0.1,0.1,0.9,0.9}"));
    const ImagePtr cropped = cropRotateResizeImageBuffer(source, source->bounds, out, out, on, 3, nullptr);
    ASSERT_TRUE(cropped);
    EXPECT_FALSE(samePixels(*cropped, *whole));
}

TEST(ImageBufferOperations, SubRectanglesAndPlacedImagesRenderWhole)
{
    // A sub-rectangle away from the corner renders as the same pixels moved to the
    // corner would, tiled or not, and onto an output placed anywhere.
    const ImagePtr source = pattern(IntRect(0, 0, 400, 400), 2);
    const IntRect sub(100, 100, 300, 300);
    const ImagePtr moved = movedCopy(*source, sub, Vector2<int>(0, 0));
    const IntRect out(0, 0, 100, 100);
    const ImagePtr expected = resizeImageBuffer(moved, moved->bounds, out, out, 1, nullptr);
    ASSERT_TRUE(expected);
    MediaParams crop, turned;
    crop.setValue(paramKey("CRtE"), true);
    crop.setValue(paramKey("CrRt"), QStringLiteral("{0,0.1,0.1,0.9,0.9}"));
    turned.setValue(paramKey("CRtE"), true);
    turned.setValue(paramKey("CrRt"), QStringLiteral("{4,0.15,0.15,0.85,0.85}"));
    const IntRect placed(30, 40, 130, 140);
    for (int tiles : {1, 4}) {
        const ImagePtr r = resizeImageBuffer(source, sub, out, out, tiles, nullptr);
        ASSERT_TRUE(r) << tiles;
        EXPECT_TRUE(samePixels(*r, *expected)) << tiles;
        // The crop's fractions refer to the sub-rectangle. (Tiles of a crop are compared
        // tile for tile: the scaler's positions for a tile's first pixel differ from the
        // whole image's in the last float bits.)
        for (const MediaParams* p : {&crop, &turned}) {
            const ImagePtr expectedCrop
                = cropRotateResizeImageBuffer(moved, moved->bounds, out, out, *p, tiles, nullptr);
            const ImagePtr c = cropRotateResizeImageBuffer(source, sub, out, out, *p, tiles, nullptr);
            ASSERT_TRUE(c && expectedCrop) << tiles;
            EXPECT_TRUE(samePixels(*c, *expectedCrop)) << tiles;
            EXPECT_FALSE(samePixels(*c, *expected)) << tiles;
        }
        const ImagePtr p = resizeImageBuffer(source, sub, placed, placed, tiles, nullptr);
        ASSERT_TRUE(p) << tiles;
        EXPECT_EQ(p->bounds, placed);
        EXPECT_TRUE(samePixelsMoved(*p, *expected)) << tiles;
    }
    // A part of the output: the same pixels as that part of the whole output.
    const ImagePtr part = resizeImageBuffer(source, sub, out, IntRect(20, 10, 70, 90), 4, nullptr);
    ASSERT_TRUE(part);
    EXPECT_TRUE(samePixels(*part, *movedCopy(*expected, IntRect(20, 10, 70, 90), Vector2<int>(20, 10))));

    // What cannot be rendered gives nothing rather than unwritten pixels: a result
    // reaching past the output, a source rectangle reaching past the source.
    EXPECT_FALSE(resizeImageBuffer(source, sub, out, IntRect(0, 0, 120, 100), 2, nullptr));
    EXPECT_FALSE(resizeImageBuffer(source, IntRect(300, 300, 500, 500), out, out, 2, nullptr));
    EXPECT_FALSE(cropRotateResizeImageBuffer(source, sub, out, IntRect(-1, 0, 100, 100), crop, 2, nullptr));
}

TEST(ImageBufferOperations, OrientsAnImagePlacedAwayFromTheCorner)
{
    struct Case
    {
        int code;
        IntRect bounds;
    };
    for (const Case& k : {Case{3, IntRect(0, 0, 37, 21)}, Case{6, IntRect(0, 0, 37, 21)},
                          Case{8, IntRect(0, 0, 37, 21)}, Case{6, IntRect(0, 0, 4, 2)}}) {
        const int code = k.code;
        const ImagePtr atCorner = pattern(k.bounds, 1, code);
        const ImagePtr placed = movedCopy(*atCorner, atCorner->bounds, Vector2<int>(10, 20));
        const ImagePtr expected = orientImageBuffer(atCorner, atCorner->bounds, 1, nullptr);
        ASSERT_TRUE(expected) << code;
        for (int tiles : {1, 3}) {
            const ImagePtr r = orientImageBuffer(placed, placed->bounds, tiles, nullptr);
            ASSERT_TRUE(r) << code << " " << tiles;
            EXPECT_EQ(r->bounds.left, 10);
            EXPECT_EQ(r->bounds.top, 20);
            EXPECT_TRUE(samePixelsMoved(*r, *expected)) << code << " " << tiles;
        }
    }
}

TEST(ImageBufferOperations, ResizeFailuresGiveNothing)
{
    const ImagePtr source = pattern(IntRect(0, 0, 32, 32), 1);
    const QList<IntRect> three{IntRect(0, 0, 8, 8), IntRect(0, 0, 4, 4), IntRect(0, 0, 2, 2)};
    const QList<IntRect> two{IntRect(0, 0, 8, 8), IntRect(0, 0, 4, 4)};
    EXPECT_TRUE(resizeImageBuffers(source, source->bounds, three, two, 2, nullptr).isEmpty());
    EXPECT_EQ(resizeImageBuffers(source, source->bounds, three, three, 2, nullptr).size(), 3);

    auto abort = std::make_shared<AbortAfter>(0);
    EXPECT_FALSE(resizeImageBuffer(source, source->bounds, three[0], three[0], 4, abort));
    EXPECT_TRUE(resizeImageBuffers(source, source->bounds, three, three, 2, std::make_shared<AbortAfter>(2)).isEmpty());

    // A planar image cannot be resized tile by tile: -1, so no image.
    PixelOrganization planar(ColorModelPlanar, 3, false);
    auto flat = std::make_shared<KSImageBuffer>(planar, IntRect(0, 0, 8, 8), 1, false);
    EXPECT_FALSE(resizeImageBuffer(flat, flat->bounds, three[1], three[1], 1, nullptr));

    // A result that cannot be allocated is an empty result, not an exception.
    const ImagePtr turned = pattern(IntRect(0, 0, 40, 40), 1, 6);
    const size_t limit = KSImageBuffer::AllocationLimit();
    KSImageBuffer::SetAllocationLimit(1024);
    EXPECT_FALSE(resizeImageBuffer(source, source->bounds, IntRect(0, 0, 64, 64), IntRect(0, 0, 64, 64), 1, nullptr));
    EXPECT_FALSE(orientImageBuffer(turned, turned->bounds, 1, nullptr));
    KSImageBuffer::SetAllocationLimit(limit);
}

TEST(UtilityRenderPipelines, TilesAndRectangles)
{
    ResizeRenderPipeline pipeline;
    pipeline.BuildStages(MediaParams(), 0);
    ASSERT_EQ(pipeline.stages.size(), 1u);
    EXPECT_EQ(pipeline.stages[0]->name, QStringLiteral("Resize"));
    EXPECT_FALSE(pipeline.stages[0]->cacheable);
    RenderParameters params;
    PixelOrganization org(ColorModelRGB, 3, false);
    auto empty = std::make_shared<KSImageBuffer>(org, IntRect(5, 5, 5, 9), 2, false);
    params.destinationView = empty;
    EXPECT_TRUE(pipeline.stages[0]->DivideIntoTasks(4, &params).empty());
    params.destinationView = std::make_shared<KSImageBuffer>(org, IntRect(0, 0, 10, 6), 2, false);
    const RenderTaskList one = pipeline.stages[0]->DivideIntoTasks(1, &params);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(static_cast<TileRenderStageTask&>(*one[0]).tile->bounds, IntRect(0, 0, 10, 6));

    // Without 'InOr' the orientation pipeline maps rectangles unchanged.
    OrientationRenderPipeline orient;
    EXPECT_EQ(orient.InputRectForOutputRect(IntRect(1, 2, 3, 4), IntRect(0, 0, 8, 6), MediaParams(), 1.0),
              IntRect(1, 2, 3, 4));
}

TEST(UtilityRenderPipelines, InputPipelineConvertsThroughItsTransform)
{
    const ImagePtr source = pattern(IntRect(5, 7, 26, 20), 2);
    auto run = [&](const std::shared_ptr<ColorManager::ColorTransformWrapper>& transform, int tiles, ImagePtr& out) {
        out = std::make_shared<KSImageBuffer>(source->organization, source->bounds, 1, false);
        std::shared_ptr<RenderPipeline> pipeline = std::make_shared<InputRenderPipeline>(transform);
        ActiveItemRenderCacheInterface none;
        RenderContext context(nullptr, 1, tiles, MediaParams(), false, false, true, source->bounds, source->bounds,
                              source->bounds, source->bounds, 1, 0, source, nullptr, out, &none);
        const KSResult result = RunSinglePipeline(context, pipeline);
        EXPECT_EQ(pipeline->stages.size(), 1u);
        EXPECT_EQ(pipeline->stages.at(0)->name, QStringLiteral("Input"));
        EXPECT_FALSE(pipeline->stages.at(0)->cacheable);
        return result;
    };
    // Empty profiles on both sides: the sample format alone changes, 16-bit to 8-bit.
    auto transform = ColorManager::instance().getTransform(makeNullColorProfile(), 2, 32768, false,
                                                           makeNullColorProfile(), 1, 255, false, ColorModelRGB, false);
    ASSERT_TRUE(transform);
    for (int tiles : {1, 4}) {
        ImagePtr out;
        ASSERT_EQ(run(transform, tiles, out), 0) << tiles;
        for (int y = source->bounds.top; y < source->bounds.bottom; ++y)
            for (int x = source->bounds.left; x < source->bounds.right; ++x)
                for (int c = 0; c < 3; ++c)
                    ASSERT_EQ(sampleAt(*out, x, y, c), std::floor(sampleAt(*source, x, y, c) * 255 / 32768.0 + 0.5))
                        << tiles << " " << x << "," << y;
    }
    // It never runs without a transform.
    ImagePtr out;
    EXPECT_EQ(run(nullptr, 2, out), -1);
}

TEST(ImageBufferOperations, CreativeRenderParametersForTheSharpeningViews)
{
    declareTestParameters();
    const int detailKey = paramKey("CFsa"), otherKey = paramKey("CFex");
    MediaParams params;
    while (params.layerCount() < 3)
        params.addLayer();
    for (int i = 0; i < 3; ++i) {
        params.setValueInLayer(i, detailKey, 10.0 + i);
        params.setValueInLayer(i, otherKey, 20.0 + i);
    }
    params.setCurrentLayer(1);
    params.setValue(paramKey("OvIn"), 5);
    params.displayParams().previewForWrite().displayMode = PreviewDisplayParams::SharpenMaskingView;
    params.displayParams().previewForWrite().layerToShow = 1;

    const MediaParams adjusted = creativeRenderParameters(params, 3);
    ASSERT_EQ(adjusted.layerCount(), 2);
    EXPECT_EQ(adjusted.layer(0), params.layer(0));
    EXPECT_EQ(adjusted.layer(1).values.value(detailKey).toDouble(), 11.0);
    EXPECT_FALSE(adjusted.layer(1).values.contains(otherKey));
    EXPECT_EQ(adjusted.layer(1).uuid, params.layer(1).uuid);

    params.displayParams().previewForWrite().displayMode = PreviewDisplayParams::BlackClipOverlay;
    EXPECT_EQ(creativeRenderParameters(params, 3).layerCount(), 3);
    EXPECT_EQ(creativeRenderParameters(params, 11).displayParams().preview().displayMode, 0u);
}

namespace {

struct RecordingPipeline : ProductRenderPipeline
{
    void BuildStages(const MediaParams& p, int) override
    {
        seenLayers = p.layerCount();
        seenStatistics = int(statistics.size());
        stages.clear();
        stages.push_back(std::make_shared<ResizeRenderStage>(this));
        statistics.resize(1);
    }
    static int seenLayers;
    static int seenStatistics;
};
int RecordingPipeline::seenLayers = -1;
int RecordingPipeline::seenStatistics = -1;

struct RecordingMakers : ProductPipelineFactories
{
    std::shared_ptr<ProductRenderPipeline> productPipeline() const override
    {
        return std::make_shared<RecordingPipeline>();
    }
    std::shared_ptr<ProductRenderPipeline> statisticsPipeline() const override
    {
        return std::make_shared<RecordingPipeline>();
    }
};

} // namespace

TEST(ImageBufferOperations, RenderWithBasicStatisticsRunsBothPasses)
{
    const ImagePtr source = pattern(IntRect(0, 0, 16, 16), 2, 1, kColorSpaceICCProfile);
    ActiveItemRenderCacheInterface cache;
    {
        const Service<ProductPipelineFactories>::ScopedOverride none(nullptr);
        EXPECT_FALSE(renderWithBasicStatistics(nullptr, 2, MediaParams(), source->bounds, source->bounds, 1, 0, source,
                                               nullptr, source->bounds, cache));
    }
    const Service<ProductPipelineFactories>::ScopedOverride makers(std::make_shared<RecordingMakers>());
    MediaParams params;
    params.addLayer();
    params.addLayer();
    const ImagePtr r = renderWithBasicStatistics(nullptr, 2, params, source->bounds, source->bounds, 1, 0, source,
                                                 nullptr, source->bounds, cache);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->sampleBytes, 2);
    EXPECT_EQ(r->organization.colorSpace, 1003);
    EXPECT_EQ(RecordingPipeline::seenLayers, params.layerCount());
    EXPECT_EQ(RecordingPipeline::seenStatistics, 1); // handed over from the statistics pass
}
