#include "GenFilter/filters/ShadowHighlightFilter.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

#include <HalideRuntime.h>

#include "FrameworkLib/core/ApplicationLog.h"
#include "FrameworkLib/core/Service.h"
#include "FrameworkLib/mediaitems/EditParamReader.h"
#include "FrameworkLib/mediaitems/MediaParams.h"
#include "FrameworkLib/render/ActiveItemRenderCacheInterface.h"
#include "FrameworkLib/render/RenderParameters.h"
#include "FrameworkLib/settings/ParameterKey.h"
#include "GenFilter/filters/BasicToneSetup.h"
#include "GenFilter/filters/StrovanStages.h"
#include "Rendering/Halide/ShadowHighlightFilters.h"
#include "kslib/KSImageBuffer.h"
#include "kslib/KSTypeDefinitions.h"

namespace {

constexpr ParamRange kShadowDetail{paramKey("DPsd"), 0.0, -100.0, 100.0};
constexpr ParamRange kHighlightDetail{paramKey("DPhd"), 0.0, -100.0, 100.0};

// Smallest region the filter is run on: it writes in vectors of 8 columns and strips of 8 rows
// moved back inside the output, so narrower or shorter outputs are refused.
constexpr int kMinimumSide = 16;
// Peak filter memory per output pixel, and the bytes per pixel of its largest intermediate
// (`color`, four float planes over the level-0 interval), which must stay below 2^31 bytes.
constexpr size_t kFilterBytesPerPixel = 44;
constexpr long long kWidestIntermediateBytesPerPixel = 16;
constexpr long long kIntermediateLimit = 2147483647LL;
// A band never has fewer rows, so that splitting a region evenly never makes one too short.
constexpr int kMinimumBandRows = 2 * kMinimumSide;

const std::shared_ptr<const shadowhighlight::ShadowHighlightFilters> filterTable()
{
    if (auto replaced = Service<const shadowhighlight::ShadowHighlightFilters>::get())
        return replaced;
    // The compiled filters live for the whole process.
    return std::shared_ptr<const shadowhighlight::ShadowHighlightFilters>(
        &shadowhighlight::shadowHighlightFilters(), [](const shadowhighlight::ShadowHighlightFilters*) {});
}

RenderParameters withLayer(const RenderParameters& params, int layer)
{
    RenderParameters copy = params;
    copy.parameters.setCurrentLayer(layer);
    return copy;
}

// [first, last) grown to n indices (n no more than the room) without leaving [lo, hi).
void growInterval(int& first, int& last, int lo, int hi, int n)
{
    n = std::min(n, hi - lo);
    if (last - first >= n)
        return;
    last = std::min(hi, first + n);
    first = last - n;
}

// The region the filter runs on for region: at least 16 x 16 where area has room for it.
IntRect grownRegion(const IntRect& region, const IntRect& area)
{
    IntRect r = region;
    growInterval(r.left, r.right, area.left, area.right, kMinimumSide);
    growInterval(r.top, r.bottom, area.top, area.bottom, kMinimumSide);
    return r;
}

// The input rows and columns the filter reads for the written region r (exclusive ends).
IntRect inputRegion(const IntRect& r)
{
    IntRect in;
    shadowHighlightInputInterval(r.left, r.right - 1, in.left, in.right);
    shadowHighlightInputInterval(r.top, r.bottom - 1, in.top, in.bottom);
    in.right += 1;
    in.bottom += 1;
    return in;
}

// The region whose edges the filter's clamp stands at: the render's region (the whole of the
// input when the stage runs outside a render) within the input.
IntRect clampArea(const RenderParameters& params, const KSImageBuffer& input)
{
    IntRect area = params.outputRegion.IsEmpty() ? input.bounds : params.outputRegion;
    area.Intersect(input.bounds);
    return area;
}

bool isFilterLayout(const KSImageBuffer& image)
{
    const PixelOrganization& o = image.organization;
    return image.sampleBytes == 4 && o.colorChannels == 3 && o.channelCount == 3 + (o.hasOpacity ? 1 : 0)
        && o.colorModel != ColorModelPlanar && image.planeBytes == 4 && image.pixelBytes % 4 == 0
        && image.rowBytes % 4 == 0 && image.rowBytes / 4 <= INT_MAX;
}

// A view of the colour channels of image over rect for the filter: absolute mins, strides from
// the buffer's own pixel and row bytes.
struct FilterImage
{
    halide_dimension_t dim[3];
    halide_buffer_t buffer{};

