#include "GenFilter/filters/BasicDetailStage.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <stdexcept>

#include "FrameworkLib/core/ApplicationLog.h"
#include "FrameworkLib/imageio/DngInfoRecord.h"
#include "FrameworkLib/mediaitems/MediaParams.h"
#include "FrameworkLib/raw/TempTintUtils.h"
#include "FrameworkLib/render/ActiveItemRenderCacheInterface.h"
#include "FrameworkLib/render/RenderParameters.h"
#include "FrameworkLib/render/TileRenderStageTask.h"
#include "FrameworkLib/settings/ParameterRegistry.h"
#include "GenFilter/filters/BasicToneSetup.h"
#include "GenFilter/filters/ClarityRoutines.h"
#include "kslib/KSImageBuffer.h"
#include "platform/dng/ColorTemperature.h"
#include "platform/dng/DngCameraProfile.h"
#include "platform/dng/DngColorConversion.h"
#include "platform/dng/DngNegative.h"
#include "platform/dng/DngProPhotoSpace.h"

namespace dng = platform::dng;
using namespace BasicDetailCurves;

namespace {

constexpr int CFde = paramKey("CFde");
constexpr ParamRange CFds{paramKey("CFds"), 0.0, 0.0, 100.0};
constexpr ParamRange CFdc{paramKey("CFdc"), 0.0, 0.0, 100.0};
constexpr ParamRange CFdg{paramKey("CFdg"), 0.0, 0.0, 500.0};
constexpr ParamRange CFch{paramKey("CFch"), 0.0, -100.0, 100.0};
constexpr ParamRange CFcs{paramKey("CFcs"), 0.0, -100.0, 100.0};
constexpr int kDetailRenderKind = 8192;

// The work of one strip: region is the strip's view intersected with the input's rect.
using StripBody = std::function<void(const IntRect& region, KSImageBuffer& view, int index)>;

class ThisTask : public TileRenderStageTask
{
public:
    ThisTask(RenderStage* stage, RenderParameters* params, std::shared_ptr<KSImageBuffer> view, int index, int count,
             const StripBody* body, bool checkAtEnd)
        : TileRenderStageTask(stage, params, std::move(view), index, count), body_(body), checkAtEnd_(checkAtEnd)
    {}
    void Run() override
    {
        parameters->abortTester->CheckAbort();
        const IntRect region = tile->bounds.Intersection(parameters->input->bounds);
        if (!region.IsEmpty())
            (*body_)(region, *tile, tileIndex);
        if (progressSink)
            progressSink->SetProgress(1.0);
        if (checkAtEnd_)
            parameters->abortTester->CheckAbort();
    }

private:
    const StripBody* body_;
    bool checkAtEnd_;
};

// Cuts params' output into strips (no more than the tile count or its rows) and runs body on
// each; the strip count goes to stripCount before any task runs.
KSResult runStrips(BasicDetailStage& stage, RenderParameters& params, const std::shared_ptr<ProgressUpdateSink>& sink,
                   ActiveItemRenderCacheInterface& cache, const StripBody& body, int* stripCount = nullptr,
                   bool checkAtEnd = false)
{
    if (!params.output || !params.input)
        return kKSResultFailure;
    RenderTaskList tasks;
    if (!params.output->bounds.IsEmpty() && params.tileCount > 0)
        tasks = makeTileTasks<ThisTask>(&stage, &params, *params.output,
                                        params.output->bounds.DivideIntoHorizontalStrips(uint32_t(params.tileCount)),
                                        &body, checkAtEnd);
    if (stripCount)
        *stripCount = int(tasks.size());
    return stage.ProcessTasks(sink, cache, tasks);
}

float* planeSample(const KSImageBuffer& image, int x, int y, int c)
{
    return reinterpret_cast<float*>(image.SampleAddress(x, y, c));
}

bool isLinearImage(const KSImageBuffer& image)
{
    return image.sampleBytes == 4 && image.organization.IsPlanar() && image.organization.colorChannels >= 3;
}

// Runs the hue-keeping tone of table over the input's three colour planes into the output.
KSResult runRgbToneStrips(BasicDetailStage& stage, RenderParameters& params,
                          const std::shared_ptr<ProgressUpdateSink>& sink, ActiveItemRenderCacheInterface& cache,
                          const Lut1D& table)
{
    const KSImageBuffer& input = *params.input;
    const StripBody body = [&](const IntRect& region, KSImageBuffer& view, int) {
        for (int y = region.top; y < region.bottom; ++y)
            for (int x = region.left; x < region.right; ++x) {
                float r, g, b;
                ApplyRgbTone(table, *planeSample(input, x, y, 0), *planeSample(input, x, y, 1),
                             *planeSample(input, x, y, 2), r, g, b);
                *planeSample(view, x, y, 0) = r;
                *planeSample(view, x, y, 1) = g;
                *planeSample(view, x, y, 2) = b;
            }
    };
    return runStrips(stage, params, sink, cache, body);
}

bool isCameraNativeInput(const KSImageBuffer& image)
{
    const int n = image.organization.colorChannels;
    return image.organization.colorSpace == kColorSpaceLinearCamera && image.sampleBytes == 2 && (n == 1 || n == 3);
}

bool isProPhotoFloatInput(const KSImageBuffer& image)
{
    return image.organization.colorSpace != kColorSpaceLinearCamera && image.sampleBytes == 4
        && image.organization.colorChannels >= 3;
}

// Opacity is copied as the fourth float sample.
bool hasCopyableOpacity(const KSImageBuffer& image)
{
    const PixelOrganization& o = image.organization;
    return o.hasOpacity && image.sampleBytes == 4 && o.colorChannels == 3 && o.OpacityIndex() == 3;
}

bool readOn(const MediaParams& params, int key)
{
    return EditParams::readBool(params, key, false);
}

KSResult failLayout(const char* step, const KSImageBuffer* image)
{
    logMessage(QStringLiteral("BasicDetail: %1 cannot read an image of %2-byte samples, %3 colour channels, code %4")
                   .arg(QString::fromLatin1(step))
                   .arg(image ? image->sampleBytes : 0)
                   .arg(image ? image->organization.colorChannels : 0)
                   .arg(image ? image->organization.colorSpace : 0));
    return kKSResultFailure;
}

} // namespace

