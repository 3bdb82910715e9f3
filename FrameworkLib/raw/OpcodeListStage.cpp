#include "FrameworkLib/raw/OpcodeListStage.h"

#include <algorithm>

#include "FrameworkLib/imageio/DngConversions.h"
#include "FrameworkLib/render/ActiveItemRenderCacheInterface.h"
#include "FrameworkLib/render/RenderParameters.h"
#include "kslib/KSImageBuffer.h"
#include "kslib/KSTypeDefinitions.h"
#include "platform/dng/DngLinearization.h"
#include "platform/dng/DngWarp.h"

using platform::dng::DngImageView;
using platform::dng::DngOpcodeWarpRectilinear;
using platform::dng::DngWarpFilter;

namespace {

DngImageView wrapImage(const KSImageBuffer& image)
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

} // namespace

OpcodeListStage::OpcodeListStage(RenderPipeline* owner, const platform::dng::DngOpcodeList* list)
    : RenderStage(owner, QStringLiteral("OpcodeList"), 0, false), opcodeList(list)
{}

RenderTaskList OpcodeListStage::DivideIntoTasks(int, RenderParameters*)
{
    return {};
}

IntRect OpcodeListStage::InputRectForOutputRect(const IntRect&, const IntRect&, const RenderParameters& params,
                                                IntRect& space)
{
    // A warp may read anywhere in the image.
    space = params.sourceBounds;
    return params.sourceBounds;
}

KSResult OpcodeListStage::Process(RenderParameters& params, std::shared_ptr<ProgressUpdateSink> sink,
                                  ActiveItemRenderCacheInterface& cache)
{
    if (params.abortTester)
        params.abortTester->CheckAbort();
    if (!params.input)
        return kKSResultFailure;
    if (!params.output)
        params.output = params.input->clone();
    else if (params.output != params.input && !params.output->CopyFrom(params.output->bounds, *params.input))
        return kKSResultFailure;
    KSImageBuffer& image = *params.output;
    if (!opcodeList || image.bounds.IsEmpty())
        return kKSResultSuccess;

    for (size_t i = 0; i < opcodeList->count(); ++i) {
        if (opcodeList->opcodeIds()[i] != platform::dng::kDngOpcodeWarpRectilinear)
            continue;
        const auto* warp = dynamic_cast<const DngOpcodeWarpRectilinear*>(opcodeList->opcode(i));
        if (!warp)
            continue;
        auto scratch = std::make_shared<KSImageBuffer>(image.organization, image.bounds, image.sampleBytes, false);
        scratch->maxValue = image.maxValue;
        const DngWarpFilter filter(wrapImage(image), wrapImage(*scratch), warp->params());
        const platform::dng::DngRect tile = filter.tileSize();
        RenderTaskList tasks = makeTileTasks<DngAreaTask>(
            this, &params, *scratch, image.bounds.DivideIntoSquares(uint32_t(std::max(1, params.tileCount))), tile,
            &filter);
        const KSResult result = ProcessTasks(sink, cache, tasks);
        if (result != kKSResultSuccess)
            return result;
        image.CopyFrom(scratch->bounds, *scratch);
    }
    return kKSResultSuccess;
}

void DngAreaTask::Run()
{
    if (parameters->abortTester)
        parameters->abortTester->CheckAbort();
    filter->processArea(toDngRect(tile->bounds));
}
