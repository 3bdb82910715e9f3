#include "GenFilter/filters/LumaChromaDemosaic.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

#include "GenFilter/filters/CfaPlanes.h"
#include "GenFilter/filters/RawKernelSupport.h"
#include "GenFilter/filters/TileCopy.h"

using namespace rawkernel;

namespace {

struct Lcc
{
    float c1;
    float c2;
    float l;
};

// Demodulation of one pixel: colour c, weight w of H, C1 / H / V the filtered planes.
Lcc combine(int c, bool redRow, float m, float c1, float h, float v, float w)
{
    Lcc out{0.f, 0.f, 0.f};
    const float s = w * h + (1.f - w) * v;
    if (c == 1) {
        out.c2 = redRow ? w * h - (1.f - w) * v : (1.f - w) * v - w * h;
        out.c1 = c1;
        out.l = m - c1;
    } else if (c == 0 || c == 2) {
        out.c2 = c == 0 ? -s : s;
        out.c1 = -c1;
        out.l = m - c1 - 2.f * s;
    } else {
        return out;
    }
    if (out.l > 65535.f) {
        const float f = 65535.f / out.l;
        out.c1 *= f;
        out.c2 *= f;
        out.l = 65535.f;
    }
    return out;
}

uint16_t store(float v)
{
    if (!(v > 0.f))
        return 0;
    return v >= 65535.f ? 65535 : uint16_t(v);
}

void writeRgb(uint16_t* p, const Lcc& v)
{
    p[0] = store(v.l - v.c1 - 2.f * v.c2);
    p[1] = store(v.l + v.c1);
    p[2] = store(v.l - v.c1 + 2.f * v.c2);
}

bool rowHasRed(const CfaPattern& pattern, int left, int y)
{
    return colourAt(pattern, left, y) == 0 || colourAt(pattern, left + 1, y) == 0;
}

} // namespace

LumaChromaFilterTable LumaChromaStepTable()
{
    LumaChromaFilterTable t;
    FillLumaChromaFixedKernels(t);
    const float c1[3] = {-0.25f, 0.5f, -0.25f};
    const float carrier[5] = {0.125f, -0.25f, 0.25f, -0.25f, 0.125f};
    const float smooth[3] = {0.25f, 0.5f, 0.25f};
    std::copy(c1, c1 + 3, t.c1Row);
    std::copy(c1, c1 + 3, t.c1Column);
    std::copy(carrier, carrier + 5, t.rowCarrierRow);
    std::copy(smooth, smooth + 3, t.rowCarrierColumn);
    std::copy(smooth, smooth + 3, t.columnCarrierRow);
    std::copy(carrier, carrier + 5, t.columnCarrierColumn);
    t.c1Taps = 3;
    t.longTaps = 5;
    t.shortTaps = 3;
    t.separableMode = 2;
    return t;
}