BasicDetailStage::BasicDetailStage(RenderPipeline* owner, int layerIndex, bool always)
    : RenderStage(owner, QStringLiteral("BasicDetail"), layerIndex), alwaysProcess(always)
{
    resetStatistics();
    for (int group : {paramKey("AllG"), paramKey("Basc"), paramKey("Detl")})
        parameterKeys.append(ParameterRegistry::groupMembers(group));
}

BasicDetailStage::~BasicDetailStage() = default;

void BasicDetailStage::resetStatistics()
{
    brightnessMin = 0.0f;
    brightnessMax = 1.0f;
    brightnessMean = 0.0f;
    std::copy(kLevelFractions, kLevelFractions + kLevelCount, brightnessPercentiles);
}

RenderTaskList BasicDetailStage::DivideIntoTasks(int, RenderParameters*)
{
    return {};
}

bool BasicDetailStage::isDetailProcessingNeeded(const MediaParams& params, bool cameraNative, int jobKind)
{
    if (jobKind == kDetailRenderKind)
        return true;
    if (!readOn(params, CFde))
        return false;
    const float colour
        = cameraNative ? 50.0f + 0.5f * EditParams::readFloat(params, CFdc) : EditParams::readFloat(params, CFdc);
    return EditParams::readInt(params, CFds) >= 1 || colour > 0.000001f || EditParams::readInt(params, CFdg) >= 1;
}

bool BasicDetailStage::isClarityProcessingNeeded(const MediaParams& params, bool cameraNative)
{
    return readOn(params, paramKey("BScn")) && std::fabs(clarityAmount(params, cameraNative)) > 0.000001f;
}

