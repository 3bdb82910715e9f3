#include "FrameworkLib/raw/EarlyRawPipeline.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

#include <QThread>

#include "FrameworkLib/imageio/DngConversions.h"
#include "FrameworkLib/raw/DngLinearizePlane.h"
#include "FrameworkLib/raw/EarlyRawDemosaic.h"
#include "FrameworkLib/raw/RawColorHelpers.h"
#include "FrameworkLib/raw/RawFileAccess.h"
#include "FrameworkLib/render/ActiveItemRenderCacheInterface.h"
#include "FrameworkLib/render/ProgressAbortDelegate.h"
#include "FrameworkLib/render/RenderContext.h"
#include "FrameworkLib/render/RenderParameters.h"
#include "FrameworkLib/render/RenderPipelineRunner.h"
#include "kslib/KSImageBuffer.h"
#include "platform/dng/DngLinearization.h"

using platform::dng::DngImageView;

namespace {

// Every run ends up here, so a task never leaves an aborted render behind unnoticed.
void checkAbort(RenderParameters& params)
{
    if (params.abortTester)
        params.abortTester->CheckAbort();
}

DngImageView wrap(const KSImageBuffer& image)
{
    DngImageView v;
    v.data = image.data;
    v.bounds = toDngRect(image.bounds);
    v.planes = uint32_t(image.organization.channelCount);
    v.pixelType = dngPixelTypeForSampleSize(size_t(image.sampleBytes));
    v.rowStep = image.rowStride;
    v.colStep = image.pixelStride;
    v.planeStep = image.planeStride;
    return v;
}

uint16_t sample16(const KSImageBuffer& image, int x, int y, int c = 0)
{
    uint16_t v;
    std::memcpy(&v, image.SampleAddress(x, y, c), sizeof v);
    return v;
}

void setSample16(const KSImageBuffer& image, int x, int y, int c, uint16_t v)
{
    std::memcpy(image.SampleAddress(x, y, c), &v, sizeof v);
}

PixelOrganization rgbOrganization(const PixelOrganization& from)
{
    PixelOrganization org(ColorModelRGB, 3, false, kColorSpaceLinearCamera);
    org.orientation = from.orientation;
    return org;
}

} // namespace

std::shared_ptr<KSImageBuffer> makeZeroedImage(const PixelOrganization& org, const IntRect& bounds, int sampleBytes)
{
    auto image = std::make_shared<KSImageBuffer>(org, bounds, sampleBytes, false);
    const size_t rowLength = size_t(std::max(0, bounds.Width())) * size_t(image->pixelBytes);
    for (int y = bounds.top; y < bounds.bottom; ++y)
        std::memset(image->PixelAddress(bounds.left, y), 0, rowLength);
    return image;
}

EarlyRawRenderPipeline::EarlyRawRenderPipeline(const EarlyRawDescription& d, const platform::dng::DngOpcodeList* l1,
                                               const platform::dng::DngOpcodeList* l2,
                                               const platform::dng::DngOpcodeList* l3)
    : description(d), opcodeLists{l1, l2, l3}
{}

void EarlyRawRenderPipeline::BuildStages(const MediaParams&, int)
{
    stages.clear();
    stages.push_back(std::make_shared<ComputeDataMaximumStage>(this));
    stages.push_back(std::make_shared<EarlyRawStage>(this));
    if (description.lensCorrector)
        stages.push_back(description.lensCorrector->makeStage(this));
    NumberStages();
}

std::vector<IntRect> EarlyRawRenderPipeline::SplitIntoBlocks(const IntRect& inputRect, const MediaParams&)
{
    return {inputRect};
}

IntRect EarlyRawRenderPipeline::InputRectForOutputRect(const IntRect&, const IntRect&, const MediaParams&, double)
{
    return IntRect(0, 0, 1000000, 1000000);
}

// ---- "DataMax" ----------------------------------------------------------------------------

namespace {

class DataMaximumTask : public TileRenderStageTask
{
public:
    using TileRenderStageTask::TileRenderStageTask;
    void Run() override
    {
        checkAbort(*parameters);
        const KSImageBuffer& strip = *tile;
        uint16_t m = 0;
        if (strip.sampleBytes == 2)
            for (int y = strip.bounds.top; y < strip.bounds.bottom; ++y)
                for (int x = strip.bounds.left; x < strip.bounds.right; ++x)
                    m = std::max(m, sample16(strip, x, y));
        maximum = m;
    }
    uint16_t maximum = 0;
};

} // namespace