bool LumaChromaDemosaicCore(KSImageBuffer& image, CfaPattern pattern, bool packed, bool forceSeparable, float modeFirst,
                            float /*modeSecond*/, const LumaChromaFilterTable& table)
{
    const IntRect b = image.bounds;
    const int w = b.Width();
    const int h = b.Height();
    if (w < 11 || h < 11 || pattern.empty() || !isSquare(pattern))
        return false;
    const size_t n = size_t(w) * size_t(h);
    FloatPlane M, C1, H, V, W;
    try {
        M.assign(n, 0.f);
        C1.assign(n, 0.f);
        H.assign(n, 0.f);
        V.assign(n, 0.f);
        W.assign(n, 0.f);
    } catch (const std::bad_alloc&) {
        return false;
    }
    const auto kernelOf = [](const float* from, int count, float* to) {
        std::fill(to, to + 11, 0.f);
        if (count > 0)
            std::copy(from, from + std::min(count, 11), to);
    };
    float c1r[11], c1c[11], rcr[11], rcc[11], ccr[11], ccc[11];
    kernelOf(table.c1Row, table.c1Taps, c1r);
    kernelOf(table.c1Column, table.c1Taps, c1c);
    kernelOf(table.rowCarrierRow, table.longTaps, rcr);
    kernelOf(table.rowCarrierColumn, table.shortTaps, rcc);
    kernelOf(table.columnCarrierRow, table.shortTaps, ccr);
    kernelOf(table.columnCarrierColumn, table.longTaps, ccc);

    auto* packedSamples = reinterpret_cast<uint16_t*>(image.data);
    const auto sampleOf = [&](int x, int y, int c) -> uint16_t& {
        return packed ? packedSamples[3 * (size_t(y) * size_t(w) + size_t(x)) + size_t(c)]
                      : pixel16(image, b.left + x, b.top + y)[c];
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int c = colourAt(pattern, b.left + x, b.top + y);
            if (c >= 0 && c <= 2)
                M[size_t(y) * size_t(w) + size_t(x)] = sampleOf(x, y, c);
        }
    const int mode = int(modeFirst);
    if (mode == -1)
        ChromaWeightsByEnergy(M, w, h, table.energy, H, V, W);
    if (table.separableMode != 0 || forceSeparable) {
        const int tc = std::max(table.c1Taps, 1), tl = std::max(table.longTaps, 1), ts = std::max(table.shortTaps, 1);
        SeparableFilter(M, C1, w, h, c1r, tc, table.c1Taps / 2, c1c, tc, table.c1Taps / 2, true);
        SeparableFilter(M, H, w, h, rcr, tl, table.longTaps / 2, rcc, ts, table.shortTaps / 2, true);
        SeparableFilter(M, V, w, h, ccr, ts, table.shortTaps / 2, ccc, tl, table.longTaps / 2, false);
    } else {
        Filter2D(M, C1, w, h, table.c1Kernel2D, 25, 2, 2);
        Filter2D(M, H, w, h, table.rowCarrier2D, 27, 4, 1);
        Filter2D(M, V, w, h, table.columnCarrier2D, 27, 1, 4);
    }
    bool ok = false;
    if (mode == -2) {
        ok = ChromaWeightsByVariance(M, H, V, w, h, W);
    } else if (mode == -3) {
        std::vector<int32_t> first, second;
        BuildDirectionalCandidates(M, C1, H, V, pattern, b, first, second);
        ChromaWeightsByHomogeneity(first, second, w, h, W);
    }
    const bool perPixel = modeFirst < 0.f && ok;
    for (int y = 0; y < h; ++y) {
        const bool redRow = rowHasRed(pattern, b.left, b.top + y);
        for (int x = 0; x < w; ++x) {
            const size_t i = size_t(y) * size_t(w) + size_t(x);
            const int c = colourAt(pattern, b.left + x, b.top + y);
            const Lcc v = combine(c, redRow, M[i], C1[i], H[i], V[i], perPixel ? W[i] : 0.25f);
            C1[i] = v.c1;
            H[i] = v.c2;
            V[i] = v.l;
        }
    }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (!packed && (x < 1 || x > w - 2 || y < 1 || y > h - 2))
                continue;
            const size_t i = size_t(y) * size_t(w) + size_t(x);
            uint16_t* p = &sampleOf(x, y, 0);
            writeRgb(p, Lcc{C1[i], H[i], V[i]});
        }
    return true;
}

bool LumaChromaDemosaicKernel(KSImageBuffer& tile, CfaPattern pattern)
{
    if (!isRgb16(tile) || tile.pixelStride != 3 || !isSquare(pattern))
        return false;
    foldSecondGreen(pattern);
    if (!isBayer(pattern))
        return false;
    const std::vector<IntRect> blocks = tile.bounds.DivideIntoBlocks(512);
    if (blocks.empty())
        return true;
    // The first block decides whether the tile can be demosaiced at all, so that a refused
    // tile stays untouched.
    {
        IntRect g = blocks.front().Expanded(6);
        g.Intersect(tile.bounds);
        if (g.Width() < 11 || g.Height() < 11)
            return false;
    }
    const LumaChromaFilterTable table = LumaChromaStepTable();
    for (const IntRect& block : blocks) {
        IntRect grown = block.Expanded(6);
        grown.Intersect(tile.bounds);
        auto copy = std::make_shared<KSImageBuffer>(tile.organization, grown, 2, false);
        CopyTile16(tile, *copy, IntRect());
        if (!LumaChromaDemosaicCore(*copy, pattern, false, true, -2.f, 0.5f, table))
            return false;
        CopyTile16(*copy, tile, block);
    }
    return true;
}

void BuildPerceptualToneTable(std::vector<int32_t>& table)
{
    table.resize(65536);
    for (int v = 0; v < 65536; ++v) {
        const float t = float(v) / 65535.f;
        float c = t < 0.196078f ? t + 14.841116f * t * t - 46.038177f * t * t * t
                                : 0.996283f * t * t * t - 2.829453f * t * t + 2.87626f * t - 0.0430912f;
        c = std::min(1.f, std::max(0.f, c));
        table[size_t(v)] = int32_t(std::floor(65535.f * c));
    }
}

void BuildSrgbEncodeTable(std::vector<int32_t>& table)
{
    table.resize(65536);
    for (int v = 0; v < 65536; ++v) {
        const double t = v / 65535.0;
        const double e = t <= 0.0031308 ? 12.92 * t : 1.055 * std::pow(t, 1.0 / 2.4) - 0.055;
        table[size_t(v)] = int32_t(std::min(65535.0, std::max(0.0, std::floor(65535.0 * e))));
    }
}

void BuildSrgbDecodeTable(std::vector<int32_t>& table)
{
    table.resize(65536);
    for (int v = 0; v < 65536; ++v) {
        const double t = v / 65535.0;
        const double d = t <= 0.04044994 ? t * 0.07739938 : std::pow((t + 0.055) * 0.94786733, 2.4);
        table[size_t(v)] = int32_t(std::min(65535.0, std::max(0.0, std::floor(65535.0 * d))));
    }
}

