#include "platform/dng/DngBaselineRender.h"

#include <cmath>

#include "platform/dng/DngCurves.h"
#include "platform/dng/DngError.h"

namespace platform {
namespace dng {

namespace {

inline float maxf(float a, float b)
{
    return a > b ? a : b;
}

inline float minf(float a, float b)
{
    return a < b ? a : b;
}

// clamp(lo, x, hi) with a NaN clamping to hi.
inline float clampf(float lo, float x, float hi)
{
    return maxf(lo, minf(x, hi));
}

// trunc(x) for an index that must lie in 0..limit: a NaN or a negative x gives 0, a large
// one limit; never a conversion of a value outside the int range.
inline int truncIndex(float x, int limit)
{
    if (!(x > 0.0f))
        return 0;
    if (x >= float(limit))
        return limit;
    return int(x);
}

} // namespace

DngEncodingTables makeEncodingTables(uint32_t encoding)
{
    DngEncodingTables tables;
    if (encoding != kMapEncodingSRGB)
        return tables;
    const DngGammaEncodeSRGB& srgb = DngGammaEncodeSRGB::instance();
    tables.encode = std::make_shared<const Dng1dTable>(srgb);
    tables.decode = std::make_shared<const Dng1dTable>(Dng1dInverse(srgb));
    return tables;
}

void rgbToHsv(float r, float g, float b, float& h, float& s, float& v)
{
    v = maxf(r, maxf(g, b));
    const float gap = v - minf(r, minf(g, b));
    if (gap > 0.0f) {
        if (r == v) {
            h = (g - b) / gap;
            if (h < 0.0f)
                h += 6.0f;
        } else if (g == v) {
            h = 2.0f + (b - r) / gap;
        } else {
            h = 4.0f + (r - g) / gap;
        }
        s = gap / v;
    } else {
        h = 0.0f;
        s = 0.0f;
    }
}

void hsvToRgb(float h, float s, float v, float& r, float& g, float& b)
{
    if (!(s > 0.0f)) {
        r = g = b = v;
        return;
    }
    if (!std::isfinite(h))
        h = 0.0f;
    h = std::fmod(h, 6.0f);
    if (h < 0.0f)
        h += 6.0f;
    const int i = int(h);
    const float f = h - float(i);
    const float p = v * (1.0f - s);
    const float q = v * (1.0f - s * f);
    const float t = v * (1.0f - s * (1.0f - f));
    switch (i) {
    case 1: r = q, g = v, b = p; break;
    case 2: r = p, g = v, b = t; break;
    case 3: r = p, g = q, b = v; break;
    case 4: r = t, g = p, b = v; break;
    case 5: r = v, g = p, b = q; break;
    default: r = v, g = t, b = p; break; // 0, and 6 when a tiny negative hue wrapped to 6
    }
}

DngHueSatMapApplier::DngHueSatMapApplier(const DngHueSatMap& map, const DngEncodingTables& tables)
{
    if (!map.isValid())
        throwDngError(kDngErrorProgram);
    entries_ = map.entries().data();
    hueDivisions_ = int(map.hueDivisions());
    satDivisions_ = int(map.satDivisions());
    valDivisions_ = int(map.valDivisions());
    hueScale_ = hueDivisions_ < 2 ? 0.0f : float(hueDivisions_) * (1.0f / 6.0f);
    satScale_ = float(satDivisions_ - 1);
    valScale_ = float(valDivisions_ - 1);
    valStep_ = hueDivisions_ * satDivisions_;
    if (tables.isValid()) {
        encodeHold_ = tables.encode;
        decodeHold_ = tables.decode;
        encode_ = encodeHold_.get();
        decode_ = decodeHold_.get();
    }
}

void DngHueSatMapApplier::apply(float r, float g, float b, float& rOut, float& gOut, float& bOut) const
{
    float h, s, v;
    rgbToHsv(r, g, b, h, s, v);
    float vEncoded = v;

    const float hx = h * hueScale_;
    const float sx = s * satScale_;
    int h0 = truncIndex(hx, hueDivisions_);
    int h1 = h0 + 1;
    if (h0 >= hueDivisions_ - 1) {
        h0 = hueDivisions_ - 1;
        h1 = 0; // the hue wraps round
    }
    int s0 = truncIndex(sx, satDivisions_);
    if (s0 > satDivisions_ - 2)
        s0 = satDivisions_ - 2;
    const float hf1 = hx - float(h0);
    const float sf1 = sx - float(s0);
    const float hf0 = 1.0f - hf1;
    const float sf0 = 1.0f - sf1;

    float hueShift, satScale, valScale;
    if (valDivisions_ < 2) {
        const DngHueSatMap::Entry* e00 = entries_ + h0 * satDivisions_ + s0;
        const DngHueSatMap::Entry* e01 = entries_ + h1 * satDivisions_ + s0;
        const float hue0 = hf0 * e00[0].hueShift + hf1 * e01[0].hueShift;
        const float sat0 = hf0 * e00[0].satScale + hf1 * e01[0].satScale;
        const float val0 = hf0 * e00[0].valScale + hf1 * e01[0].valScale;
        const float hue1 = hf0 * e00[1].hueShift + hf1 * e01[1].hueShift;
        const float sat1 = hf0 * e00[1].satScale + hf1 * e01[1].satScale;
        const float val1 = hf0 * e00[1].valScale + hf1 * e01[1].valScale;
        hueShift = sf0 * hue0 + sf1 * hue1;
        satScale = sf0 * sat0 + sf1 * sat1;
        valScale = sf0 * val0 + sf1 * val1;
    } else {
        if (encode_)
            vEncoded = encode_->lookup(clampf(0.0f, v, 1.0f));
        const float vx = vEncoded * valScale_;
        int v0 = truncIndex(vx, valDivisions_);
        if (v0 > valDivisions_ - 2)
            v0 = valDivisions_ - 2;
        const float vf1 = vx - float(v0);
        const float vf0 = 1.0f - vf1;
        const DngHueSatMap::Entry* e000 = entries_ + v0 * valStep_ + h0 * satDivisions_ + s0;
        const DngHueSatMap::Entry* e001 = entries_ + v0 * valStep_ + h1 * satDivisions_ + s0;
        const DngHueSatMap::Entry* e100 = e000 + valStep_;
        const DngHueSatMap::Entry* e101 = e001 + valStep_;
        float hue[2], sat[2], val[2];
        for (int k = 0; k < 2; ++k) {
            hue[k] = vf0 * (hf0 * e000[k].hueShift + hf1 * e001[k].hueShift)
                + vf1 * (hf0 * e100[k].hueShift + hf1 * e101[k].hueShift);
            sat[k] = vf0 * (hf0 * e000[k].satScale + hf1 * e001[k].satScale)
                + vf1 * (hf0 * e100[k].satScale + hf1 * e101[k].satScale);
            val[k] = vf0 * (hf0 * e000[k].valScale + hf1 * e001[k].valScale)
                + vf1 * (hf0 * e100[k].valScale + hf1 * e101[k].valScale);
        }
        hueShift = sf0 * hue[0] + sf1 * hue[1];
        satScale = sf0 * sat[0] + sf1 * sat[1];
        valScale = sf0 * val[0] + sf1 * val[1];
    }

    h += hueShift * (6.0f / 360.0f);
    s = minf(s * satScale, 1.0f);
    vEncoded = clampf(0.0f, vEncoded * valScale, 1.0f);
    // Decoded even for a map that did not encode (two-dimensional maps normally use linear
    // encoding, where there are no tables).
    v = decode_ ? decode_->lookup(vEncoded) : vEncoded;
    hsvToRgb(h, s, v, rOut, gOut, bOut);
}

void DngHueSatMapApplier::applyRow(const float* r, const float* g, const float* b, float* rOut, float* gOut,
                                   float* bOut, size_t count) const
{
    for (size_t i = 0; i < count; ++i)
        apply(r[i], g[i], b[i], rOut[i], gOut[i], bOut[i]);
}

namespace {

// Tones the largest (hi) and smallest (lo) component; the middle one keeps its relative
// place between them.
inline void toneSpread(const Dng1dTable& t, float hi, float mid, float lo, float& hiOut, float& midOut, float& loOut)
{
    hiOut = t.lookup(hi);
    loOut = t.lookup(lo);
    midOut = loOut + ((hiOut - loOut) * (mid - lo)) / (hi - lo);
}

} // namespace

void applyRgbTone(const Dng1dTable& table, float r, float g, float b, float& rOut, float& gOut, float& bOut)
{
    r = clampf(0.0f, r, 1.0f);
    g = clampf(0.0f, g, 1.0f);
    b = clampf(0.0f, b, 1.0f);
    if (r >= g) {
        if (g > b)
            toneSpread(table, r, g, b, rOut, gOut, bOut);
        else if (b > r)
            toneSpread(table, b, r, g, bOut, rOut, gOut);
        else if (b > g)
            toneSpread(table, r, b, g, rOut, bOut, gOut);
        else {
            rOut = table.lookup(r);
            gOut = table.lookup(g);
            bOut = gOut;
        }
    } else {
        if (r >= b)
            toneSpread(table, g, r, b, gOut, rOut, bOut);
        else if (b > g)
            toneSpread(table, b, g, r, bOut, gOut, rOut);
        else
            toneSpread(table, g, b, r, gOut, bOut, rOut);
    }
}

void applyRgbToneRow(const Dng1dTable& table, const float* r, const float* g, const float* b, float* rOut, float* gOut,
                     float* bOut, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        applyRgbTone(table, r[i], g[i], b[i], rOut[i], gOut[i], bOut[i]);
}

} // namespace dng
} // namespace platform
