#include "GenFilter/filters/BasicPanelStage.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "FrameworkLib/core/ApplicationLog.h"
#include "FrameworkLib/imageio/DngInfoRecord.h"
#include "FrameworkLib/mediaitems/MediaParams.h"
#include "FrameworkLib/raw/TempTintUtils.h"
#include "FrameworkLib/render/ActiveItemRenderCacheInterface.h"
#include "FrameworkLib/render/ProductPipelineFactories.h"
#include "FrameworkLib/render/RenderParameters.h"
#include "FrameworkLib/settings/ParameterRegistry.h"
#include "GenFilter/filters/BasicPanelTasks.h"
#include "GenFilter/filters/BasicToneSetup.h"
#include "GenFilter/filters/ClarityRoutines.h"
#include "GenFilter/filters/FinishingParams.h"
#include "GenFilter/filters/WorkingSpaceWhiteBalance.h"
#include "kslib/KSImageBuffer.h"
#include "platform/dng/ColorTemperature.h"
#include "platform/dng/DngCameraProfile.h"
#include "platform/dng/DngColorConversion.h"
#include "platform/dng/DngCurves.h"
#include "platform/dng/DngError.h"
#include "platform/dng/DngNegative.h"
#include "platform/dng/DngProPhotoSpace.h"

namespace dng = platform::dng;
using namespace BasicPanelParams;

namespace {

void appendGroup(QList<int>& keys, const char (&group)[5])
{
    keys.append(ParameterRegistry::groupMembers(paramKey(group)));
}

// The develop record of a camera-native render: carried by the working image, or by the
// starting image when a stage before this one dropped it.
DngInfoRecord developRecord(const RenderParameters& params)
{
    DngInfoRecord record;
    const std::vector<unsigned char>* bytes = nullptr;
    if (params.input && !params.input->organization.extraData.empty())
        bytes = &params.input->organization.extraData;
    else if (params.sourceView)
        bytes = &params.sourceView->organization.extraData;
    if (bytes && !record.fromBytes(*bytes))
        logMessage(QStringLiteral("BasicPanel: the raw develop record of the image is damaged; its values read 0"));
    return record;
}

float hazeStrengthFor(int h)
{
    const float v = float(h) / -100.0f;
    return (0.6f * v * v * v + 0.4f * v) * 0.25f;
}

} // namespace

BasicPanelStage::BasicPanelStage(RenderPipeline* owner, int layerIndex)
    : RenderStage(owner, QStringLiteral("BasicPanel"), layerIndex)
{
    appendGroup(parameterKeys, "AllG");
    for (int key : {paramKey("FiMO"), paramKey("BScn"), paramKey("CFex"), paramKey("CFbc"), paramKey("CFbw"),
                    paramKey("CFbb"), paramKey("Cdhz"), paramKey("CFvb"), paramKey("BAsa"), paramKey("CFcl"),
                    paramKey("CFcs"), paramKey("CFch"), paramKey("CCeh"), paramKey("CCf1"), paramKey("CCf2"),
                    paramKey("CCf3"), paramKey("CCf4"), paramKey("CCf5"), paramKey("CCf6"),
                    // Read by the white balance and the engine choice: a change of any of them
                    // must not restore an output rendered with the old value.
                    paramKey("CFte"), paramKey("CFti"), paramKey("DPve"), paramKey("DPhb"), paramKey("DPsb")})
        parameterKeys.append(key);
    appendGroup(parameterKeys, "DFGr");
    appendGroup(parameterKeys, "Detl");
    develop.colorMatrix = dng::DngMatrix::identity(3);
}

BasicPanelStage::~BasicPanelStage() = default;

RenderTaskList BasicPanelStage::DivideIntoTasks(int, RenderParameters*)
{
    return {};
}

MediaParams BasicPanelStage::layerParameters(const RenderParameters& params) const
{
    MediaParams copy = params.parameters;
    copy.setCurrentLayer(layer);
    return copy;
}

bool BasicPanelStage::isRawRender(const RenderParameters& params)
{
    return params.sourceView && params.sourceView->organization.colorSpace == kColorSpaceLinearCamera;
}

