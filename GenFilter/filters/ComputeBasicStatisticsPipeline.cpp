#include "GenFilter/filters/ComputeBasicStatisticsPipeline.h"

#include <cmath>
#include <stdexcept>

#include <lcms2.h>

#include "FrameworkLib/core/ApplicationLog.h"
#include "FrameworkLib/mediaitems/EditParamReader.h"
#include "FrameworkLib/mediaitems/MediaParams.h"
#include "FrameworkLib/render/ActiveImageCacheEntry.h"
#include "FrameworkLib/render/ActiveItemRenderCacheInterface.h"
#include "FrameworkLib/render/RenderParameters.h"
#include "FrameworkLib/settings/ParameterKey.h"
#include "GenFilter/filters/TempTintDetailStage.h"
#include "kslib/KSImageBuffer.h"
#include "kslib/KSTypeDefinitions.h"

namespace {

const QString kStatisticsKey = QStringLiteral("BasicStatistics");

ComputeBasicStatisticsPipeline* statisticsPipelineOf(RenderPipeline* pipeline)
{
    return dynamic_cast<ComputeBasicStatisticsPipeline*>(pipeline);
}

// Runs a statistics-mode temperature/tint stage over the render's input, with a cache
// interface of its own and the edit parameters restored afterwards.
KSResult measure(RenderPipeline* pipeline, RenderParameters& params, const std::shared_ptr<ProgressUpdateSink>& sink)
{
    TempTintDetailStage stage(pipeline, 0, true);
    ActiveItemRenderCacheInterface none;
    const MediaParams kept = params.parameters;
    const KSResult result = stage.Process(params, sink, none);
    params.parameters = kept;
    return result;
}

bool sameXyzTag(cmsHPROFILE a, cmsHPROFILE b, cmsTagSignature tag)
{
    const auto* x = static_cast<const cmsCIEXYZ*>(cmsReadTag(a, tag));
    const auto* y = static_cast<const cmsCIEXYZ*>(cmsReadTag(b, tag));
    if (!x || !y)
        return false;
    // ICC numbers are 16.16 fixed point: a few steps of 2^-16 apart is the same number.
    const double tolerance = 1e-3;
    return std::fabs(x->X - y->X) < tolerance && std::fabs(x->Y - y->Y) < tolerance
        && std::fabs(x->Z - y->Z) < tolerance;
}

bool sameCurveTag(cmsHPROFILE a, cmsHPROFILE b, cmsTagSignature tag)
{
    const auto* x = static_cast<const cmsToneCurve*>(cmsReadTag(a, tag));
    const auto* y = static_cast<const cmsToneCurve*>(cmsReadTag(b, tag));
    if (!x || !y)
        return false;
    for (int i = 0; i <= 64; ++i) {
        const float v = float(i) / 64.0f;
        if (std::fabs(cmsEvalToneCurveFloat(x, v) - cmsEvalToneCurveFloat(y, v)) > 2e-3f)
            return false;
    }
    return true;
}

} // namespace

ComputeBasicStatisticsPipeline::ComputeBasicStatisticsPipeline()
{
    resumable = false;
}

ComputeBasicStatisticsPipeline::~ComputeBasicStatisticsPipeline() = default;

void ComputeBasicStatisticsPipeline::BuildStages(const MediaParams&, int)
{
    stages.clear();
    stages.push_back(std::make_shared<ComputeBasicStatisticsStage>(this));
    stages.back()->index = -1; // the statistics entry is keyed apart from every stage output
}

std::vector<IntRect> ComputeBasicStatisticsPipeline::SplitIntoBlocks(const IntRect& inputRect, const MediaParams&)
{
    return {inputRect};
}

ComputeBasicStatisticsStage::ComputeBasicStatisticsStage(RenderPipeline* owner)
    : RenderStage(owner, QStringLiteral("ComputeStats"), 0, false)
{}

ComputeBasicStatisticsStage::~ComputeBasicStatisticsStage() = default;

RenderTaskList ComputeBasicStatisticsStage::DivideIntoTasks(int, RenderParameters*)
{
    return {};
}

IntRect ComputeBasicStatisticsStage::InputRectForOutputRect(const IntRect&, const IntRect&,
                                                            const RenderParameters& params, IntRect&)
{
    return params.outputBounds;
}

double ComputeBasicStatisticsStage::RelativeCost(const RenderParameters&)
{
    return 0.1;
}