double BasicDetailStage::RelativeCost(const RenderParameters& params)
{
    MediaParams p = params.parameters;
    p.setCurrentLayer(layer);
    const std::shared_ptr<KSImageBuffer>& start = params.sourceView ? params.sourceView : params.input;
    const bool native = start && start->organization.colorSpace == kColorSpaceLinearCamera;
    return (isDetailProcessingNeeded(p, true, params.jobKind) ? 11.1 : 1.1)
        + (isClarityProcessingNeeded(p, native) ? 7.0 : 0.0);
}

KSResult BasicDetailStage::Process(RenderParameters& params, std::shared_ptr<ProgressUpdateSink> sink,
                                   ActiveItemRenderCacheInterface& cache)
{
    params.parameters.setCurrentLayer(layer);
    const bool enabled = readOn(params.parameters, paramKey("BScn")) || readOn(params.parameters, CFde);
    if (!enabled && !alwaysProcess) {
        // No image is kept for a switched-off stage: the runner passes the input on.
        params.output.reset();
        return kKSResultSuccess;
    }
    const std::shared_ptr<KSImageBuffer> incoming = params.input;
    if (!incoming || !(isCameraNativeInput(*incoming) || isProPhotoFloatInput(*incoming)))
        return failLayout("the stage", incoming.get());
    if (incoming->organization.hasOpacity && !hasCopyableOpacity(*incoming))
        return failLayout("the opacity copy", incoming.get());

    DummyProgressUpdateSink none;
    ProgressUpdateSink& base = sink ? *sink : none;
    auto range = [&](int step) {
        return std::make_shared<ProgressRange>(ProgressRange::Slice(base, step / 6.0, (step + 1) / 6.0));
    };
    const IntRect region = params.stageOutputRect.IsEmpty() ? params.outputRegion : params.stageOutputRect;

    const PixelOrganization linearOrg(ColorModelPlanar, 3, false, kColorSpaceNone);
    params.output = std::make_shared<KSImageBuffer>(linearOrg, region, 4, false);
    KSResult result = ConvertAbcToLinearProPhotoTask(*this, params, range(0), cache);
    if (result != kKSResultSuccess)
        return result;
    params.input = params.output;

    const PixelOrganization greyOrg(ColorModelGray, 1, false, kColorSpaceNone);
    params.output = std::make_shared<KSImageBuffer>(greyOrg, params.input->bounds, 4, false);
    result = RunComputeStatisticsTask(*this, params, range(1), cache);
    params.output = params.input;
    if (result != kKSResultSuccess)
        return result;

    result = AdjustLuminanceTask(*this, params, range(2), cache);
    if (result != kKSResultSuccess)
        return result;
    result = RunSoftClipTask(*this, params, range(3), cache);
    if (result != kKSResultSuccess)
        return result;

    PixelOrganization resultOrg = incoming->organization;
    if (resultOrg.colorChannels < 3) // grey camera data: three colour samples are written
        resultOrg = PixelOrganization(resultOrg, 3, ColorModelRGB);
    if (resultOrg.colorSpace == kColorSpaceICCProfile)
        resultOrg.iccProfile.reset();
    resultOrg.colorSpace = kColorSpaceProPhoto;
    params.output = std::make_shared<KSImageBuffer>(resultOrg, region, 4, false);
    result = ConvertToProPhotoTask(*this, params, range(4), cache);
    if (result != kKSResultSuccess)
        return result;

    params.input = incoming;
    if (incoming->organization.hasOpacity)
        return CopyOpacityTask(*this, params, range(5), cache);
    return kKSResultSuccess;
}

