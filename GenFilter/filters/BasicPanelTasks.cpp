#include "GenFilter/filters/BasicPanelTasks.h"

#include <cmath>

#include "FrameworkLib/render/RenderParameters.h"
#include "GenFilter/filters/BasicPanelStage.h"
#include "GenFilter/filters/BasicToneSetup.h"
#include "GenFilter/filters/ClarityRoutines.h"
#include "GenFilter/filters/SaturationRows.h"
#include "GenFilter/filters/ToneGainKernels.h"
#include "GenFilter/filters/ToneKernelHelpers.h"
#include "kslib/KSImage.h"
#include "kslib/KSImageBuffer.h"
#include "kslib/KSTypeDefinitions.h"

namespace {

constexpr int kTableSize = 65536;

enum class Loop
{
    standard,
    raw,
};

void hazeRow(float* p, int n, float strength)
{
    for (int i = 0; i < n; ++i)
        p[i] = tonekernels::clamp01(p[i] - strength);
}

void tableRow(const platform::dng::Dng1dTable& table, float* p, int n)
{
    for (int i = 0; i < n; ++i)
        p[i] = table.lookupClamped(p[i]);
}

void developLoop(Loop loop, const KSImageBuffer& source, const BasicDevelopState& develop, const BasicToneTables& tone,
                 KSImageBuffer& destination, AbortTester* abortTester)
{
    const IntRect region = destination.bounds.Intersection(source.bounds);
    if (region.IsEmpty() || source.sampleBytes != 4 || destination.sampleBytes != 4)
        return;
    const int width = region.Width();
    SingleChannelImage<float> planes(IntRect(0, 0, width, 3));
    float* r = reinterpret_cast<float*>(planes.PixelAddress(0, 0));
    float* g = reinterpret_cast<float*>(planes.PixelAddress(0, 1));
    float* b = reinterpret_cast<float*>(planes.PixelAddress(0, 2));

    const PixelOrganization& so = source.organization;
    const PixelOrganization& dorg = destination.organization;
    const int sourceFirst = so.FirstColorIndex();
    const int destFirst = dorg.FirstColorIndex();
    const bool linearProPhoto = so.colorSpace == kColorSpaceLinearProPhoto;
    const bool copyAlpha = so.hasOpacity && dorg.hasOpacity && source.data != destination.data;
    const float whitePoint = tone.headroom > 1.0f && tone.softClipOff < 1.0f ? tone.headroom : 1.0f;
    const bool hueSat = loop == Loop::raw && develop.hueSatMap.isValid();
    const bool look = loop == Loop::raw && develop.lookTable.isValid();
    std::unique_ptr<platform::dng::DngHueSatMapApplier> hueSatApplier, lookApplier;
    if (hueSat)
        hueSatApplier = std::make_unique<platform::dng::DngHueSatMapApplier>(develop.hueSatMap, develop.hueSatEncoding);
    if (look)
        lookApplier = std::make_unique<platform::dng::DngHueSatMapApplier>(develop.lookTable, develop.lookEncoding);
    const float* A = tone.curveOutputA.data();
    const float* B = tone.curveOutputB.data();
    const bool gains = tone.curveOutputA.size() >= size_t(kTableSize) && tone.curveOutputB.size() >= size_t(kTableSize);

    for (int y = region.top; y < region.bottom; ++y) {
        for (int x = 0; x < width; ++x) {
            const float* s = reinterpret_cast<const float*>(source.PixelAddress(region.left + x, y)) + sourceFirst;
            if (so.colorChannels >= 3) {
                r[x] = s[0];
                g[x] = s[1];
                b[x] = s[2];
            } else {
                r[x] = g[x] = b[x] = s[0];
            }
        }
        compressHighlights(r, g, b, size_t(width), tone.softClipTable, whitePoint);
        if (gains)
            ToneGainKernels::applyToneGainTables(r, g, b, r, g, b, size_t(width), A, B, kTableSize);
        if (hueSat)
            hueSatApplier->applyRow(r, g, b, r, g, b, size_t(width));
        if (loop == Loop::raw && develop.exposureRampTable.isValid()) {
            tableRow(develop.exposureRampTable, r, width);
            tableRow(develop.exposureRampTable, g, width);
            tableRow(develop.exposureRampTable, b, width);
        }
        if (develop.hazeEnabled) {
            hazeRow(r, width, develop.hazeStrength);
            hazeRow(g, width, develop.hazeStrength);
            hazeRow(b, width, develop.hazeStrength);
        }
        if (look)
            lookApplier->applyRow(r, g, b, r, g, b, size_t(width));
        applySaturationAndVibrance(r, g, b, size_t(width), tone.cubeRootTable, tone.vibranceMatrix,
                                   tone.saturationFactor, tone.vibrance);
        if (linearProPhoto) {
            if (loop == Loop::raw && develop.toneCurveTable.isValid())
                platform::dng::applyRgbToneRow(develop.toneCurveTable, r, g, b, r, g, b, size_t(width));
            else if (loop == Loop::standard && develop.whiteBalanceApplied && tone.forwardCurve)
                ToneGainKernels::applyToneCurve16(r, g, b, size_t(width), tone.forwardCurve->data(), kTableSize);
            if (develop.encodeTable.isValid()) {
                tableRow(develop.encodeTable, r, width);
                tableRow(develop.encodeTable, g, width);
                tableRow(develop.encodeTable, b, width);
            }
        }
        if (dorg.colorChannels >= 3) {
            for (int x = 0; x < width; ++x) {
                float* d = reinterpret_cast<float*>(destination.PixelAddress(region.left + x, y));
                d[destFirst] = r[x];
                d[destFirst + 1] = g[x];
                d[destFirst + 2] = b[x];
                if (copyAlpha)
                    d[dorg.OpacityIndex()]
                        = reinterpret_cast<const float*>(source.PixelAddress(region.left + x, y))[so.OpacityIndex()];
            }
        }
        if (abortTester)
            abortTester->CheckAbort();
    }
}

} // namespace