KSResult ComputeBasicStatisticsStage::Process(RenderParameters& params, std::shared_ptr<ProgressUpdateSink> sink,
                                              ActiveItemRenderCacheInterface& cache)
{
    params.parameters.setCurrentLayer(layer);
    const bool basic = EditParams::readBool(params.parameters, paramKey("BScn"), true);
    const bool detail = EditParams::readBool(params.parameters, paramKey("CFde"), true);
    // Neither panel reads statistics: nothing to measure, and the render goes on.
    if (!basic && !detail)
        return kKSResultSuccess;

    ComputeBasicStatisticsPipeline* owner = statisticsPipelineOf(pipeline);
    if (!owner) {
        logMessage(QStringLiteral("ComputeStats: the stage needs the statistics pipeline"));
        return kKSResultFailure;
    }
    if (!owner->bypassStatisticsCache) {
        if (auto entry = cache.lookup(params.outputBounds, params.outputRegion, index, kStatisticsKey, -1)) {
            std::vector<GlobalStatistics> kept;
            if (globalStatisticsFromVariant(entry->state, kept)) {
                owner->statistics = std::move(kept);
                return kKSResultSuccess;
            }
            logMessage(
                QStringLiteral("ComputeStats: the cached statistics are not a statistics list; measuring again"));
        }
    }
    if (!params.input) {
        logMessage(QStringLiteral("ComputeStats: no input image"));
        return kKSResultFailure;
    }

    KSResult result = kKSResultSuccess;
    if (params.input->organization.colorSpace == kColorSpaceLinearCamera) {
        result = measure(pipeline, params, sink);
    } else {
        const KSImageBuffer& input = *params.input;
        ColorManager& manager = ColorManager::instance();
        const bool proPhoto = isProPhotoEncoded(input.organization);
        const std::shared_ptr<ColorManager::ColorProfileWrapper> from
            = proPhoto ? makeNullColorProfile() : manager.profileForColorSpace(input.organization);
        const std::shared_ptr<ColorManager::ColorProfileWrapper> to
            = proPhoto ? makeNullColorProfile() : manager.builtInProfile(kColorSpaceProPhoto);

        // The working image holds ProPhoto samples whatever the request is labelled with.
        PixelOrganization organization = input.organization;
        if (organization.colorSpace == kColorSpaceICCProfile)
            organization.iccProfile.reset();
        organization.colorSpace = kColorSpaceProPhoto;
        auto working = std::make_shared<KSImageBuffer>(organization, input.bounds, 4, input.isEmbeddedPreview);
        working->maxValue = 1;
        owner->workingImage = working;

        transform = manager.getTransform(from, input.sampleBytes, input.FullScale(), input.organization.hasOpacity, to,
                                         working->sampleBytes, working->maxValue, organization.hasOpacity,
                                         ColorModelRGB, cache.hasItem());
        if (!transform) {
            logMessage(QStringLiteral("ComputeStats: no transform from %1 to float ProPhoto")
                           .arg(ColorManager::colorSpaceName(input.organization)));
            return kKSResultFailure;
        }
        params.output = working;
        RenderTaskList tasks = createToProPhotoTasks(params.tileCount, &params, *working, this);
        result = ProcessTasks(sink, cache, tasks);
        if (result == kKSResultSuccess) {
            params.input = working;
            params.output.reset();
            result = measure(pipeline, params, sink);
        }
    }

    if (result == kKSResultSuccess && cache.hasItem()) {
        registerGlobalStatisticsMetaType();
        cache.store(makeStatisticsCacheEntry(QVariant::fromValue(owner->statistics)), params.outputBounds, index,
                    kStatisticsKey, -1);
    }
    if (params.output)
        stageInfo.insert(QStringLiteral("CacheHit"), false);
    return result;
}

void ToProPhotoTask::Run()
{
    parameters->abortTester->CheckAbort();
    const std::shared_ptr<KSImageBuffer>& source = parameters->sourceView;
    if (source && source->organization.colorSpace != kColorSpaceLinearCamera) {
        auto& owner = static_cast<ComputeBasicStatisticsStage&>(*stage);
        // A strip left unconverted would be measured as whatever the allocation held.
        if (!owner.transform || !ColorManager::transformImage(owner.transform, *source, *tile))
            throw std::runtime_error("the block cannot be converted to float ProPhoto");
    }
    parameters->abortTester->CheckAbort();
}

RenderTaskList createToProPhotoTasks(int tileCount, RenderParameters* params, const KSImageBuffer& workingImage,
                                     ComputeBasicStatisticsStage* stage)
{
    if (workingImage.bounds.IsEmpty())
        return {};
    return makeTileTasks<ToProPhotoTask>(
        stage, params, workingImage, workingImage.bounds.DivideIntoHorizontalStrips(uint32_t(std::max(tileCount, 1))));
}

bool isProPhotoEncoded(const PixelOrganization& organization)
{
    if (organization.colorSpace == kColorSpaceProPhoto)
        return true;
    if (organization.colorSpace != kColorSpaceICCProfile || !organization.iccProfile)
        return false;
    const std::vector<unsigned char>& bytes = *organization.iccProfile;
    cmsHPROFILE own = ColorManager::openIcc(bytes.data(), bytes.size());
    if (!own)
        return false;
    const auto builtIn = ColorManager::instance().builtInProfile(kColorSpaceProPhoto);
    cmsHPROFILE reference = builtIn ? static_cast<cmsHPROFILE>(builtIn->handle) : nullptr;
    bool same = reference && cmsGetColorSpace(own) == cmsSigRgbData;
    for (cmsTagSignature tag :
         {cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag, cmsSigMediaWhitePointTag})
        same = same && sameXyzTag(own, reference, tag);
    for (cmsTagSignature tag : {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag})
        same = same && sameCurveTag(own, reference, tag);
    cmsCloseProfile(own);
    return same;
}

int registerGlobalStatisticsMetaType()
{
    static const int id = qRegisterMetaType<std::vector<GlobalStatistics>>("std::vector<GlobalStatistics>");
    return id;
}

bool globalStatisticsFromVariant(const QVariant& payload, std::vector<GlobalStatistics>& list)
{
    const int id = registerGlobalStatisticsMetaType();
    if (payload.userType() == id) {
        list = payload.value<std::vector<GlobalStatistics>>();
        return true;
    }
    QVariant converted = payload;
    if (!payload.isValid() || !converted.convert(id))
        return false;
    list = converted.value<std::vector<GlobalStatistics>>();
    return true;
}

std::shared_ptr<ActiveImageCacheEntry> makeStatisticsCacheEntry(const QVariant& payload)
{
    auto entry = std::make_shared<ActiveImageCacheEntry>();
    entry->state = payload;
    return entry;
}