    FilterImage(const KSImageBuffer& image, const IntRect& rect)
    {
        dim[0] = halide_dimension_t(rect.left, rect.Width(), image.pixelBytes / 4);
        dim[1] = halide_dimension_t(rect.top, rect.Height(), int32_t(image.rowBytes / 4));
        dim[2] = halide_dimension_t(0, 3, 1);
        buffer.host = image.PixelAddress(rect.left, rect.top);
        buffer.type = halide_type_t(halide_type_float, 32, 1);
        buffer.dimensions = 3;
        buffer.dim = dim;
    }
    FilterImage(const FilterImage&) = delete;
    FilterImage& operator=(const FilterImage&) = delete;
};

// A copy of image's area grown to 16 x 16 (to the right and below), the added pixels repeating
// the nearest edge pixel: what the filter's edge clamp would read there.
std::shared_ptr<KSImageBuffer> paddedCopy(const KSImageBuffer& image, const IntRect& area)
{
    IntRect padded = area;
    padded.right = std::max(padded.right, padded.left + kMinimumSide);
    padded.bottom = std::max(padded.bottom, padded.top + kMinimumSide);
    auto copy = std::make_shared<KSImageBuffer>(image.organization, padded, 4, false);
    copy->maxValue = image.maxValue;
    const size_t pixelBytes = size_t(image.organization.channelCount) * 4;
    for (int y = padded.top; y < padded.bottom; ++y) {
        const int sy = std::min(y, area.bottom - 1);
        for (int x = padded.left; x < padded.right; ++x)
            std::memcpy(copy->PixelAddress(x, y), image.PixelAddress(std::min(x, area.right - 1), sy), pixelBytes);
    }
    return copy;
}

// Rows per filter call for a region width wide under the memory budget.
int bandRows(size_t budget, int width)
{
    const size_t byBudget = budget / (kFilterBytesPerPixel * size_t(std::max(width, 1)));
    const long long levelWidth = (long long)width + 2 * 124 + 2;
    const long long byIntermediate = kIntermediateLimit / kWidestIntermediateBytesPerPixel / levelWidth - 2 * 124 - 2;
    const long long rows = std::min<long long>((long long)std::min<size_t>(byBudget, INT_MAX), byIntermediate);
    return int(std::max<long long>(rows, kMinimumBandRows));
}

void copyOpacity(const KSImageBuffer& from, const KSImageBuffer& to, const IntRect& region)
{
    for (int y = region.top; y < region.bottom; ++y)
        for (int x = region.left; x < region.right; ++x)
            std::memcpy(to.PixelAddress(x, y) + 12, from.PixelAddress(x, y) + 12, 4);
}

} // namespace

void shadowHighlightInputInterval(int first, int last, int& inputFirst, int& inputLast)
{
    // Level 5 (1/32) covers [floor((a - 62) / 32), floor((b + 62) / 32)]; level 0 is the
    // closure of that under the filter's downsampling.
    const long long top0 = ((long long)first - 62) >> 5;
    const long long top1 = ((long long)last + 62) >> 5;
    inputFirst = int(std::max<long long>(32 * (top0 - 1) + 1, INT_MIN));
    inputLast = int(std::min<long long>(32 * (top1 + 2) - 2, INT_MAX - 1));
}

bool isShadowsHighlightsNeeded(const RenderParameters& params)
{
    const MediaParams& p = params.parameters;
    if (!EditParams::readBool(p, BasicPanelParams::BScn, true))
        return false;
    const int engine = EditParams::readInt(p, BasicPanelParams::DPve);
    const bool current = engine == 2
        || (engine == 0 && EditParams::readInt(p, BasicPanelParams::CFcs) == 0
            && EditParams::readInt(p, BasicPanelParams::CFch) == 0);
    if (!current)
        return false;
    return EditParams::readInt(p, BasicPanelParams::DPhb) < 0 || EditParams::readInt(p, kHighlightDetail) != 0
        || EditParams::readInt(p, BasicPanelParams::DPsb) > 0 || EditParams::readInt(p, kShadowDetail) != 0;
}

