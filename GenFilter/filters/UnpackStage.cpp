#include "GenFilter/filters/UnpackStage.h"

#include <algorithm>
#include <array>
#include <cstring>

#include <lcms2.h>
#include <stdexcept>

#include "FrameworkLib/core/ApplicationLog.h"
#include "FrameworkLib/mediaitems/EditParamReader.h"
#include "FrameworkLib/render/ActiveImageCacheEntry.h"
#include "FrameworkLib/render/ActiveItemRenderCacheInterface.h"
#include "FrameworkLib/render/RenderParameters.h"
#include "FrameworkLib/render/RenderPipeline.h"
#include "FrameworkLib/settings/ParameterKey.h"
#include "kslib/KSImageBuffer.h"
#include "kslib/KSTypeDefinitions.h"

namespace {

using ProfileId = std::array<unsigned char, 16>;

constexpr int kPreviewDisplayMode = paramKey("BKpm");

// The MD5 profile ID of an open profile; false when lcms2 cannot compute it. Writes the ID
// into the profile's header, so only profiles nobody else holds are passed here.
bool profileId(ColorManager::ProfileHandle handle, ProfileId& id)
{
    if (!handle || !cmsMD5computeID(static_cast<cmsHPROFILE>(handle)))
        return false;
    cmsGetHeaderProfileID(static_cast<cmsHPROFILE>(handle), id.data());
    return true;
}

// Computed once, on a profile of its own: the shared built-in handle is read by transforms on
// other threads and must not have its header rewritten.
const ProfileId& builtInProPhotoId()
{
    static const ProfileId id = [] {
        ProfileId value{};
        const auto own = ColorManager::createProPhotoProfile();
        if (!own || !profileId(own->handle, value))
            value.fill(0);
        return value;
    }();
    return id;
}

int previewDisplayMode(const RenderParameters& params, int layer)
{
    MediaParams values = params.parameters;
    values.setCurrentLayer(layer);
    return EditParams::readCode(values, kPreviewDisplayMode, paramKey("BKpp"));
}

// The stage's input: the source, also while the resume search runs (when input is not yet set).
int inputColorSpace(const RenderParameters& params)
{
    const std::shared_ptr<KSImageBuffer>& image = params.input ? params.input : params.sourceView;
    return image ? image->organization.colorSpace : kColorSpaceNone;
}

} // namespace

bool isBuiltInProPhoto(const PixelOrganization& organization)
{
    if (organization.colorSpace == kColorSpaceProPhoto)
        return true;
    if (organization.colorSpace != kColorSpaceICCProfile || !organization.iccProfile)
        return false;
    // profileForColorSpace opens a new wrapper for code 5000, so its header is ours to write.
    const auto own = ColorManager::instance().profileForColorSpace(organization);
    ProfileId id{};
    if (!own || !profileId(own->handle, id))
        return false;
    const ProfileId& builtIn = builtInProPhotoId();
    const ProfileId zero{};
    return builtIn != zero && id == builtIn;
}

UnpackStage::UnpackStage(RenderPipeline* owner) : RenderStage(owner, QStringLiteral("Unpack"), 0, true) {}

UnpackStage::~UnpackStage() = default;

RenderTaskList UnpackStage::DivideIntoTasks(int, RenderParameters*)
{
    return {};
}

double UnpackStage::RelativeCost(const RenderParameters&)
{
    return 0.1;
}

bool UnpackStage::RestoreFromCache(ActiveItemRenderCacheInterface& cache, RenderParameters& params,
                                   const IntRect& outputRect, std::shared_ptr<ActiveImageCacheEntry>& entry)
{
    entry.reset();
    if (pipeline && pipeline->restoreBlocked)
        return false;
    auto found = cache.lookup(params.outputBounds, outputRect, index, cacheKey(), -1);
    if (!found)
        return false;
    const QList<QVariant> kept = found->state.toList();
    if (kept.size() < 2)
        return false;
    // Both sides use the code of the stage's input, so a store is found again by its own render.
    if (kept.at(0).toInt() != inputColorSpace(params) || kept.at(1).toInt() != previewDisplayMode(params, layer))
        return false;
    entry = found;
    return true;
}

