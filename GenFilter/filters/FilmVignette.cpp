#include "GenFilter/filters/FilmVignette.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>

#include <QStringList>

#include "FrameworkLib/core/ApplicationLog.h"
#include "FrameworkLib/core/Service.h"
#include "FrameworkLib/mediaitems/EditParamReader.h"
#include "FrameworkLib/mediaitems/MediaParams.h"
#include "FrameworkLib/render/RenderParameters.h"
#include "FrameworkLib/settings/ParameterKey.h"
#include "GenFilter/filters/FilmGrain.h"
#include "GenFilter/filters/FinishingParams.h"
#include "kslib/KSImageBuffer.h"
#include "kslib/KSTypeDefinitions.h"

namespace {

constexpr ParamRange EXvs{paramKey("EXvs"), 20.0, -100.0, 100.0};
constexpr ParamRange EXvf{paramKey("EXvf"), 90.0, 0.0, 100.0};
constexpr ParamRange EXrn{paramKey("EXrn"), 60.0, -100.0, 100.0};
constexpr ParamRange EXda{paramKey("EXda"), 20.0, 0.0, 100.0};
constexpr ParamRange EXds{paramKey("EXds"), 40.0, 0.0, 100.0};
constexpr ParamRange EXvb{paramKey("EXvb"), 50.0, 0.0, 100.0};

} // namespace

void parseCenterPoint(const QString& text, float& x, float& y)
{
    x = y = 0.5f;
    const QStringList parts = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() != 2)
        return;
    bool ok = false;
    const float a = parts.at(0).toFloat(&ok);
    x = ok && std::isfinite(a) ? a : 0.0f;
    const float b = parts.at(1).toFloat(&ok);
    y = ok && std::isfinite(b) ? b : 0.0f;
}

float vignetteSizeFactor(int size)
{
    const float k = size > 0 ? 0.008f : 0.005f;
    return 1.0f / std::max(0.0000001f, float(size) * k + 1.0f);
}

VignetteRecord makeVignetteRecord(const MediaParams& params, const IntRect& fullImage, float cx, float cy)
{
    const float W = float(fullImage.Width()), H = float(fullImage.Height());
    const float g = vignetteSizeFactor(EditParams::readInt(params, EXvs));
    VignetteRecord r;
    // The centre comes from text: limit it before it becomes a pixel index.
    const float px = std::clamp(std::floor(cx * W + 0.5f), -1.0e6f, 1.0e6f);
    const float py = std::clamp(std::floor(cy * H + 0.5f), -1.0e6f, 1.0e6f);
    r.centerX = int(px) + fullImage.left;
    r.centerY = int(py) + fullImage.top;
    r.inverseHalfWidth = W > 0.0f ? g / (W * 0.5f) : 0.0f;
    r.inverseHalfHeight = H > 0.0f ? g / (H * 0.5f) : 0.0f;
    r.softness = float(EditParams::readInt(params, EXvf)) * 0.01f * 0.99f + 0.01f;
    r.amount = float(EditParams::readInt(params, FinishingParams::EXva)) * 0.01f;
    r.roundness = float(EditParams::readInt(params, EXrn)) * 0.01f;
    return r;
}

void applyVignette(const RenderParameters& render, ProgressUpdateSink& progress, const KSImageBuffer& source,
                   KSImageBuffer& destination)
{
    const MediaParams& params = render.parameters;
    const std::shared_ptr<VignetteKernelSet> kernels = Service<VignetteKernelSet>::get();
    if (!kernels) {
        static std::atomic<bool> told{false};
        if (!told.exchange(true))
            logMessage(QStringLiteral("Film vignette: no vignette kernels are installed; the vignette is left out"));
        progress.SetProgress(1.0);
        return;
    }
    const int amount = EditParams::readInt(params, FinishingParams::EXva);
    const int distortion = EditParams::readInt(params, EXda);
    float cx = 0.5f, cy = 0.5f;
    parseCenterPoint(params.value(paramKey("EXce")).toString(), cx, cy);
    const int seed = EditParams::readCode(params, paramKey("RndS"), 1);
    const IntRect full = fullResolutionRect(render);
    const float scale = float(renderScaleOf(render));
    const float lump = std::max(
        1.0f, float(full.Width() + full.Height()) * (float(EditParams::readInt(params, EXds)) * 0.01f * 0.49f + 0.01f));
    const float D = float(distortion) * lump * 0.003f / scale;
    const NoiseField<float> first(seed, false, 0, 0, true, lump, lump, D, scale);
    const NoiseField<float> second(int(uint32_t(seed) + 1u), false, 0, 0, true, lump, lump, D, scale);

    VignetteCall call;
    const bool alpha = destination.organization.hasOpacity;
    call.kernel = alpha ? (amount < 0 ? VignetteKernel::DarkenWithAlpha : VignetteKernel::LightenWithAlpha)
                        : (amount < 0 ? VignetteKernel::Darken : VignetteKernel::Lighten);
    call.fullImage = render.outputBounds;
    call.source = &source;
    call.destination = &destination;
    call.noise1 = &first;
    call.noise2 = &second;
    call.record = makeVignetteRecord(params, render.outputBounds, cx, cy);
    call.distortion = distortion > 0;
    call.colorChannels = destination.organization.colorChannels;
    call.lightenFactor = 1.0f - float(EditParams::readInt(params, EXvb)) * 0.01f;
    call.progress = &progress;
    call.abortTester = render.abortTester;
    kernels->run(call);
    progress.SetProgress(1.0);
}