int runShadowHighlightPipeline(const shadowhighlight::ShadowHighlightFilters& filters, int diagnosticMode,
                               halide_buffer_t* input, halide_buffer_t* output, const ShadowHighlightAmounts& amounts)
{
    const shadowhighlight::CompiledFilter& filter
        = diagnosticMode == 0 || diagnosticMode == 1 ? filters.parallel : filters.serial;
    return filter.call(input, 6, 4, 50.0f, 1.0f, amounts.shadows * 9.0f, amounts.highlights * 0.45f + 1.0f, -1.0f,
                       0.127f, 0.31f, 0.38f, 0.47f, 0.39f, false, output);
}

ShadowsHighlightsBasicPanelStage::ShadowsHighlightsBasicPanelStage(RenderPipeline* owner, int layerIndex)
    : RenderStage(owner, QStringLiteral("ShadowsHighlightsBasicPanel"), layerIndex, true)
{
    parameterKeys = stageKeyList({{StageKey::Group, paramKey("AllG")},
                                  {StageKey::Key, paramKey("FiMO")},
                                  {StageKey::Key, paramKey("BScn")},
                                  {StageKey::Key, paramKey("DPve")},
                                  {StageKey::Key, paramKey("DPsb")},
                                  {StageKey::Key, paramKey("DPsd")},
                                  {StageKey::Key, paramKey("DPhb")},
                                  {StageKey::Key, paramKey("DPhd")},
                                  {StageKey::Key, paramKey("CFch")},
                                  {StageKey::Key, paramKey("CFcs")},
                                  {StageKey::Group, paramKey("Detl")}});
}

RenderTaskList ShadowsHighlightsBasicPanelStage::DivideIntoTasks(int, RenderParameters*)
{
    return {}; // Process makes its one task itself
}

IntRect ShadowsHighlightsBasicPanelStage::InputRectForOutputRect(const IntRect& outputRect, const IntRect& outputRegion,
                                                                 const RenderParameters& params, IntRect&)
{
    if (outputRect.IsEmpty() || !isShadowsHighlightsNeeded(withLayer(params, layer)))
        return outputRect;
    if (outputRegion.IsEmpty())
        return inputRegion(outputRect);
    IntRect region = outputRect;
    region.Intersect(outputRegion);
    if (region.IsEmpty())
        return outputRect;
    IntRect needed = inputRegion(grownRegion(region, outputRegion));
    needed.Intersect(outputRegion);
    return needed.Union(outputRect);
}

KSResult ShadowsHighlightsBasicPanelStage::Process(RenderParameters& params, std::shared_ptr<ProgressUpdateSink> sink,
                                                   ActiveItemRenderCacheInterface& cache)
{
    params.parameters.setCurrentLayer(layer);
    const std::shared_ptr<KSImageBuffer> input = params.input;
    // Anything the filter cannot take goes on unchanged, decided before anything is allocated.
    if (!isShadowsHighlightsNeeded(params) || !input || input->organization.colorSpace != kColorSpaceLinearProPhoto
        || !isFilterLayout(*input) || params.stageOutputRect.IsEmpty()) {
        // The input itself is the output, so that the render cache keeps an image to resume from.
        params.output = input;
        return kKSResultSuccess;
    }

    auto output = std::make_shared<KSImageBuffer>(input->organization, params.stageOutputRect, 4, false);
    output->maxValue = input->maxValue;
    output->isEmbeddedPreview = input->isEmbeddedPreview;
    params.output = output;

    DummyProgressUpdateSink none;
    auto range = std::make_shared<ProgressRange>(ProgressRange::Slice(sink ? *sink : none, 0.0, 1.0));
    auto task = std::make_shared<PixelShadowsHighlightsBasicStageTask>(
        this, &params, KSImageBuffer::borrowedView(*output, output->bounds));
    RenderTaskList tasks{task};
    KSResult result = ProcessTasks(range, cache, tasks);
    if (result == kKSResultSuccess)
        result = task->filterResult;
    if (result != kKSResultSuccess)
        params.output.reset(); // never hand on what the filter left half written
    return result;
}