void developRows(const KSImageBuffer& source, const BasicDevelopState& develop, const BasicToneTables& tone,
                 KSImageBuffer& destination, AbortTester* abortTester)
{
    developLoop(Loop::standard, source, develop, tone, destination, abortTester);
}

void developRawRows(const KSImageBuffer& source, const BasicDevelopState& develop, const BasicToneTables& tone,
                    KSImageBuffer& destination, AbortTester* abortTester)
{
    developLoop(Loop::raw, source, develop, tone, destination, abortTester);
}

PixelBasicStageTask::PixelBasicStageTask(RenderStage* stage, RenderParameters* params,
                                         std::shared_ptr<KSImageBuffer> tileView, int index, int count,
                                         std::shared_ptr<KSImageBuffer> sourceImage)
    : TileRenderStageTask(stage, params, std::move(tileView), index, count), source(std::move(sourceImage))
{}

void PixelBasicStageTask::Run()
{
    auto& basic = static_cast<BasicPanelStage&>(*stage);
    parameters->abortTester->CheckAbort();
    if (basic.rawDevelop)
        developRawRows(*source, basic.develop, basic.tone, *tile, parameters->abortTester);
    else
        developRows(*source, basic.develop, basic.tone, *tile, parameters->abortTester);
    if (progressSink)
        progressSink->SetProgress(1.0);
    parameters->abortTester->CheckAbort();
}

ClarityTask::ClarityTask(RenderStage* stage, RenderParameters* params, std::shared_ptr<KSImageBuffer> tileView,
                         int index, int count, std::shared_ptr<KSImageBuffer> sourceImage)
    : TileRenderStageTask(stage, params, std::move(tileView), index, count), source(std::move(sourceImage))
{}

void ClarityTask::Run()
{
    auto& basic = static_cast<BasicPanelStage&>(*stage);
    DummyProgressUpdateSink none;
    ProgressRange range = progressSink ? ProgressRange::Slice(*progressSink, 0.0, 1.0) : ProgressRange(&none, 0, 1);
    parameters->abortTester->CheckAbort();
    const MediaParams layerParams = basic.layerParameters(*parameters);
    const float r = BasicPanelStage::clarityRadius(layerParams, basic.rawDevelop, parameters->outputBounds,
                                                   parameters->inverseScale);
    const int margin = int(std::floor(r + 0.5f));
    const IntRect region = tile->bounds.Expanded(margin).Intersection(source->bounds);
    const float sizeFactor = detailSizeFactor(parameters->outputBounds, float(parameters->inverseScale));
    clarityTile(layerParams, sizeFactor, parameters->abortTester, range, *source, *tile, region, basic.rawDevelop);
    parameters->abortTester->CheckAbort();
}

RenderTaskList buildPixelTasks(int tileCount, RenderParameters* params, const KSImageBuffer& destination,
                               BasicPanelStage* stage, const std::shared_ptr<KSImageBuffer>& source)
{
    if (destination.bounds.IsEmpty() || tileCount <= 0)
        return {};
    return makeTileTasks<PixelBasicStageTask>(
        stage, params, destination, destination.bounds.DivideIntoHorizontalStrips(uint32_t(tileCount)), source);
}

RenderTaskList buildClarityTasks(int tileCount, RenderParameters* params, const KSImageBuffer& destination,
                                 BasicPanelStage* stage, const std::shared_ptr<KSImageBuffer>& source)
{
    if (destination.bounds.IsEmpty() || tileCount <= 0)
        return {};
    return makeTileTasks<ClarityTask>(stage, params, destination,
                                      destination.bounds.DivideIntoSquares(uint32_t(tileCount)), source);
}