KSResult BasicDetailStage::ConvertAbcToLinearProPhotoTask(BasicDetailStage& stage, RenderParameters& params,
                                                          std::shared_ptr<ProgressUpdateSink> sink,
                                                          ActiveItemRenderCacheInterface cache)
{
    if (!params.input || !(isCameraNativeInput(*params.input) || isProPhotoFloatInput(*params.input)))
        return failLayout("the linear conversion", params.input.get());
    if (!params.output || !isLinearImage(*params.output))
        return failLayout("the linear conversion (output)", params.output.get());
    const KSImageBuffer& input = *params.input;
    const bool enableBasic = readOn(params.parameters, paramKey("BScn"));

    stage.isCameraNative = false;
    if (input.organization.colorSpace == kColorSpaceLinearCamera) {
        stage.isCameraNative = true;
        if (input.organization.colorChannels >= 2) {
            try {
                DngInfoRecord record;
                if (!record.fromBytes(input.organization.extraData))
                    throw std::runtime_error("damaged raw develop record");
                dng::DngNegative negative;
                record.negativeInfo(negative);
                dng::DngCameraProfile profile;
                record.cameraProfile(profile);
                const auto xy = record.whiteXY();
                TempTintUtils::TempTint wb = dng::temperatureTintFromXY(dng::DngXY{xy.first, xy.second});
                double t = record.neutralTemperature(), n = record.neutralTint();
                if (enableBasic) {
                    t += EditParams::readDouble(params.parameters, BasicPanelParams::CFte);
                    n += EditParams::readDouble(params.parameters, BasicPanelParams::CFti);
                }
                TempTintUtils::applyTempTintSliders(wb, t, n);
                dng::DngColorConversion spec(negative, &profile);
                spec.setWhiteXY(dng::xyFromTemperatureTint(wb));
                stage.whiteLevels = spec.cameraWhite();
                stage.cameraToProPhoto = dng::DngProPhotoSpace::fromPCS() * spec.cameraToPCS();
                BuildToneCurveLuts(negative.colorimetricReference() != 0, profile.toneCurve(), stage.toneCurve,
                                   stage.inverseToneCurve);
            } catch (const std::exception& e) {
                logMessage(QStringLiteral("BasicDetail: the raw colour data cannot be restored: %1")
                               .arg(QString::fromLatin1(e.what())));
                return kKSResultFailure;
            }
            if (stage.whiteLevels.count() < 3 || stage.cameraToProPhoto.rows() < 3 || stage.cameraToProPhoto.cols() < 3)
                return failLayout("the camera colour conversion", params.input.get());
        } else {
            // A single channel has no colour; the later steps still need tone tables.
            BuildToneCurveLuts(false, {}, stage.toneCurve, stage.inverseToneCurve);
        }
    } else {
        BuildToneCurveLuts(false, {}, stage.toneCurve, stage.inverseToneCurve);
    }

    const bool native = stage.isCameraNative;
    const int channels = input.organization.colorChannels;
    const int first = input.organization.FirstColorIndex();
    const float s = 1.0f / float(input.FullScale());
    float w[3] = {0, 0, 0}, m[9] = {};
    if (native && channels == 3)
        for (int i = 0; i < 3; ++i) {
            w[i] = float(stage.whiteLevels[i]);
            for (int j = 0; j < 3; ++j)
                m[i * 3 + j] = float(stage.cameraToProPhoto(i, j));
        }
    const Lut1D& inverse = stage.inverseToneCurve;
    const StripBody body = [&](const IntRect& region, KSImageBuffer& view, int) {
        for (int y = region.top; y < region.bottom; ++y)
            for (int x = region.left; x < region.right; ++x) {
                float r, g, b;
                if (native) {
                    const auto* p = reinterpret_cast<const uint16_t*>(input.PixelAddress(x, y)) + first;
                    if (channels == 1) {
                        r = g = b = float(p[0]) * s;
                    } else {
                        float v[3] = {float(p[0]) * s, float(p[1]) * s, float(p[2]) * s};
                        reconstructClippedChannels(v, w);
                        r = (v[0] * m[0] + v[1] * m[1]) + v[2] * m[2];
                        g = (v[0] * m[3] + v[1] * m[4]) + v[2] * m[5];
                        b = (v[0] * m[6] + v[1] * m[7]) + v[2] * m[8];
                    }
                } else {
                    // Negatives and NaN go to 0 before the gamma, which has no value for them.
                    auto linear = [&](int c) {
                        const float v = *reinterpret_cast<const float*>(input.SampleAddress(x, y, first + c));
                        return powf(v > 0.0f ? v : 0.0f, 1.8f);
                    };
                    const float pr = linear(0), pg = linear(1), pb = linear(2);
                    ApplyRgbTone(inverse, pr, pg, pb, r, g, b);
                }
                *planeSample(view, x, y, 0) = r;
                *planeSample(view, x, y, 1) = g;
                *planeSample(view, x, y, 2) = b;
            }
    };
    return runStrips(stage, params, sink, cache, body, nullptr, true);
}