PixelShadowsHighlightsBasicStageTask::PixelShadowsHighlightsBasicStageTask(ShadowsHighlightsBasicPanelStage* owner,
                                                                           RenderParameters* params,
                                                                           std::shared_ptr<KSImageBuffer> tileView)
    : TileRenderStageTask(owner, params, std::move(tileView), 0, 1), stage_(owner)
{}

void PixelShadowsHighlightsBasicStageTask::Run()
{
    RenderParameters& params = *parameters;
    AbortTester& abort = *params.abortTester;
    abort.CheckAbort();
    bandCount = 0;
    const std::shared_ptr<KSImageBuffer> input = params.input;
    IntRect region = tile->bounds;
    region.Intersect(input->bounds);
    if (region.IsEmpty() || !isFilterLayout(*tile))
        return;

    // The filter's clamp stands at the edges of area; an image smaller than the filter's
    // minimum is run on a copy whose added pixels repeat those edges, which reads the same.
    std::shared_ptr<KSImageBuffer> source = input;
    IntRect area = clampArea(params, *input);
    if (!region.EnclosedBy(area))
        area = input->bounds;
    if (area.Width() < kMinimumSide || area.Height() < kMinimumSide) {
        source = paddedCopy(*input, area);
        area = source->bounds;
    }
    const IntRect work = grownRegion(region, area);
    std::shared_ptr<KSImageBuffer> target = tile;
    if (work != region) {
        target = std::make_shared<KSImageBuffer>(tile->organization, work, 4, false);
        target->maxValue = tile->maxValue;
    }

    const MediaParams& p = params.parameters;
    ShadowHighlightAmounts amounts;
    amounts.shadows = float(EditParams::readInt(p, BasicPanelParams::DPsb)) / 100.0f;
    amounts.highlights = float(EditParams::readInt(p, BasicPanelParams::DPhb)) / 100.0f;
    const std::shared_ptr<const shadowhighlight::ShadowHighlightFilters> filters = filterTable();
    abort.CheckAbort();

    const IntRect reach = inputRegion(work);
    const int rows = bandRows(stage_->filterMemoryBudget, work.Width());
    const int bands = (work.Height() + rows - 1) / rows;
    for (int i = 0; i < bands; ++i) {
        if (i > 0)
            abort.CheckAbort();
        // Even bands, so that none is shorter than the filter's minimum.
        const IntRect band(work.left, work.top + int((long long)work.Height() * i / bands), work.right,
                           work.top + int((long long)work.Height() * (i + 1) / bands));
        const IntRect bandReach = inputRegion(band);
        IntRect in(reach.left, bandReach.top, reach.right, bandReach.bottom);
        in.Intersect(area);
        in = in.Union(band);
        FilterImage inputImage(*source, in);
        FilterImage outputImage(*target, band);
        const int code = runShadowHighlightPipeline(*filters, params.diagnosticMode, &inputImage.buffer,
                                                    &outputImage.buffer, amounts);
        ++bandCount;
        if (code != 0) {
            filterResult = code == halide_error_code_out_of_memory ? kKSResultOutOfMemory : kKSResultFailure;
            logMessage(QStringLiteral("ShadowsHighlightsBasicPanel: the shadow and highlight filter failed with code "
                                      "%1 on rows %2 to %3 of (%4, %5)-(%6, %7)")
                           .arg(code)
                           .arg(band.top)
                           .arg(band.bottom - 1)
                           .arg(work.left)
                           .arg(work.top)
                           .arg(work.right)
                           .arg(work.bottom));
            return;
        }
    }
    if (target != tile)
        tile->CopyFrom(region, *target);
    if (input->organization.hasOpacity && input->data != tile->data)
        copyOpacity(*input, *tile, region);
    abort.CheckAbort();
}
