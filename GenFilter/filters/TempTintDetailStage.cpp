#include "GenFilter/filters/TempTintDetailStage.h"

#include <exception>

#include "FrameworkLib/color/ColorManager.h"
#include "FrameworkLib/core/ApplicationLog.h"
#include "FrameworkLib/imageio/DngInfoRecord.h"
#include "FrameworkLib/mediaitems/EditParamReader.h"
#include "FrameworkLib/mediaitems/MediaParams.h"
#include "FrameworkLib/raw/TempTintUtils.h"
#include "FrameworkLib/render/ActiveItemRenderCacheInterface.h"
#include "FrameworkLib/render/ProductPipelineFactories.h"
#include "FrameworkLib/render/RenderParameters.h"
#include "FrameworkLib/settings/ParameterKey.h"
#include "GenFilter/filters/ApplyTempTintTask.h"
#include "GenFilter/filters/BasicToneSetup.h"
#include "GenFilter/filters/BasicToneTables.h"
#include "GenFilter/filters/DetailStep.h"
#include "GenFilter/filters/StrovanRenderPipeline.h"
#include "GenFilter/filters/StrovanStages.h"
#include "GenFilter/filters/WhiteBalanceMatrices.h"
#include "GenFilter/filters/WorkingSpaceWhiteBalance.h"
#include "kslib/KSImageBuffer.h"
#include "kslib/KSTypeDefinitions.h"
#include "platform/dng/ColorTemperature.h"
#include "platform/dng/DngCameraProfile.h"
#include "platform/dng/DngColorConversion.h"
#include "platform/dng/DngNegative.h"
#include "platform/dng/DngProPhotoSpace.h"

namespace dng = platform::dng;

namespace {

constexpr int kDetailEnable = paramKey("CFde");

bool isRaw(const std::shared_ptr<KSImageBuffer>& image)
{
    return image && image->organization.colorSpace == kColorSpaceLinearCamera;
}

RenderParameters withLayer(const RenderParameters& params, int layer)
{
    RenderParameters copy = params;
    copy.parameters.setCurrentLayer(layer);
    return copy;
}

} // namespace

TempTintDetailStage::TempTintDetailStage(RenderPipeline* owner, int layerIndex, bool statistics)
    : RenderStage(owner, QStringLiteral("TempTintDetail"), layerIndex, true), statisticsMode(statistics)
{
    parameterKeys = stageKeyList({{StageKey::Group, paramKey("AllG")},
                                  {StageKey::Key, paramKey("BScn")},
                                  {StageKey::Key, paramKey("CFte")},
                                  {StageKey::Key, paramKey("CFti")},
                                  {StageKey::Group, paramKey("Detl")}});
}

RenderTaskList TempTintDetailStage::DivideIntoTasks(int, RenderParameters*)
{
    return {};
}

IntRect TempTintDetailStage::InputRectForOutputRect(const IntRect& outputRect, const IntRect&,
                                                    const RenderParameters& params, IntRect&)
{
    // Always as for camera data, whose noise reduction reaches furthest.
    return detailInputRegion(withLayer(params, layer), outputRect, true);
}

double TempTintDetailStage::RelativeCost(const RenderParameters& params)
{
    return isDetailProcessingNeeded(withLayer(params, layer), true) ? 101.0 : 1.0;
}

TempTintDetailStage::SliderWhiteBalance TempTintDetailStage::sliderWhiteBalance(double temperature, double tint)
{
    SliderWhiteBalance wb;
    wb.multipliers.assign(3, 1.0f);
    wb.matrix = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    wb.correction = wb.matrix;
    if (temperature == 0.0 && tint == 0.0)
        return wb;
    const auto light = TempTintUtils::tempTintForSliderPositions(float(temperature), float(tint));
    wb.kelvin = light.first;
    wb.tint = light.second;
    whiteBalanceMatrix(kColorSpaceLinearProPhoto, wb.matrix, wb.multipliers, wb.kelvin, wb.tint);
    applyTempTintCorrection(wb.matrix, wb.correction, float(temperature), float(tint));
    wb.apply = true;
    return wb;
}

