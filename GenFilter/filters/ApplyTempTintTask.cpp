#include "GenFilter/filters/ApplyTempTintTask.h"

#include <cmath>
#include <cstdint>
#include <stdexcept>

#include "FrameworkLib/core/ApplicationLog.h"
#include "FrameworkLib/render/ActiveItemRenderCacheInterface.h"
#include "FrameworkLib/render/RenderParameters.h"
#include "FrameworkLib/render/RenderStage.h"
#include "GenFilter/filters/WhiteBalanceMatrices.h"
#include "GenFilter/filters/WorkingSpaceWhiteBalance.h"
#include "kslib/KSImage.h"
#include "kslib/KSImageBuffer.h"

namespace {

QString conversionLogLine(bool nanFound, bool transformNull)
{
    return QStringLiteral("ConvertToLinearProPhotoStageTask: nanFound[%1] transform_null[%2]")
        .arg(nanFound ? 1 : 0)
        .arg(transformNull ? 1 : 0);
}

// Whether a float image holds a non-finite sample over rect.
bool hasNonFinite(const KSImageBuffer& image, const IntRect& rect)
{
    const int channels = image.organization.channelCount;
    for (int y = rect.top; y < rect.bottom; ++y)
        for (int x = rect.left; x < rect.right; ++x)
            for (int c = 0; c < channels; ++c)
                if (!std::isfinite(*reinterpret_cast<const float*>(image.SampleAddress(x, y, c))))
                    return true;
    return false;
}

void zeroNonFinite(KSImageBuffer& image)
{
    const int channels = image.organization.channelCount;
    const IntRect& r = image.bounds;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            for (int c = 0; c < channels; ++c) {
                float* s = reinterpret_cast<float*>(image.SampleAddress(x, y, c));
                if (!std::isfinite(*s))
                    *s = 0.0f;
            }
}

} // namespace

ApplyTempTintTask::ApplyTempTintTask(RenderStage* stage, RenderParameters* params,
                                     std::shared_ptr<KSImageBuffer> tileView, int index, int count)
    : TileRenderStageTask(stage, params, std::move(tileView), index, count)
{}

void ApplyTempTintTask::setParameters(bool cameraNative, const platform::dng::DngVector& levels,
                                      const platform::dng::DngMatrix& matrix, bool correct,
                                      const std::vector<float>& correction, const std::vector<int>* table,
                                      std::shared_ptr<ColorManager::ColorTransformWrapper> colorTransform)
{
    isCameraNative = cameraNative;
    whiteLevels = levels;
    cameraToProPhoto = matrix;
    applyCorrection = correct;
    correctionMatrix = correction;
    toneTable = table;
    transform = std::move(colorTransform);
}

void ApplyTempTintTask::Run()
{
    if (progressSink)
        progressSink->SetProgress(0.0);
    parameters->abortTester->CheckAbort();
    if (isCameraNative)
        runCameraNative();
    else
        runColorManaged();
    if (progressSink)
        progressSink->SetProgress(1.0);
    parameters->abortTester->CheckAbort();
}

void ApplyTempTintTask::runCameraNative()
{
    const KSImageBuffer& input = *parameters->input;
    KSImageBuffer& out = *tile;
    const IntRect region = out.bounds.Intersection(input.bounds);
    if (region.IsEmpty())
        return;
    const int channels = input.organization.colorChannels;
    const int bytes = input.sampleBytes;
    // Only one- and three-channel data of 16-bit or float samples has a defined conversion.
    if ((channels != 1 && channels != 3) || (bytes != 2 && bytes != 4) || out.sampleBytes != 4)
        throw std::invalid_argument("camera-native input of an unsupported layout");
    if (channels == 3 && (whiteLevels.count() < 3 || cameraToProPhoto.rows() < 3 || cameraToProPhoto.cols() < 3))
        throw std::invalid_argument("camera-native conversion without white levels or matrix");

    const int width = region.Width();
    SingleChannelImage<float> planes(IntRect(0, 0, width, 3));
    float* r = reinterpret_cast<float*>(planes.PixelAddress(0, 0));
    float* g = reinterpret_cast<float*>(planes.PixelAddress(0, 1));
    float* b = reinterpret_cast<float*>(planes.PixelAddress(0, 2));
    const float scale = 1.0f / float(input.FullScale());
    float levels[3] = {0.0f, 0.0f, 0.0f};
    float m[9] = {};
    if (channels == 3)
        for (int i = 0; i < 3; ++i) {
            levels[i] = float(whiteLevels[i]);
            for (int j = 0; j < 3; ++j)
                m[i * 3 + j] = float(cameraToProPhoto(i, j));
        }
    auto sample = [&](const unsigned char* p, int c) {
        return bytes == 2 ? float(reinterpret_cast<const uint16_t*>(p)[c]) * scale
                          : reinterpret_cast<const float*>(p)[c];
    };
    const int firstIn = input.organization.FirstColorIndex();
    const int outColors = out.organization.colorChannels;
    const int firstOut = out.organization.FirstColorIndex();
    for (int y = region.top; y < region.bottom; ++y) {
        const unsigned char* src = input.PixelAddress(region.left, y);
        for (int x = 0; x < width; ++x, src += input.pixelBytes) {
            if (channels == 1) {
                r[x] = g[x] = b[x] = sample(src, firstIn);
            } else {
                r[x] = sample(src, firstIn);
                g[x] = sample(src, firstIn + 1);
                b[x] = sample(src, firstIn + 2);
            }
        }
        if (channels == 3)
            mixRgbPreservingHighlights(r, g, b, r, g, b, size_t(width), levels, m);
        for (int x = 0; x < width; ++x) {
            float* dst = reinterpret_cast<float*>(out.PixelAddress(region.left + x, y)) + firstOut;
            if (outColors >= 3) {
                dst[0] = r[x];
                dst[1] = g[x];
                dst[2] = b[x];
            } else {
                dst[0] = r[x];
            }
        }
        parameters->abortTester->CheckAbort();
    }
}

