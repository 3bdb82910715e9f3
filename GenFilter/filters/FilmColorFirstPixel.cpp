#include "GenFilter/filters/FilmColorFirstPixel.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "FrameworkLib/mediaitems/EditParamReader.h"
#include "FrameworkLib/mediaitems/MediaParams.h"
#include "FrameworkLib/render/RenderParameters.h"
#include "FrameworkLib/settings/ParameterKey.h"
#include "GenFilter/filters/FilmMonoSteps.h"
#include "GenFilter/filters/FilmSpatialEffects.h"
#include "GenFilter/filters/ToneCurve.h"
#include "GenFilter/filters/ToneKernelHelpers.h"
#include "kslib/KSColor.h"
#include "kslib/KSImageBuffer.h"
#include "kslib/KSTypeDefinitions.h"

using tonekernels::clamp01;
using tonekernels::clampRange;

namespace {

bool isPackedFloat(const KSImageBuffer& image)
{
    return image.data && image.sampleBytes == 4 && !image.organization.IsPlanar()
        && image.pixelStride == image.organization.channelCount;
}

void runTransform(const std::shared_ptr<ColorManager::ColorTransformWrapper>& transform, const float* in, float* out,
                  int n, int channels)
{
    if (transform && transform->inputFormat() != 0)
        ColorManager::doTransform(*transform, in, out, n);
    else if (in != out)
        std::copy(in, in + ptrdiff_t(n) * channels, out);
}

} // namespace

bool buildColorFilmToneLut(const RenderParameters& params, ProgressUpdateSink& progress, KSImageBuffer& lut)
{
    const ToneCurve curve = loadToneCurve(params.parameters);
    if (!curve.isActive() || !isPackedFloat(lut) || lut.organization.channelCount < 3)
        return false;
    const IntRect& r = lut.bounds;
    const int n = lut.organization.channelCount;
    for (int y = r.top; y < r.bottom; ++y) {
        if (params.abortTester)
            params.abortTester->CheckAbort();
        float* p = reinterpret_cast<float*>(lut.PixelAddress(r.left, y));
        for (int x = 0; x < r.Width(); ++x, p += n)
            for (int c = 0; c < 3; ++c)
                p[c] = evaluateToneCurve(curve, 0, evaluateToneCurve(curve, c + 1, p[c]));
        progress.SetProgress(double(y - r.top + 1) / double(r.Height()));
    }
    return true;
}

void applyColorToneLut(const KSImageBuffer& lut, const KSImageBuffer& source, KSImageBuffer& destination,
                       ProgressUpdateSink& progress)
{
    const int n = destination.organization.colorChannels;
    const IntRect& r = destination.bounds;
    if (r.IsEmpty() || !isPackedFloat(lut) || !isPackedFloat(source) || !isPackedFloat(destination)
        || lut.organization.channelCount < n
        || source.organization.channelCount != destination.organization.channelCount
        || !(source.bounds.Intersection(r) == r))
        return;
    const bool copyAlpha = destination.organization.hasOpacity && !bufferLiesWithin(source, destination);
    const int W = lut.bounds.Width();
    if (W < 1)
        return;
    std::vector<std::vector<float>> tables(static_cast<size_t>(n), std::vector<float>(static_cast<size_t>(W)));
    const auto* l = reinterpret_cast<const float*>(lut.data);
    for (int i = 0; i < W; ++i)
        for (int j = 0; j < n; ++j)
            tables[size_t(j)][size_t(i)] = l[ptrdiff_t(i) * lut.organization.channelCount + j];
    const int channels = destination.organization.channelCount;
    const int first = destination.organization.FirstColorIndex();
    const int alpha = destination.organization.OpacityIndex();
    const float last = float(W - 1);
    for (int y = r.top; y < r.bottom; ++y) {
        progress.SetProgress(double(y - r.top) / double(r.Height()));
        const float* s = reinterpret_cast<const float*>(source.PixelAddress(r.left, y));
        float* d = reinterpret_cast<float*>(destination.PixelAddress(r.left, y));
        for (int x = 0; x < r.Width(); ++x, s += channels, d += channels) {
            for (int j = 0; j < n; ++j) {
                // Limited in float before the conversion: NaN reads entry 0.
                const float v = clampRange(s[first + j] * last, -1.0f, last);
                const int g = int(v);
                const std::vector<float>& t = tables[size_t(j)];
                const float lo = t[size_t(std::clamp(g, 0, W - 1))];
                const float hi = t[size_t(std::clamp(g + 1, 0, W - 1))];
                d[first + j] = lo + (hi - lo) * (v - float(g));
            }
            if (copyAlpha)
                d[alpha] = s[alpha];
        }
    }
    progress.SetProgress(1.0);
}

