#include "GenFilter/filters/FilmColorToning.h"

#include <algorithm>
#include <cmath>

#include "FrameworkLib/mediaitems/EditParamReader.h"
#include "FrameworkLib/mediaitems/MediaParams.h"
#include "FrameworkLib/render/RenderParameters.h"
#include "FrameworkLib/settings/ParameterKey.h"
#include "GenFilter/filters/FilmGrain.h"
#include "GenFilter/filters/ToneKernelHelpers.h"
#include "kslib/KSColor.h"
#include "kslib/KSColorConversions.h"
#include "kslib/KSImageBuffer.h"
#include "kslib/KSTypeDefinitions.h"

using tonekernels::clamp01;

namespace {

bool isRgbFloat(const KSImageBuffer& image)
{
    return image.data && image.sampleBytes == 4 && !image.organization.IsPlanar()
        && image.organization.colorChannels == 3 && image.organization.FirstColorIndex() == 0
        && image.pixelStride == image.organization.channelCount;
}

// A bump that is 1 at L = P: for P below the middle it rises over the half unit below P and
// falls over [P, 1], otherwise it rises over [0, P] and falls over the half unit above P.
float band(float L, float P)
{
    if (P < 0.5f)
        return smoothRamp(L, P - 0.5f, P) - smoothRamp(L, P, 1.0f);
    return smoothRamp(L, 0.0f, P) - smoothRamp(L, P, P + 0.5f);
}

void inkOf(const QString& text, float ink[3])
{
    KSColor colour;
    colour.fromString(text);
    colour.getRgbF(ink[0], ink[1], ink[2]);
}

} // namespace

void splitToneImage(const KSImageBuffer& source, KSImageBuffer& destination, const float ink1[3], const float ink2[3],
                    float s1, float s2, float p1, float p2)
{
    if (!isRgbFloat(source) || !isRgbFloat(destination))
        return;
    const IntRect r = destination.bounds.Intersection(source.bounds);
    const int sc = source.organization.channelCount, dc = destination.organization.channelCount;
    const bool alpha = source.organization.hasOpacity && destination.organization.hasOpacity;
    const float k1 = std::min(1.0f, std::fabs(p1 - 0.5f) + 0.75f) * s1;
    const float k2 = std::min(1.0f, std::fabs(p2 - 0.5f) + 0.75f) * s2;
    for (int y = r.top; y < r.bottom; ++y) {
        const float* s = reinterpret_cast<const float*>(source.PixelAddress(r.left, y));
        float* d = reinterpret_cast<float*>(destination.PixelAddress(r.left, y));
        for (int x = 0; x < r.Width(); ++x, s += sc, d += dc) {
            ColorTriplef rgb{s[0], s[1], s[2]}, hsl;
            rgbToHsl(rgb, hsl);
            const float L = hsl.c2;
            const float w1 = band(L, p1) * k1, w2 = band(L, p2) * k2;
            const float ratio = double(w1) + double(w2) > 1e-7 ? std::min(1.0f, w1 / (w1 + w2)) : 0.0f;
            float t[3];
            for (int c = 0; c < 3; ++c) {
                const float a = 1.0f + (ink2[c] - 1.0f) * w2;
                const float b = 1.0f + (ink1[c] - 1.0f) * w1;
                t[c] = s[c] * (a + ratio * (b - a));
            }
            ColorTriplef tinted{t[0], t[1], t[2]}, toned;
            rgbToHsl(tinted, hsl);
            hsl.c2 = L;
            hslToRgb(hsl, toned);
            const float alphaValue = alpha ? s[sc - 1] : 0.0f;
            d[0] = toned.c0;
            d[1] = toned.c1;
            d[2] = toned.c2;
            if (alpha)
                d[dc - 1] = alphaValue;
        }
    }
}

void applyColorInkToning(const RenderParameters& params, ProgressUpdateSink& progress, const KSImageBuffer& source,
                         KSImageBuffer& destination,
                         const std::shared_ptr<ColorManager::ColorTransformWrapper>& srgbToWorkingGray,
                         const std::shared_ptr<ColorManager::ColorTransformWrapper>& srgbToWorkingRgb)
{
    const MediaParams& p = params.parameters;
    const float s1 = float(EditParams::readCode(p, paramKey("BW1s"), 0)) / 100.0f;
    const float s2 = float(EditParams::readCode(p, paramKey("BW2s"), 0)) / 100.0f;
    // Positions are given on the sRGB tone scale; the grey transform moves them to the working
    // one. The transform may carry alpha: two samples each.
    float positions[4] = {float(EditParams::readCode(p, paramKey("BW1p"), 100)) / 100.0f, 1.0f,
                          float(EditParams::readCode(p, paramKey("BW2p"), 15)) / 100.0f, 1.0f};
    if (srgbToWorkingGray && srgbToWorkingGray->inputFormat() != 0) {
        for (int i = 0; i < 2; ++i) {
            float out[2] = {positions[2 * i], 1.0f};
            ColorManager::doTransform(*srgbToWorkingGray, &positions[2 * i], out, 1);
            positions[2 * i] = out[0];
        }
    }
    float inks[2][4];
    inkOf(EditParams::readText(p, paramKey("BW1c")), inks[0]);
    inkOf(EditParams::readText(p, paramKey("BW2c")), inks[1]);
    if (srgbToWorkingRgb && srgbToWorkingRgb->inputFormat() != 0) {
        for (auto& ink : inks) {
            ink[3] = 1.0f;
            float out[4] = {ink[0], ink[1], ink[2], 1.0f};
            ColorManager::doTransform(*srgbToWorkingRgb, ink, out, 1);
            std::copy(out, out + 3, ink);
        }
    }
    splitToneImage(source, destination, inks[0], inks[1], s1, s2, positions[0], positions[2]);
    if (params.abortTester)
        params.abortTester->CheckAbort();
    progress.SetProgress(1.0);
}

void makeSplitToningGradient(int position1, int position2, int strength1, int strength2, const QString& ink1,
                             const QString& ink2, int n, unsigned char* out)
{
    if (n < 1 || !out)
        return;
    KSImageBuffer image(PixelOrganization(ColorModelRGB, 3, false, kColorSpaceNone), IntRect(0, 0, n, 1), 4, false);
    auto* v = reinterpret_cast<float*>(image.data);
    for (int j = 0; j < n; ++j)
        v[3 * j] = v[3 * j + 1] = v[3 * j + 2] = n > 1 ? float(j) / float(n - 1) : 0.0f;
    float i1[3], i2[3];
    inkOf(ink1, i1);
    inkOf(ink2, i2);
    splitToneImage(image, image, i1, i2, float(strength1) / 100.0f, float(strength2) / 100.0f,
                   float(position1) / 100.0f, float(position2) / 100.0f);
    for (int i = 0; i < 3 * n; ++i)
        out[i] = v[i] < 0.0f ? 0 : static_cast<unsigned char>(int(std::min(1.0f, v[i]) * 255.0f));
}