ComputeDataMaximumStage::ComputeDataMaximumStage(EarlyRawRenderPipeline* owner)
    : RenderStage(owner, QStringLiteral("DataMax"), 0, false)
{}

RenderTaskList ComputeDataMaximumStage::DivideIntoTasks(int, RenderParameters*)
{
    return {};
}

KSResult ComputeDataMaximumStage::Process(RenderParameters& params, std::shared_ptr<ProgressUpdateSink> sink,
                                          ActiveItemRenderCacheInterface& cache)
{
    checkAbort(params);
    auto* owner = static_cast<EarlyRawRenderPipeline*>(pipeline);
    const std::shared_ptr<DngLinearizePlane>& plane = owner->description.linearizePlane;
    KSResult result = kKSResultSuccess;
    uint16_t m = 0;
    if (plane && plane->useDataMaximum && params.input) {
        params.output = params.input;
        const KSImageBuffer& source = *params.input;
        RenderTaskList tasks;
        const auto strips = source.bounds.DivideIntoHorizontalStrips(uint32_t(std::max(1, params.tileCount)));
        for (const IntRect& strip : strips) {
            const IntRect s = strip.Intersection(source.bounds);
            if (!s.IsEmpty())
                tasks.push_back(std::make_shared<DataMaximumTask>(this, &params, makeBufferView(source, s),
                                                                  int(tasks.size()), int(strips.size())));
        }
        result = ProcessTasks(sink, cache, tasks);
        checkAbort(params);
        if (result == kKSResultSuccess)
            for (const auto& t : tasks)
                m = std::max(m, static_cast<DataMaximumTask&>(*t).maximum);
        params.output.reset();
        checkAbort(params);
    }
    dataMaximum = m;
    if (plane)
        plane->Prepare(m);
    return result;
}

// ---- "EarlyRaw" ---------------------------------------------------------------------------

EarlyRawStage::EarlyRawStage(EarlyRawRenderPipeline* owner) : RenderStage(owner, QStringLiteral("EarlyRaw"), 0, false)
{}

RenderTaskList EarlyRawStage::DivideIntoTasks(int tileCount, RenderParameters* params)
{
    if (!params || !params->output || !params->input)
        return {};
    return makeTileTasks<DemosaicTask>(this, params, *params->output,
                                       params->output->bounds.DivideIntoSquares(uint32_t(std::max(1, tileCount))),
                                       params->input);
}

IntRect EarlyRawStage::InputRectForOutputRect(const IntRect&, const IntRect&, const RenderParameters& params,
                                              IntRect& space)
{
    space = params.sourceBounds;
    return params.sourceBounds;
}