float BasicPanelStage::clarityRadius(const MediaParams& params, bool raw, const IntRect& fullImage, double scale)
{
    const float a = std::fabs(clarityAmount(params, raw));
    const float f1 = float(EditParams::readInt(params, FinishingParams::CCf1));
    const float f2 = float(EditParams::readInt(params, FinishingParams::CCf2));
    const int side = std::max(fullImage.Width(), fullImage.Height());
    const float s = scale > 1.0 ? float(scale) : 1.0f;
    const float sizeFactor = side > 0 ? 7000.0f / float(side) * s : s;
    const float r = (f1 + a * (f2 - f1) / 100.0f) / sizeFactor;
    return !(r >= 2.0f) ? 2.0f : std::min(r, 100.0f); // NaN to 2
}

bool BasicPanelStage::isClarityNeeded(const RenderParameters& params) const
{
    const MediaParams p = layerParameters(params);
    return EditParams::readBool(p, BScn, true) && std::fabs(clarityAmount(p, isRawRender(params))) > 0.000001f;
}

IntRect BasicPanelStage::InputRectForOutputRect(const IntRect& outputRect, const IntRect&,
                                                const RenderParameters& params, IntRect&)
{
    // The defringe margin belongs to the lens-correction stages, which grow their own input.
    const int m = int(clarityRadius(layerParameters(params), true, params.outputBounds, params.inverseScale));
    return outputRect.Expanded(m);
}

double BasicPanelStage::RelativeCost(const RenderParameters& params)
{
    return isClarityNeeded(params) ? 11.0 : 1.0;
}

KSResult BasicPanelStage::prepareRawDevelopment(const RenderParameters& params, const MediaParams& layerParams,
                                                bool enableBasic, DngInfoRecord& record)
{
    try {
        dng::DngNegative negative;
        record.negativeInfo(negative);
        dng::DngCameraProfile profile;
        record.cameraProfile(profile);
        if (params.input->organization.colorChannels >= 2) {
            develop.hueSatEncoding = dng::makeEncodingTables(profile.hueSatMapEncoding());
            const auto xy = record.whiteXY();
            TempTintUtils::TempTint wb = dng::temperatureTintFromXY(dng::DngXY{xy.first, xy.second});
            double t = record.neutralTemperature(), n = record.neutralTint();
            if (enableBasic) {
                t += EditParams::readDouble(layerParams, CFte);
                n += EditParams::readDouble(layerParams, CFti);
            }
            TempTintUtils::applyTempTintSliders(wb, t, n);
            const dng::DngXY white = dng::xyFromTemperatureTint(wb);
            dng::DngColorConversion spec(negative, &profile);
            spec.setWhiteXY(white);
            develop.colorMatrix = dng::DngProPhotoSpace::fromPCS() * spec.cameraToPCS();
            dng::DngHueSatMap map = profile.hueSatMapForWhite(white);
            if (map.isValid())
                develop.hueSatMap = map;
            develop.lookTable = profile.lookTable();
            develop.lookEncoding = dng::makeEncodingTables(profile.lookTableEncoding());
        }
        develop.encodeTable.initialize(dng::DngGammaEncode18::instance());
        const double e = record.baselineExposure(), b = record.baselineBlack();
        develop.exposureRampTable.initialize(dng::DngExposureRamp(1.0 / std::pow(2.0, std::max(e, 0.0)), b, b));
        const dng::DngExposureTone exposureTone(e);
        std::unique_ptr<dng::DngSplineSolver> spline;
        const dng::Dng1dFunction& curve = dng::chooseToneCurve(&profile, negative.colorimetricReference() != 0, spline);
        develop.toneCurveTable.initialize(dng::Dng1dConcatenation(exposureTone, curve));
    } catch (const std::exception& e) {
        logMessage(QStringLiteral("BasicPanel: raw development failed: %1").arg(QString::fromLatin1(e.what())));
        return kKSResultFailure;
    }
    return kKSResultSuccess;
}