void UnpackStage::StoreToCache(ActiveItemRenderCacheInterface& cache, RenderParameters& params,
                               const std::shared_ptr<KSImageBuffer>& image)
{
    const QList<QVariant> state{inputColorSpace(params), previewDisplayMode(params, layer)};
    cache.store(makeRenderCacheEntry(image, state), params.outputBounds, index, cacheKey(), -1);
    if (pipeline)
        pipeline->restoreBlocked = true;
}

KSResult UnpackStage::Process(RenderParameters& params, std::shared_ptr<ProgressUpdateSink> sink,
                              ActiveItemRenderCacheInterface& cache)
{
    params.parameters.setCurrentLayer(layer);
    params.output.reset();
    if (!params.input) {
        logMessage(QStringLiteral("Unpack: no source image"));
        return kKSResultFailure;
    }
    const KSImageBuffer& source = *params.input;
    if (source.organization.colorSpace == kColorSpaceLinearCamera)
        return kKSResultSuccess; // camera data is white-balanced from its own record later

    PixelOrganization organization = source.organization;
    if (organization.colorSpace == kColorSpaceICCProfile)
        organization.iccProfile.reset();
    organization.extraData.clear();
    // Labelled as the destination expects, although the pixels are ProPhoto.
    organization.colorSpace
        = params.destinationView ? params.destinationView->organization.colorSpace : int32_t(kColorSpaceProPhoto);
    auto working = std::make_shared<KSImageBuffer>(organization, params.stageOutputRect, 4, false);
    working->maxValue = 1;
    working->isEmbeddedPreview = source.isEmbeddedPreview;
    params.output = working;

    ColorManager& manager = ColorManager::instance();
    std::shared_ptr<ColorManager::ColorProfileWrapper> from, to;
    if (isBuiltInProPhoto(source.organization)) {
        // Same colours: only the sample format changes.
        from = makeNullColorProfile();
        to = makeNullColorProfile();
    } else {
        from = manager.profileForColorSpace(source.organization);
        to = manager.builtInProfile(kColorSpaceProPhoto);
    }
    const int model = source.organization.colorModel == ColorModelGray ? int(ColorModelGray) : int(ColorModelRGB);
    transform = manager.getTransform(from, source.sampleBytes, source.FullScale(), source.organization.hasOpacity, to,
                                     working->sampleBytes, working->maxValue, working->organization.hasOpacity, model,
                                     cache.hasItem());
    if (!transform) {
        logMessage(QStringLiteral("Unpack: no conversion from colour space %1 to ProPhoto")
                       .arg(source.organization.colorSpace));
        return kKSResultFailure;
    }

    RenderTaskList tasks;
    if (!working->bounds.IsEmpty()) {
        // A tile count below 1 would give no strips and leave the image unwritten.
        const int count = std::max(1, params.tileCount);
        tasks = makeTileTasks<ConvertToProPhotoTask>(this, &params, *working,
                                                     working->bounds.DivideIntoHorizontalStrips(uint32_t(count)));
    }
    return ProcessTasks(std::move(sink), cache, tasks);
}

void ConvertToProPhotoTask::Run()
{
    parameters->abortTester->CheckAbort();
    const auto* unpack = static_cast<const UnpackStage*>(stage);
    const KSImageBuffer& source = *parameters->input;
    if (source.organization.colorSpace != kColorSpaceLinearCamera
        && !ColorManager::transformImage(unpack->transform, source, *tile))
        throw std::runtime_error("Unpack: the colour transform does not fit the strip's layout");
    if (progressSink)
        progressSink->SetProgress(1.0);
    parameters->abortTester->CheckAbort();
}