KSResult EarlyRawStage::Process(RenderParameters& params, std::shared_ptr<ProgressUpdateSink> sink,
                                ActiveItemRenderCacheInterface& cache)
{
    checkAbort(params);
    const EarlyRawDescription& d = rawPipeline()->description;
    const int rows = int(d.cfaPattern.size());
    const int cols = rows ? int(d.cfaPattern.front().size()) : 0;
    cellMode = rows > 0 && cols > 0 && params.outputBounds.Width() <= params.sourceBounds.Width() / rows
        && params.outputBounds.Height() <= params.sourceBounds.Height() / cols;

    std::shared_ptr<KSImageBuffer> finalDestination = params.output;
    std::shared_ptr<KSImageBuffer> source = params.input;
    if (!source)
        return kKSResultFailure;
    const uint32_t tiles = uint32_t(std::max(1, params.tileCount));
    KSResult result = kKSResultSuccess;

    if (d.linearizePlane) {
        const DngLinearizePlane& plane = *d.linearizePlane;
        const IntRect area = fromDngRect(plane.area);
        const IntRect inside = source->bounds.Intersection(area);
        // The plane reads the source at the area's offset: an area starting outside the
        // source, or not meeting it, has nothing to linearise.
        if (inside.IsEmpty() || area.left < source->bounds.left || area.top < source->bounds.top)
            return kKSResultFailure;
        const IntRect lin(0, 0, inside.Width(), inside.Height());
        auto linearised = makeZeroedImage(source->organization, lin, 2);
        RenderTaskList tasks;
        const auto strips = lin.DivideIntoHorizontalStrips(tiles);
        for (const IntRect& strip : strips)
            if (!strip.IsEmpty())
                tasks.push_back(std::make_shared<LinearizeRawTask>(this, &params, makeBufferView(*linearised, strip),
                                                                   int(tasks.size()), int(strips.size()), source));
        params.output = linearised;
        result = ProcessTasks(sink, cache, tasks);
        if (result != kKSResultSuccess) {
            checkAbort(params);
            checkAbort(params);
            return result;
        }
        source = linearised;
        params.input = linearised;
    }
    if (!finalDestination)
        finalDestination = makeZeroedImage(rgbOrganization(source->organization), params.stageOutputRect, 2);
    checkAbort(params);

    if (d.cfaLayout == 1) {
        params.output = finalDestination;
        RenderTaskList tasks = makeTileTasks<DemosaicTask>(this, &params, *finalDestination,
                                                           finalDestination->bounds.DivideIntoSquares(tiles), source);
        result = ProcessTasks(sink, cache, tasks);
    } else if (d.cfaLayout == 2) {
        auto rotated = makeZeroedImage(source->organization, IntRect(0, 0, d.rotatedWidth, d.rotatedHeight), 2);
        params.output = rotated;
        RenderTaskList place;
        const auto strips = source->bounds.DivideIntoHorizontalStrips(tiles);
        for (const IntRect& strip : strips)
            if (!strip.IsEmpty())
                place.push_back(std::make_shared<FujiRotate45Task>(this, &params, makeBufferView(*source, strip),
                                                                   int(place.size()), int(strips.size()), source,
                                                                   rotated));
        result = ProcessTasks(sink, cache, place);
        std::shared_ptr<KSImageBuffer> demosaiced;
        if (result == kKSResultSuccess) {
            demosaiced = makeZeroedImage(finalDestination->organization, rotated->bounds, 2);
            params.input = rotated;
            params.output = demosaiced;
            RenderTaskList tasks = makeTileTasks<DemosaicTask>(this, &params, *demosaiced,
                                                               demosaiced->bounds.DivideIntoSquares(tiles), rotated);
            result = ProcessTasks(sink, cache, tasks);
        }
        if (result == kKSResultSuccess) {
            params.input = demosaiced;
            params.output = finalDestination;
            RenderTaskList back;
            const auto finalStrips = finalDestination->bounds.DivideIntoHorizontalStrips(tiles);
            for (const IntRect& strip : finalStrips)
                if (!strip.IsEmpty())
                    back.push_back(std::make_shared<FujiRotateBackTask>(
                        this, &params, makeBufferView(*finalDestination, strip), int(back.size()),
                        int(finalStrips.size()), demosaiced, finalDestination));
            result = ProcessTasks(sink, cache, back);
        }
    } else {
        // A layout nothing here can demosaic must not pass for a developed image.
        result = kKSResultFailure;
    }
    params.output = finalDestination;
    checkAbort(params);
    return result;
}

// ---- Tasks --------------------------------------------------------------------------------

void LinearizeRawTask::Run()
{
    checkAbort(*parameters);
    const auto& plane = rawPipeline()->description.linearizePlane;
    if (plane)
        plane->Process(wrap(*source), wrap(*tile));
    checkAbort(*parameters);
}