KSResult BasicPanelStage::Process(RenderParameters& params, std::shared_ptr<ProgressUpdateSink> sink,
                                  ActiveItemRenderCacheInterface& cache)
{
    params.parameters.setCurrentLayer(layer);
    const MediaParams& layerParams = params.parameters;
    const bool enableBasic = EditParams::readBool(layerParams, BScn, true);

    const std::shared_ptr<KSImageBuffer> source = params.input;
    if (!source || source->organization.colorSpace != kColorSpaceLinearProPhoto) {
        logMessage(QStringLiteral("BasicPanel: the working image is not linear ProPhoto (code %1); the stage passes "
                                  "it on unchanged")
                       .arg(source ? source->organization.colorSpace : 0));
        params.output.reset();
        return kKSResultSuccess;
    }
    const PixelOrganization& so = source->organization;
    if (source->sampleBytes != 4 || so.IsPlanar() || (so.colorChannels != 1 && so.colorChannels != 3)) {
        logMessage(QStringLiteral("BasicPanel: the working image has %1-byte samples and %2 colour channels; only "
                                  "float images of one or three channels are developed")
                       .arg(source->sampleBytes)
                       .arg(so.colorChannels));
        params.output.reset();
        return kKSResultFailure;
    }

    PixelOrganization org = so;
    if (org.colorSpace == kColorSpaceICCProfile)
        org.iccProfile.reset();
    org.colorSpace = kColorSpaceLinearProPhoto;
    const IntRect rect = params.stageOutputRect.IsEmpty() ? params.outputRegion : params.stageOutputRect;
    auto destination = std::make_shared<KSImageBuffer>(org, rect, 4, source->isEmbeddedPreview);
    params.output = destination;

    develop = BasicDevelopState();
    develop.colorMatrix = dng::DngMatrix::identity(3);
    const int haze = EditParams::readInt(layerParams, Cdhz);
    develop.hazeEnabled = haze != 0;
    develop.hazeStrength = haze != 0 ? hazeStrengthFor(haze) : 0.0f;

    rawDevelop = layer == 0 && isRawRender(params);
    DngInfoRecord record;
    if (rawDevelop) {
        record = developRecord(params);
        const KSResult prepared = prepareRawDevelopment(params, layerParams, enableBasic, record);
        if (prepared != kKSResultSuccess) {
            params.output.reset();
            return prepared;
        }
    } else {
        develop.encodeTable.initialize(dng::DngGammaEncode18::instance());
        const double t = enableBasic ? EditParams::readDouble(layerParams, CFte) : 0.0;
        const double n = enableBasic ? EditParams::readDouble(layerParams, CFti) : 0.0;
        if (t != 0.0 || n != 0.0) {
            const auto tt = TempTintUtils::tempTintForSliderPositions(float(t), float(n));
            std::vector<float> matrix, white;
            whiteBalanceMatrix(kColorSpaceLinearProPhoto, matrix, white, tt.first, tt.second);
            develop.colorMatrix = dng::DngMatrix(3, 3);
            for (int i = 0; i < 9; ++i)
                develop.colorMatrix(i / 3, i % 3) = double(matrix[size_t(i)]);
            develop.whiteBalanceApplied = true;
        }
    }

    const bool clarity = isClarityNeeded(params);
    const double split = clarity ? 0.05 : 1.0;
    DummyProgressUpdateSink none;
    ProgressUpdateSink& base = sink ? *sink : none;
    auto pixelRange = std::make_shared<ProgressRange>(ProgressRange::Slice(base, 0.0, split));
    auto clarityRange = std::make_shared<ProgressRange>(ProgressRange::Slice(base, split, 1.0));

    const GlobalStatistics* statistics = nullptr;
    if (auto* product = dynamic_cast<ProductRenderPipeline*>(pipeline))
        if (!product->statistics.empty())
            statistics = &product->statistics.front();
    float matrix[9];
    for (int i = 0; i < 9; ++i)
        matrix[i] = float(develop.colorMatrix(i / 3, i % 3));
    setUpBasicTone(layerParams, record, statistics, matrix, tone, imagePercentiles, rawDevelop);

    RenderTaskList pixelTasks = buildPixelTasks(params.tileCount, &params, *destination, this, source);
    KSResult result = ProcessTasks(pixelRange, cache, pixelTasks);
    destination->organization.colorSpace = kColorSpaceProPhoto;

    if (result == kKSResultSuccess && clarity) {
        // Clarity reads the pixel pass's result as it stands and writes a copy of it, so no
        // tile reads what another tile has already rewritten.
        params.input = destination;
        std::shared_ptr<KSImageBuffer> clarityOutput = destination->clone();
        RenderTaskList clarityTasks = buildClarityTasks(params.tileCount, &params, *clarityOutput, this, destination);
        result = ProcessTasks(clarityRange, cache, clarityTasks);
        params.output = clarityOutput;
    }
    return result;
}