KSResult BasicDetailStage::RunComputeStatisticsTask(BasicDetailStage& stage, RenderParameters& params,
                                                    std::shared_ptr<ProgressUpdateSink> sink,
                                                    ActiveItemRenderCacheInterface cache)
{
    if (!params.input || !isLinearImage(*params.input) || !params.output || params.output->sampleBytes != 4)
        return failLayout("the brightness statistics", params.input.get());
    const KSImageBuffer& input = *params.input;
    const int strips = std::max(1, std::min(params.tileCount, params.output->bounds.Height()));
    struct Partial
    {
        float minimum = 1000000.0f;
        float maximum = -1000000.0f;
        float sum = 0.0f;
        uint64_t histogram[256] = {};
    };
    std::vector<Partial> partial(static_cast<size_t>(strips));
    const Lut1D& tone = stage.toneCurve;

    const StripBody first = [&](const IntRect& region, KSImageBuffer& view, int index) {
        Partial& p = partial[size_t(index)];
        for (int y = region.top; y < region.bottom; ++y)
            for (int x = region.left; x < region.right; ++x) {
                const float v = std::max(*planeSample(input, x, y, 0),
                                         std::max(*planeSample(input, x, y, 1), *planeSample(input, x, y, 2)));
                const float b = powf(tone.Lookup(v), 0.5555556f);
                *reinterpret_cast<float*>(view.PixelAddress(x, y)) = b;
                if (!std::isfinite(b))
                    continue; // counted nowhere: a NaN must not reach the sum or a bin
                p.minimum = std::min(p.minimum, b);
                p.maximum = std::max(p.maximum, b);
                p.sum += b;
            }
    };
    KSResult result = runStrips(stage, params, sink, cache, first);
    if (result != kKSResultSuccess)
        return result;
    float lo = 1000000.0f, hi = -1000000.0f, sum = 0.0f;
    for (const Partial& p : partial) {
        lo = std::min(lo, p.minimum);
        hi = std::max(hi, p.maximum);
        sum += p.sum;
    }
    if (lo > hi) {
        // Nothing finite to measure: the curves stay the identity distribution's.
        stage.resetStatistics();
        return kKSResultSuccess;
    }
    stage.brightnessMin = lo;
    stage.brightnessMax = hi;
    stage.brightnessMean = sum / float(input.bounds.Width() * input.bounds.Height());

    const float scale = hi > lo ? 255.0f / (hi - lo) : 0.0f; // a flat image counts in bin 0
    const StripBody second = [&](const IntRect& region, KSImageBuffer& view, int index) {
        Partial& p = partial[size_t(index)];
        for (int y = region.top; y < region.bottom; ++y)
            for (int x = region.left; x < region.right; ++x) {
                const float b = *reinterpret_cast<const float*>(view.PixelAddress(x, y));
                if (!(b >= lo && b <= hi))
                    continue;
                const int bin = std::min(255, int(std::floor((b - lo) * scale + 0.5f)));
                ++p.histogram[bin];
            }
    };
    result = runStrips(stage, params, sink, cache, second);
    if (result != kKSResultSuccess)
        return result;
    uint64_t histogram[256] = {};
    for (const Partial& p : partial)
        for (int k = 0; k < 256; ++k)
            histogram[k] += p.histogram[k];
    brightnessLevels(histogram, lo, hi, stage.brightnessPercentiles);
    return kKSResultSuccess;
}