void ApplyTempTintTask::runColorManaged()
{
    const KSImageBuffer& input = *parameters->input;
    KSImageBuffer& out = *tile;
    if (!transform)
        throw std::runtime_error("no colour transform to linear ProPhoto");

    const IntRect region = out.bounds.Intersection(input.bounds);
    bool converted = true;
    if (input.sampleBytes == 4 && !region.IsEmpty() && hasNonFinite(input, region)) {
        // Only the broken samples go to 0; the rest of the strip is converted as usual.
        logMessage(conversionLogLine(true, false));
        std::shared_ptr<KSImageBuffer> clean = KSImageBuffer::borrowedView(input, region)->clone();
        zeroNonFinite(*clean);
        converted = ColorManager::transformImage(*transform, *clean, out);
    } else if (!region.IsEmpty()) {
        converted = ColorManager::transformImage(*transform, input, out);
    }
    if (!converted)
        throw std::runtime_error("the colour transform does not fit the tile's layout");
    parameters->abortTester->CheckAbort();

    if (applyCorrection && toneTable) {
        std::vector<float> levels(3, 1.0f);
        for (int i = 0; i < 3 && i < whiteLevels.count(); ++i)
            levels[size_t(i)] = float(whiteLevels[i]);
        applyToneTableCorrection(out, correctionMatrix, levels, *toneTable, false);
    }
}

std::vector<std::shared_ptr<RenderStageTask>>
createApplyTempTintTasks(int tileCount, RenderParameters* params, const KSImageBuffer& outputImage, RenderStage* stage)
{
    if (outputImage.bounds.IsEmpty() || tileCount <= 0)
        return {};
    return makeTileTasks<ApplyTempTintTask>(stage, params, outputImage,
                                            outputImage.bounds.DivideIntoHorizontalStrips(uint32_t(tileCount)));
}

KSResult runApplyTempTintTasks(RenderStage* stage, RenderParameters& params, bool isCameraNative,
                               const platform::dng::DngVector& whiteLevels,
                               const platform::dng::DngMatrix& cameraToProPhoto, bool applyCorrection,
                               const std::vector<float>& correctionMatrix, const std::vector<int>* toneTable,
                               const std::shared_ptr<ColorManager::ColorTransformWrapper>& transform,
                               const std::shared_ptr<ProgressUpdateSink>& progressSink,
                               ActiveItemRenderCacheInterface& cacheInterface)
{
    if (!params.output || !params.input)
        return kKSResultFailure;
    if (!isCameraNative && !transform) {
        // Once per run, not once per strip, and a failure rather than a black image.
        logMessage(conversionLogLine(false, true));
        return kKSResultFailure;
    }
    RenderTaskList tasks = createApplyTempTintTasks(params.tileCount, &params, *params.output, stage);
    for (const auto& task : tasks)
        static_cast<ApplyTempTintTask&>(*task).setParameters(isCameraNative, whiteLevels, cameraToProPhoto,
                                                             applyCorrection, correctionMatrix, toneTable, transform);
    return stage->ProcessTasks(progressSink, cacheInterface, tasks);
}