void applyDyeStrips(const RenderParameters& params, const std::shared_ptr<ColorManager::ColorTransformWrapper>& toSrgb,
                    const std::shared_ptr<ColorManager::ColorTransformWrapper>& toWorking, ProgressUpdateSink& progress,
                    const KSImageBuffer& source, KSImageBuffer& destination)
{
    const MediaParams& p = params.parameters;
    const IntRect& r = destination.bounds;
    const PixelOrganization& o = destination.organization;
    if (r.IsEmpty() || !isPackedFloat(source) || !isPackedFloat(destination) || o.colorChannels != 3
        || o.FirstColorIndex() != 0 || source.organization.channelCount != o.channelCount
        || !(source.bounds.Intersection(r) == r))
        return;
    static const char kEnable[3][5] = {"CFs1", "CFs2", "CFs3"};
    static const char kDye[3][5] = {"CFd1", "CFd2", "CFd3"};
    // Filters in decomposition order: red, yellow, green, cyan, blue, magenta.
    static const char kFilters[3][6][5] = {{"CFr1", "CFy1", "CFg1", "CFc1", "CFb1", "CFm1"},
                                               {"CFr2", "CFy2", "CFg2", "CFc2", "CFb2", "CFm2"},
                                               {"CFr3", "CFy3", "CFg3", "CFc3", "CFb3", "CFm3"}};
    static const double kFilterDefaults[3][6]
        = {{100, 100, 0, 0, 0, 100}, {0, 100, 100, 100, 0, 0}, {0, 0, 0, 100, 100, 100}};
    static const unsigned char kDyeDefaults[3][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    const bool additive = EditParams::readCode(p, paramKey("CGcs"), paramKey("CGad")) == paramKey("CGad");
    bool enabled[3];
    float block[3][6], dye[3][3];
    for (int k = 0; k < 3; ++k) {
        enabled[k] = EditParams::readBool(p, paramKey(kEnable[k]), false);
        for (int c = 0; c < 6; ++c) {
            const ParamRange range{paramKey(kFilters[k][c]), kFilterDefaults[k][c], 0.0, 100.0};
            block[k][c] = 1.0f - float(EditParams::readInt(p, range)) / 100.0f;
        }
        KSColor colour(kDyeDefaults[k][0], kDyeDefaults[k][1], kDyeDefaults[k][2]);
        colour.fromString(EditParams::readText(p, paramKey(kDye[k])));
        unsigned char rgb[3];
        colour.getRgb(rgb);
        for (int c = 0; c < 3; ++c)
            dye[k][c] = additive ? float(rgb[c]) / 255.0f : 1.0f - float(rgb[c]) / 255.0f;
    }
    const int channels = o.channelCount;
    for (int y = r.top; y < r.bottom; ++y) {
        if (params.abortTester)
            params.abortTester->CheckAbort();
        progress.SetProgress(double(y - r.top) / double(r.Height()));
        const float* s = reinterpret_cast<const float*>(source.PixelAddress(r.left, y));
        float* d = reinterpret_cast<float*>(destination.PixelAddress(r.left, y));
        if (o.hasOpacity && s != d)
            std::copy(s, s + ptrdiff_t(r.Width()) * channels, d);
        runTransform(toSrgb, s, d, r.Width(), channels);
        for (int x = 0; x < r.Width(); ++x) {
            float* px = d + ptrdiff_t(x) * channels;
            float V, hue[6];
            decomposeHue(px, V, hue[0], hue[1], hue[2], hue[3], hue[4], hue[5]);
            float S[3];
            for (int k = 0; k < 3; ++k) {
                S[k] = 0.0f;
                if (!enabled[k])
                    continue;
                float v = V;
                for (int c = 0; c < 6; ++c)
                    v -= hue[c] * block[k][c];
                S[k] = clamp01(v);
            }
            for (int c = 0; c < 3; ++c) {
                if (additive)
                    px[c] = clamp01(dye[0][c] * S[0] + dye[1][c] * S[1] + dye[2][c] * S[2]);
                else
                    px[c] = (1.0f - dye[2][c] * (1.0f - S[2])) * (1.0f - dye[1][c] * (1.0f - S[1]))
                        * (1.0f - dye[0][c] * (1.0f - S[0]));
            }
        }
        runTransform(toWorking, d, d, r.Width(), channels);
    }
    progress.SetProgress(1.0);
}