KSResult BasicDetailStage::AdjustLuminanceTask(BasicDetailStage& stage, RenderParameters& params,
                                               std::shared_ptr<ProgressUpdateSink> sink,
                                               ActiveItemRenderCacheInterface cache)
{
    if (!params.input || !isLinearImage(*params.input) || !params.output || !isLinearImage(*params.output))
        return failLayout("the luminance curve", params.input.get());
    const LuminanceCurve curve = buildLuminanceCurve(stage.brightnessMin, stage.brightnessMax, stage.brightnessMean,
                                                     stage.brightnessPercentiles[7], stage.brightnessPercentiles[14],
                                                     EditParams::readInt(params.parameters, CFch),
                                                     EditParams::readInt(params.parameters, CFcs));
    buildLuminanceTable(curve, stage.toneCurve, stage.inverseToneCurve, stage.brightnessMin, stage.brightnessMax,
                        stage.luminanceCurve);
    return runRgbToneStrips(stage, params, sink, cache, stage.luminanceCurve);
}

KSResult BasicDetailStage::RunSoftClipTask(BasicDetailStage& stage, RenderParameters& params,
                                           std::shared_ptr<ProgressUpdateSink> sink,
                                           ActiveItemRenderCacheInterface cache)
{
    if (!params.input || !isLinearImage(*params.input) || !params.output || !isLinearImage(*params.output))
        return failLayout("the soft clip", params.input.get());
    buildSoftClipTable(stage.brightnessMin, stage.brightnessMax, stage.brightnessPercentiles[14], stage.softClipCurve);
    return runRgbToneStrips(stage, params, sink, cache, stage.softClipCurve);
}

KSResult BasicDetailStage::ConvertToProPhotoTask(BasicDetailStage& stage, RenderParameters& params,
                                                 std::shared_ptr<ProgressUpdateSink> sink,
                                                 ActiveItemRenderCacheInterface cache)
{
    if (!params.input || !isLinearImage(*params.input) || !params.output || params.output->sampleBytes != 4
        || params.output->organization.colorChannels < 3)
        return failLayout("the ProPhoto conversion", params.output.get());
    const KSImageBuffer& input = *params.input;
    const Lut1D& tone = stage.toneCurve;
    const StripBody body = [&](const IntRect& region, KSImageBuffer& view, int) {
        const int first = view.organization.FirstColorIndex();
        for (int y = region.top; y < region.bottom; ++y)
            for (int x = region.left; x < region.right; ++x) {
                float t[3];
                ApplyRgbTone(tone, *planeSample(input, x, y, 0), *planeSample(input, x, y, 1),
                             *planeSample(input, x, y, 2), t[0], t[1], t[2]);
                for (int c = 0; c < 3; ++c) {
                    const float v = t[c] > 0.0f ? t[c] : 0.0f; // negatives and NaN to 0
                    *reinterpret_cast<float*>(view.SampleAddress(x, y, first + c)) = powf(v, 0.5555556f);
                }
            }
    };
    return runStrips(stage, params, sink, cache, body);
}

KSResult BasicDetailStage::CopyOpacityTask(BasicDetailStage& stage, RenderParameters& params,
                                           std::shared_ptr<ProgressUpdateSink> sink,
                                           ActiveItemRenderCacheInterface cache)
{
    if (!params.input || !hasCopyableOpacity(*params.input) || !params.output || !hasCopyableOpacity(*params.output))
        return failLayout("the opacity copy", params.input.get());
    const KSImageBuffer& input = *params.input;
    const StripBody body = [&](const IntRect& region, KSImageBuffer& view, int) {
        for (int y = region.top; y < region.bottom; ++y)
            for (int x = region.left; x < region.right; ++x)
                std::memcpy(view.SampleAddress(x, y, 3), input.SampleAddress(x, y, 3), sizeof(float));
    };
    return runStrips(stage, params, sink, cache, body);
}