void DemosaicTask::Run()
{
    checkAbort(*parameters);
    const CfaPattern& pattern = rawPipeline()->description.cfaPattern;
    const auto* earlyStage = static_cast<EarlyRawStage*>(stage);
    const int rows = int(pattern.size());
    const int cols = rows ? int(pattern.front().size()) : 0;
    const KSImageBuffer& src = *source;
    KSImageBuffer& out = *tile;
    if (src.sampleBytes != 2 || out.sampleBytes != 2 || out.organization.channelCount < 3)
        throw std::runtime_error("demosaic: unsupported sample layout");

    if (!earlyStage->cellMode) {
        if (rows != 2 && rows != 6)
            throw std::runtime_error("demosaic: unsupported CFA pattern");
        // A refused or failed tile must fail the render, never pass as developed.
        if (!demosaicFullResolution(src, out, pattern, parameters->abortTester))
            throw std::runtime_error("demosaic: the tile could not be demosaiced");
        return;
    }

    const IntRect& sb = src.bounds;
    auto cellInside = [&](int cx, int cy, int n) {
        return cx >= sb.left && cy >= sb.top && cx + n <= sb.right && cy + n <= sb.bottom;
    };
    if (rows == 2 && cols == 2) {
        const int phase = bayerPhase(pattern, 0, 0);
        int red[2], blue[2], g1[2], g2[2]; // (dx, dy) of each colour within the cell
        switch (phase) {
        case kBayerPhaseRGGB:
            red[0] = 0, red[1] = 0, g1[0] = 1, g1[1] = 0, g2[0] = 0, g2[1] = 1, blue[0] = 1, blue[1] = 1;
            break;
        case kBayerPhaseBGGR:
            blue[0] = 0, blue[1] = 0, g1[0] = 1, g1[1] = 0, g2[0] = 0, g2[1] = 1, red[0] = 1, red[1] = 1;
            break;
        case kBayerPhaseGRBG:
            g1[0] = 0, g1[1] = 0, red[0] = 1, red[1] = 0, blue[0] = 0, blue[1] = 1, g2[0] = 1, g2[1] = 1;
            break;
        case kBayerPhaseGBRG:
            g1[0] = 0, g1[1] = 0, blue[0] = 1, blue[1] = 0, red[0] = 0, red[1] = 1, g2[0] = 1, g2[1] = 1;
            break;
        default: throw std::runtime_error("demosaic: pattern without a Bayer phase");
        }
        for (int y = out.bounds.top; y < out.bounds.bottom; ++y)
            for (int x = out.bounds.left; x < out.bounds.right; ++x) {
                const int cx = 2 * x, cy = 2 * y;
                if (!cellInside(cx, cy, 2))
                    continue;
                const uint32_t ga = sample16(src, cx + g1[0], cy + g1[1]);
                const uint32_t gb = sample16(src, cx + g2[0], cy + g2[1]);
                setSample16(out, x, y, 0, sample16(src, cx + red[0], cy + red[1]));
                setSample16(out, x, y, 1, uint16_t((ga + gb + 1) >> 1));
                setSample16(out, x, y, 2, sample16(src, cx + blue[0], cy + blue[1]));
            }
    } else if (rows == 6 && cols == 6) {
        for (int y = out.bounds.top; y < out.bounds.bottom; ++y)
            for (int x = out.bounds.left; x < out.bounds.right; ++x) {
                const int cx = 6 * x, cy = 6 * y;
                if (!cellInside(cx, cy, 6))
                    continue;
                uint32_t sum[3] = {0, 0, 0}, count[3] = {0, 0, 0};
                for (int i = 0; i < 6; ++i)
                    for (int j = 0; j < 6; ++j) {
                        int c = pattern[size_t(i)][size_t(j)];
                        c = c == 3 ? 1 : c;
                        if (c < 0 || c > 2)
                            continue;
                        sum[c] += sample16(src, cx + j, cy + i);
                        ++count[c];
                    }
                for (int c = 0; c < 3; ++c)
                    setSample16(out, x, y, c, uint16_t(count[c] ? sum[c] / count[c] : 0));
            }
    } else {
        throw std::runtime_error("demosaic: unsupported CFA pattern");
    }
    checkAbort(*parameters);
}

void FujiRotate45Task::Run()
{
    checkAbort(*parameters);
    const EarlyRawDescription& d = rawPipeline()->description;
    const int w = d.fujiWidth;
    const KSImageBuffer& strip = *tile;
    const KSImageBuffer& rotated = *target;
    const IntRect& sb = source->bounds;
    const IntRect& rb = rotated.bounds;
    const int columns = d.fujiLayout ? w : 2 * w;
    for (int y = strip.bounds.top; y < strip.bounds.bottom; ++y) {
        const int ry = y - sb.top;
        for (int x = 0; x < columns && sb.left + x < sb.right; ++x) {
            int row, col;
            if (d.fujiLayout) {
                row = w - 1 - x + ry / 2;
                col = x + (ry + 1) / 2;
            } else {
                row = w - 1 + ry - x / 2;
                col = ry + (x + 1) / 2;
            }
            if (row < 0 || col < 0 || row >= rb.Height() || col >= rb.Width())
                continue;
            setSample16(rotated, rb.left + col, rb.top + row, 0, sample16(strip, sb.left + x, y));
        }
    }
    checkAbort(*parameters);
}