void InvertPerceptualToneTable(const std::vector<int32_t>& tone, std::vector<int32_t>& inverse)
{
    InvertToneTable(tone, inverse, 65536);
}

bool PerceptualLumaChromaDemosaic(const KSImageBuffer& source, KSImageBuffer& destination, const CfaPattern& pattern,
                                  KernelCheckHook* hook)
{
    if (pattern.empty() || !isSquare(pattern) || destination.sampleBytes != 2 || destination.pixelStride < 3)
        return false;
    const int n = int(pattern.size());
    IntRect region = destination.bounds.Expanded(n, int(pattern[0].size()));
    region.Intersect(source.bounds);
    const int w = region.Width();
    const int h = region.Height();
    if (w <= 10 || h <= 10)
        return false;
    const size_t count = size_t(w) * size_t(h);
    FloatPlane M, C1, H, V, T;
    std::vector<int32_t> tone, encode, decode, inverse;
    try {
        M.assign(count, 0.f);
        C1.assign(count, 0.f);
        H.assign(count, 0.f);
        V.assign(count, 0.f);
        T.assign(count, 0.f);
        tone.resize(65536);
        encode.resize(65536);
        decode.resize(65536);
        inverse.resize(65536);
    } catch (const std::bad_alloc&) {
        return false;
    }
    const auto hookCheck = [hook] {
        if (hook)
            hook->check();
    };
    hookCheck();
    BuildPerceptualToneTable(tone);
    hookCheck();
    BuildSrgbEncodeTable(encode);
    BuildSrgbDecodeTable(decode);
    hookCheck();
    InvertPerceptualToneTable(tone, inverse);
    hookCheck();
    if (source.pixelStride == 1 && source.sampleBytes != 1)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint16_t s
                    = *reinterpret_cast<const uint16_t*>(source.PixelAddress(region.left + x, region.top + y));
                M[size_t(y) * size_t(w) + size_t(x)] = float(encode[size_t(tone[s])]);
            }
    hookCheck();
    // Each pass only where its whole kernel lies inside the region (and where its first pass was).
    const auto pass
        = [&](const FloatPlane& in, FloatPlane& out, const float* k, int radius, bool alongRows, int mx, int my) {
              for (int y = my; y < h - my; ++y)
                  for (int x = mx; x < w - mx; ++x) {
                      float s = 0.f;
                      for (int d = -radius; d <= radius; ++d)
                          s += k[d + radius]
                              * (alongRows ? in[size_t(y) * size_t(w) + size_t(x + d)]
                                           : in[size_t(y + d) * size_t(w) + size_t(x)]);
                      out[size_t(y) * size_t(w) + size_t(x)] = s;
                  }
          };
    const float c1k[3] = {-0.25f, 0.5f, -0.25f};
    const float carrier[5] = {0.125f, -0.25f, 0.25f, -0.25f, 0.125f};
    const float smooth[3] = {0.25f, 0.5f, 0.25f};
    std::fill(T.begin(), T.end(), 0.f);
    pass(M, T, c1k, 1, true, 1, 0);
    pass(T, C1, c1k, 1, false, 1, 1);
    hookCheck();
    std::fill(T.begin(), T.end(), 0.f);
    pass(M, T, carrier, 2, false, 0, 2);
    pass(T, V, smooth, 1, true, 1, 2);
    hookCheck();
    std::fill(T.begin(), T.end(), 0.f);
    pass(M, T, carrier, 2, true, 2, 0);
    pass(T, H, smooth, 1, false, 2, 1);
    hookCheck();
    if (!ChromaWeightsByVarianceHooked(M.data(), H.data(), V.data(), w, h, T.data(), hook))
        return false;
    hookCheck();
    const IntRect& d = destination.bounds;
    for (int y = d.top; y < d.bottom; ++y) {
        hookCheck();
        const bool redRow = rowHasRed(pattern, region.left, y);
        for (int x = d.left; x < d.right; ++x) {
            const int px = x - region.left;
            const int py = y - region.top;
            Lcc v{0.f, 0.f, 0.f};
            if (px >= 0 && px < w && py >= 0 && py < h) {
                const size_t i = size_t(py) * size_t(w) + size_t(px);
                v = combine(colourAt(pattern, x, y), redRow, M[i], C1[i], H[i], V[i], T[i]);
            }
            writeRgb(pixel16(destination, x, y), v);
        }
    }
    hookCheck();
    for (int y = d.top; y < d.bottom; ++y)
        for (int x = d.left; x < d.right; ++x) {
            uint16_t* p = pixel16(destination, x, y);
            for (int k = 0; k < destination.pixelStride; ++k)
                p[k] = uint16_t(inverse[size_t(decode[p[k]])]);
        }
    return true;
}