KSResult TempTintDetailStage::Process(RenderParameters& params, std::shared_ptr<ProgressUpdateSink> sink,
                                      ActiveItemRenderCacheInterface& cache)
{
    params.parameters.setCurrentLayer(layer);
    if (!params.input) {
        logMessage(QStringLiteral("TempTintDetail: no input image"));
        return kKSResultFailure;
    }
    const bool basic = EditParams::readBool(params.parameters, BasicPanelParams::BScn, true);
    const bool detailOn = EditParams::readBool(params.parameters, kDetailEnable, true);
    const std::shared_ptr<KSImageBuffer> input = params.input;
    const bool raw = isRaw(input);
    if (!basic && !detailOn && !statisticsMode && !raw) {
        params.output.reset(); // the input goes on unchanged
        return kKSResultSuccess;
    }
    // Camera data always comes out white-balanced (sliders ignored when basic is off), so the
    // next stage sees linear ProPhoto over its region and never the pipeline's statistics image.

    PixelOrganization organization = input->organization;
    if (organization.colorSpace == kColorSpaceICCProfile)
        organization.iccProfile.reset();
    organization.colorSpace = kColorSpaceLinearProPhoto;
    if (raw) {
        // Camera data may carry its own channel layout; the working image is RGB. The raw
        // develop record stays with it for the basic panel.
        organization.colorModel = ColorModelRGB;
        organization.colorChannels = 3;
        organization.channelCount = 3 + (organization.hasOpacity ? 1 : 0);
    }
    const IntRect bounds = statisticsMode ? input->bounds : params.stageOutputRect;
    auto output = std::make_shared<KSImageBuffer>(organization, bounds, 4, false);
    output->maxValue = 1;
    output->isEmbeddedPreview = input->isEmbeddedPreview;
    params.output = output;

    dng::DngVector white;
    dng::DngMatrix colorMatrix;
    std::vector<float> correction;
    bool applyWhiteBalance = false;
    std::shared_ptr<ColorManager::ColorTransformWrapper> transform;
    const double t = basic ? EditParams::readDouble(params.parameters, BasicPanelParams::CFte) : 0.0;
    const double n = basic ? EditParams::readDouble(params.parameters, BasicPanelParams::CFti) : 0.0;
    if (raw) {
        applyWhiteBalance = true;
        if (input->organization.colorChannels >= 2) {
            try {
                DngInfoRecord record;
                if (!record.fromBytes(input->organization.extraData))
                    throw std::runtime_error("damaged raw develop record");
                dng::DngNegative negative;
                record.negativeInfo(negative);
                dng::DngCameraProfile profile;
                record.cameraProfile(profile);
                const auto xy = record.whiteXY();
                TempTintUtils::TempTint light = dng::temperatureTintFromXY(dng::DngXY{xy.first, xy.second});
                TempTintUtils::applyTempTintSliders(light, record.neutralTemperature() + t, record.neutralTint() + n);
                dng::DngColorConversion spec(negative, &profile);
                spec.setWhiteXY(dng::xyFromTemperatureTint(light));
                white = spec.cameraWhite();
                colorMatrix = dng::DngProPhotoSpace::fromPCS() * spec.cameraToPCS();
            } catch (const std::bad_alloc&) {
                throw;
            } catch (const std::exception& e) {
                logMessage(QStringLiteral("TempTintDetail: the raw colour data cannot be restored: %1")
                               .arg(QString::fromLatin1(e.what())));
                return kKSResultFailure;
            }
        }
    } else {
        ColorManager& manager = ColorManager::instance();
        transform = manager.getTransform(
            manager.builtInProfile(kColorSpaceProPhoto), input->sampleBytes, input->FullScale(),
            input->organization.hasOpacity, manager.builtInProfile(kColorSpaceLinearProPhoto), output->sampleBytes,
            output->maxValue, output->organization.hasOpacity, ColorModelRGB, cache.hasItem());
        const SliderWhiteBalance wb = sliderWhiteBalance(t, n);
        applyWhiteBalance = wb.apply;
        correction = wb.correction;
        white = dng::DngVector(3);
        colorMatrix = dng::DngMatrix(3, 3);
        for (int i = 0; i < 3; ++i) {
            white[i] = double(wb.multipliers[size_t(i)]);
            for (int j = 0; j < 3; ++j)
                colorMatrix(i, j) = double(wb.matrix[size_t(i * 3 + j)]);
        }
    }
    const std::shared_ptr<const std::vector<int>> inverseTone = sharedInverseToneTable();

    const bool detail = isDetailProcessingNeeded(params, raw);
    const double split = detail ? 0.1 : 1.0;
    DummyProgressUpdateSink none;
    ProgressUpdateSink& base = sink ? *sink : none;
    auto first = std::make_shared<ProgressRange>(ProgressRange::Slice(base, 0.0, split));
    auto second = std::make_shared<ProgressRange>(ProgressRange::Slice(base, split, 1.0));

    const int tiles = params.tileCount;
    params.tileCount = std::max(1, tiles); // no strips would leave the output unwritten
    KSResult result = runApplyTempTintTasks(this, params, raw, white, colorMatrix, applyWhiteBalance, correction,
                                            inverseTone.get(), transform, first, cache);
    params.tileCount = tiles;
    if (result != kKSResultSuccess)
        return result;

    auto* product = dynamic_cast<ProductRenderPipeline*>(pipeline);
    if (statisticsMode) {
        params.input = output;
        std::vector<GlobalStatistics> local;
        std::vector<GlobalStatistics>& list = product ? product->statistics : local;
        return computeBasicStatistics(this, params, list, std::make_shared<DummyProgressUpdateSink>(), cache);
    }
    if (!detail)
        return kKSResultSuccess;
    std::vector<float> values;
    params.input = output;
    if (product && !product->statistics.empty()) {
        statisticsKeyValues(product->statistics.front(), values);
    } else {
        // No statistics pass ran before this render: measure this stage's own result, and
        // leave the pipeline's list to its owner.
        std::vector<GlobalStatistics> local;
        logMessage(QStringLiteral("TempTintDetail: no image statistics; measuring the white-balanced image"));
        result = computeBasicStatistics(this, params, local, std::make_shared<DummyProgressUpdateSink>(), cache);
        if (result != kKSResultSuccess)
            return result;
        if (local.empty()) {
            logMessage(QStringLiteral("TempTintDetail: the statistics pass gave no record"));
            return kKSResultFailure;
        }
        statisticsKeyValues(local.front(), values);
    }
    return runDetailStep(this, params, raw, values, second, cache);
}
