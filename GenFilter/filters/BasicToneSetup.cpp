#include "GenFilter/filters/BasicToneSetup.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>

#include "FrameworkLib/core/ApplicationLog.h"
#include "FrameworkLib/imageio/DngInfoRecord.h"
#include "FrameworkLib/mediaitems/MediaParams.h"
#include "FrameworkLib/render/ProductPipelineFactories.h"
#include "GenFilter/filters/BasicToneTables.h"
#include "GenFilter/filters/ImageStatistics.h"
#include "GenFilter/filters/ToneGainKernels.h"
#include "GenFilter/filters/ToneKernelHelpers.h"

using namespace BasicPanelParams;

namespace {

constexpr int kTableSize = 65536;

float rolloffAt(const std::vector<float>& table, float whitePoint, float v)
{
    const float p = tonekernels::clampRange(v / whitePoint * 65535.0f, 0.0f, 65535.0f);
    // p lies in 0..65535: truncation is its floor, and the next index its ceiling.
    const int i0 = int(p);
    const int i1 = float(i0) == p ? i0 : i0 + 1;
    const float out
        = i0 == i1 ? table[size_t(i0)] : (p - float(i0)) * table[size_t(i1)] + (float(i1) - p) * table[size_t(i0)];
    return tonekernels::clamp01(out);
}

// The amounts that open shadows and close highlights, or the reverse, together never exceed
// 150: exposure counts 30 per stop, and only the moves in the limited direction shrink.
void limitCombinedMoves(BasicToneAmounts& a)
{
    const float opening = a.shadows - a.highlights - a.contrast + (a.exposure < 0.0f ? 30.0f * -a.exposure : 0.0f);
    if (opening > 150.0f) {
        const float f = 150.0f / opening;
        if (a.shadows > 0.0f)
            a.shadows *= f;
        if (a.highlights < 0.0f)
            a.highlights *= f;
        if (a.contrast < 0.0f)
            a.contrast *= f;
        return;
    }
    const float closing = a.contrast + a.highlights - a.shadows + (a.exposure > 0.0f ? 30.0f * a.exposure : 0.0f);
    if (closing > 150.0f) {
        const float f = 150.0f / closing;
        if (a.shadows < 0.0f)
            a.shadows *= f;
        if (a.highlights > 0.0f)
            a.highlights *= f;
        if (a.contrast > 0.0f)
            a.contrast *= f;
    }
}

} // namespace

float toneEncodingCurve(float x)
{
    return linearToneEncoding(x);
}

void compressHighlights(float* r, float* g, float* b, size_t count, const std::vector<float>& rolloff, float whitePoint)
{
    if (!(whitePoint > 1.0f)) {
        for (size_t i = 0; i < count; ++i) {
            r[i] = tonekernels::clamp01(r[i]);
            g[i] = tonekernels::clamp01(g[i]);
            b[i] = tonekernels::clamp01(b[i]);
        }
        return;
    }
    if (rolloff.size() != size_t(kTableSize))
        return;
    for (size_t i = 0; i < count; ++i) {
        r[i] = rolloffAt(rolloff, whitePoint, r[i]);
        g[i] = rolloffAt(rolloff, whitePoint, g[i]);
        b[i] = rolloffAt(rolloff, whitePoint, b[i]);
    }
}

BasicToneAmounts basicToneAmounts(const MediaParams& params, const DngInfoRecord& record, bool raw)
{
    BasicToneAmounts a;
    const float ne = float(record.neutralExposure());
    const float nc = float(record.neutralContrast());
    const float s0 = raw ? 1.0f + 0.01f * float(record.neutralSaturation()) : 1.0f;
    a.exposure = ne;
    a.contrast = nc;
    a.saturation = std::max(0.0f, s0);
    if (EditParams::readBool(params, BScn, true)) {
        const int engine = EditParams::readInt(params, DPve);
        const int cs = EditParams::readInt(params, CFcs), ch = EditParams::readInt(params, CFch);
        if (engine == 2 || (engine == 0 && cs == 0 && ch == 0)) {
            // The other halves of the current engine's two controls belong to the
            // shadows/highlights stage.
            const int hb = EditParams::readInt(params, DPhb), sb = EditParams::readInt(params, DPsb);
            a.highlights = hb > 0 ? float(hb) : 0.0f;
            a.shadows = sb < 0 ? float(sb) : 0.0f;
        } else {
            a.highlights = float(ch);
            a.shadows = float(cs);
        }
        a.exposure = EditParams::readFloat(params, CFex) + ne;
        a.contrast = nc + float(EditParams::readInt(params, CFbc));
        a.whites = float(EditParams::readInt(params, CFbw));
        a.blacks = float(EditParams::readInt(params, CFbb));
        a.vibrance = 0.01f * float(EditParams::readInt(params, CFvb));
        a.saturation = std::max(0.0f, s0 * (1.0f + 0.01f * float(EditParams::readInt(params, BAsa))));
    }
    if (!std::isfinite(a.exposure))
        a.exposure = 0.0f;
    if (!std::isfinite(a.contrast))
        a.contrast = 0.0f;
    if (!std::isfinite(a.saturation))
        a.saturation = 1.0f;
    limitCombinedMoves(a);
    return a;
}