void FujiRotateBackTask::Run()
{
    checkAbort(*parameters);
    const EarlyRawDescription& d = rawPipeline()->description;
    const KSImageBuffer& src = *source;
    const KSImageBuffer& out = *tile;
    const IntRect& db = target->bounds;
    const int hs = src.bounds.Height(), ws = src.bounds.Width();
    const float s = 0.70710677f;
    const int channels = std::min(3, std::min(src.organization.channelCount, out.organization.channelCount));
    for (int y = out.bounds.top; y < out.bounds.bottom; ++y) {
        const int row = y - db.top;
        for (int x = out.bounds.left; x < out.bounds.right; ++x) {
            const int col = x - db.left;
            const float r = float(row - col) * s + float(d.fujiWidth);
            const float c = float(row + col) * s;
            if (r < 0.0f || r > float(hs - 2) || c < 0.0f || c > float(ws - 2))
                continue;
            const int ur = int(r), uc = int(c);
            const float fr = r - float(ur), fc = c - float(uc);
            const int sx = src.bounds.left + uc, sy = src.bounds.top + ur;
            for (int k = 0; k < channels; ++k) {
                const float p00 = sample16(src, sx, sy, k), p01 = sample16(src, sx + 1, sy, k);
                const float p10 = sample16(src, sx, sy + 1, k), p11 = sample16(src, sx + 1, sy + 1, k);
                const float v = (p11 * fc + p10 * (1.0f - fc)) * fr + (p01 * fc + p00 * (1.0f - fc)) * (1.0f - fr);
                setSample16(out, x, y, k, uint16_t(std::clamp(std::floor(v + 0.5f), 0.0f, 65535.0f)));
            }
        }
    }
    checkAbort(*parameters);
}

// ---- The develop --------------------------------------------------------------------------

IntRect earlyRawOutputBounds(const EarlyRawRequest& request, const IntRect& activeArea)
{
    if (request.cfaLayout == 2) {
        const auto upright = fujiUprightSize(request.fujiWidth, request.fujiSizes.second);
        return IntRect(0, 0, upright.first, upright.second);
    }
    IntRect rect
        = request.defaultCrop.IsEmpty() ? IntRect(0, 0, activeArea.Width(), activeArea.Height()) : request.defaultCrop;
    const int rows = int(request.pattern.size());
    const int cols = rows ? int(request.pattern.front().size()) : 0;
    const int w = request.requestedSize.first, h = request.requestedSize.second;
    if (request.cfaLayout == 1 && rows > 0 && cols > 0 && w > 0 && h > 0 && w <= rect.Width() / cols
        && h <= rect.Height() / rows)
        rect = IntRect(rect.left / cols, rect.top / rows, rect.right / cols, rect.bottom / rows);
    return rect;
}

std::shared_ptr<KSImageBuffer> buildEarlyRawPipeline(const EarlyRawRequest& request)
{
    if (!request.cfa || !request.linearization)
        return nullptr;
    const KSImageBuffer& cfa = *request.cfa;
    auto plane
        = std::make_shared<DngLinearizePlane>(request.linearization, dngPixelTypeForSampleSize(size_t(cfa.sampleBytes)),
                                              platform::dng::kDngPixelTypeShort, 0, request.useDataMaximum);
    EarlyRawDescription d;
    d.cfaPattern = request.pattern;
    d.activeArea = fromDngRect(request.linearization->activeArea);
    if (d.activeArea.IsEmpty())
        d.activeArea = cfa.bounds;
    d.linearizePlane = plane;
    plane->area = toDngRect(d.activeArea);
    d.cfaLayout = request.cfaLayout;
    d.fujiLayout = request.fujiLayout;
    d.fujiWidth = request.fujiWidth;
    d.rotatedWidth = request.fujiSizes.first;
    d.rotatedHeight = request.fujiSizes.second;
    d.lensCorrector = request.lensCorrector;
    auto pipeline = std::make_shared<EarlyRawRenderPipeline>(d, request.opcodeLists[0], request.opcodeLists[1],
                                                             request.opcodeLists[2]);

    const IntRect bounds = earlyRawOutputBounds(request, d.activeArea);
    if (bounds.IsEmpty())
        return nullptr;
    auto output = makeZeroedImage(rgbOrganization(cfa.organization), bounds, 2);
    output->maxValue = 65535;

    const int tiles = request.tileCount > 0 ? request.tileCount : std::max(1, QThread::idealThreadCount());
    ActiveItemRenderCacheInterface noCache;
    RenderContext context(request.abort, 0, tiles, MediaParams(), false, false, false, cfa.bounds, cfa.bounds,
                          cfa.bounds, bounds, 0, 0, request.cfa, nullptr, output, &noCache);
    std::shared_ptr<RenderPipeline> run = pipeline;
    const KSResult result = RunSinglePipeline(context, run);
    if (result == kKSResultAborted)
        throw RenderAbortException();
    if (result == kKSResultOutOfMemory)
        throw std::bad_alloc();
    return result == kKSResultSuccess ? output : nullptr;
}