BasicToneAmounts setUpBasicTone(const MediaParams& params, const DngInfoRecord& record,
                                const GlobalStatistics* statistics, const float colorMatrix[9], BasicToneTables& tone,
                                float percentiles[5], bool raw)
{
    const BasicToneAmounts a = basicToneAmounts(params, record, raw);

    float g = 0.0f;
    for (int r = 0; r < 3; ++r) {
        float sum = 0.0f;
        for (int c = 0; c < 3; ++c)
            sum += colorMatrix[r * 3 + c] > 0.0f ? colorMatrix[r * 3 + c] : 0.0f;
        g = std::max(g, sum);
    }
    g = tonekernels::clampRange(g, 1.0f, 10.0f);

    std::array<float, 5> keyRange{0.0f, 1.0f, 0.5f, 0.3f, 0.7f};
    float lowest = 0.0f, highest = 1.0f;
    if (statistics && statistics->histogram.size() >= size_t(4) * GlobalStatistics::kHistogramBins) {
        const int* luminance = statistics->histogram.data() + size_t(3) * GlobalStatistics::kHistogramBins;
        keyRangeFromHistogram(luminance, double(statistics->sampleCount), keyRange, lowest, highest);
    }
    const float whitePoint = g <= 1.0f ? 1.0f : std::max(1.0f, std::min(std::min(highest, g), 2.0f));

    tone.prepareTables();
    if (whitePoint > 1.0f)
        tone.setSoftClip(whitePoint, 0.6f, 0.0f);
    else
        tone.headroom = 1.0f; // no rolloff left over from an earlier set-up
    for (int i = 0; i < 5; ++i)
        percentiles[i] = keyRange[size_t(i)];
    tone.softClipFive(percentiles);
    const float p005 = percentiles[0], p995 = percentiles[1], p50 = percentiles[2], p30 = percentiles[3],
                p70 = percentiles[4];
    const float whiteLevel = std::max(tone.softClip(0.95f), std::min(2.0f, p995 + 0.05f));

    float* A = nullptr;
    float* B = nullptr;
    try {
        tone.resetCurveOutputs();
        A = tone.curveOutputA.data();
        B = tone.curveOutputB.data();
        if (a.exposure != 0.0f) {
            if (raw)
                ToneGainKernels::multiplyEvGainLinear(A, B, kTableSize, a.exposure, whiteLevel, whitePoint);
            else
                ToneGainKernels::multiplyEvGainStandard(A, B, kTableSize, a.exposure, whiteLevel, whitePoint);
        }
        if (!raw) {
            const float w = p995 < 0.5f ? 0.5f : std::min(whitePoint, p995);
            const float m = p50 < 0.05f ? 0.05f : std::min(0.9f, p50);
            const float b = p70 < m + 0.05f ? m + 0.05f : std::min(0.95f, p70);
            const float s = p30 < 0.02f ? 0.02f : std::min(m - 0.03f, p30);
            if (a.highlights != 0.0f)
                ToneGainKernels::multiplyHighlights(A, B, kTableSize, a.highlights, w, m, b);
            if (a.shadows != 0.0f)
                ToneGainKernels::multiplyShadows(A, B, kTableSize, a.shadows, s, m, b);
            if (a.contrast != 0.0f) {
                const float mid = (b + s) / 2.0f;
                const float pivot = tonekernels::clampRange((-0.1935f * mid + 0.4065f) * mid, 0.05f, 0.9f);
                ToneGainKernels::multiplyContrast(A, B, kTableSize, a.contrast, pivot);
            }
        } else {
            if (a.highlights != 0.0f || a.shadows != 0.0f) {
                const float eS = toneEncodingCurve(p30), eM = toneEncodingCurve(p50), eB = toneEncodingCurve(p70),
                            eW = toneEncodingCurve(p995);
                std::vector<float> a2(size_t(kTableSize), 1.0f), b2(size_t(kTableSize), 1.0f);
                if (a.highlights != 0.0f)
                    ToneGainKernels::multiplyHighlights(a2.data(), b2.data(), kTableSize, a.highlights, eW, eM, eB);
                if (a.shadows != 0.0f)
                    ToneGainKernels::multiplyShadows(a2.data(), b2.data(), kTableSize, a.shadows, eS, eM, eB);
                if (tone.inverseCurve)
                    ToneGainKernels::composeToneCurve16(a2.data(), b2.data(), kTableSize, tone.inverseCurve->data());
                for (size_t i = 0; i < size_t(kTableSize); ++i) {
                    A[i] *= a2[i];
                    B[i] *= b2[i];
                }
            }
            if (a.contrast != 0.0f) {
                const float pivot = tonekernels::clampRange((p50 - 0.08f) * 0.15f + 0.08f, 0.06f, 0.18f);
                ToneGainKernels::multiplyContrast(A, B, kTableSize, a.contrast, pivot);
            }
        }
        if (a.whites != 0.0f || a.blacks != 0.0f) {
            const float v = raw ? toneEncodingCurve(p995) : p995;
            float r = v, gg = v, bb = v;
            compressHighlights(&r, &gg, &bb, 1, tone.softClipTable, tone.headroom > 1.0f ? tone.headroom : 1.0f);
            ToneGainKernels::applyToneGainTables(&r, &gg, &bb, &r, &gg, &bb, 1, A, B, kTableSize);
            ToneGainKernels::remapWhitesBlacks(A, B, kTableSize, a.whites, a.blacks, p005, gg);
        }
    } catch (const std::exception& e) {
        logMessage(QStringLiteral("Basic tone set-up failed, tone controls left out: %1").arg(e.what()));
        std::fill(tone.curveOutputA.begin(), tone.curveOutputA.end(), 1.0f);
        std::fill(tone.curveOutputB.begin(), tone.curveOutputB.end(), 1.0f);
    }
    tone.setVibrance(a.vibrance, a.saturation);
    BasicToneAmounts used = a;
    used.whiteLevel = whiteLevel;
    used.rolloffWhitePoint = whitePoint;
    return used;
}
