#include <cmath>

#include "Rendering/Halide/ColorLutFrame.h"
#include "Rendering/Halide/ColorLutKernels.h"
#include "Rendering/Halide/ColorLutTransform.h"

namespace ColorLutKernels {

void trilinearWeights(const float* const k[8], float fx, float fy, float fz, float out[3])
{
    const float gx = 1.0f - fx;
    const float gy = 1.0f - fy;
    const float gz = 1.0f - fz;
    const float w[8] = {gx * gy * gz, fx * gy * gz, gx * fy * gz, fx * fy * gz,
                        gx * gy * fz, fx * gy * fz, gx * fy * fz, fx * fy * fz};
    for (int c = 0; c < 3; ++c) {
        float sum = 0.0f;
        for (int v = 0; v < 8; ++v)
            sum += w[v] * k[v][c];
        out[c] = sum;
    }
}

void tetrahedralWeights(const float* const k[8], float fx, float fy, float fz, float out[3])
{
    // Corners: 0 c000, 1 c100, 2 c010, 3 c110, 4 c001, 5 c101, 6 c011, 7 c111. The tests are
    // strict and in this order, which settles ties.
    const float* a;
    const float* b;
    float w1, w2, w3;
    if (fx > fy && fy > fz) {
        w1 = fx, a = k[1], w2 = fy, b = k[3], w3 = fz;
    } else if (fx > fy && fx > fz) {
        w1 = fx, a = k[1], w2 = fz, b = k[5], w3 = fy;
    } else if (fx > fy) {
        w1 = fz, a = k[4], w2 = fx, b = k[5], w3 = fy;
    } else if (fx > fz) {
        w1 = fy, a = k[2], w2 = fx, b = k[3], w3 = fz;
    } else if (fy > fz) {
        w1 = fy, a = k[2], w2 = fz, b = k[6], w3 = fx;
    } else {
        w1 = fz, a = k[4], w2 = fy, b = k[6], w3 = fx;
    }
    for (int c = 0; c < 3; ++c)
        out[c] = k[0][c] + w1 * (a[c] - k[0][c]) + w2 * (b[c] - a[c]) + w3 * (k[7][c] - b[c]);
}

namespace {

enum class Mapping
{
    Reference1D, // u clamped, always through the domain
    Reference3D, // u clamped, through the domain when it is not 0..1
    CubeFile
};

enum class Lookup
{
    Linear1D,
    Trilinear,
    Tetrahedral
};

enum class Output
{
    Reference1D, // (r - dmin) * max, clamped
    Reference3D, // (r - dmin) * max when the domain is not 0..1, clamped
    Unclamped // r * max
};

bool identityDomain(const ColorLutTransform& lut)
{
    for (int c = 0; c < 3; ++c) {
        if (lut.domainMin[c] != 0.0f || lut.domainMax[c] != 1.0f)
            return false;
    }
    return true;
}

// One instance per mapping, lookup and output, so the pixel loop carries no choices.
template <Mapping mapping, Lookup lookup, Output output>
bool runPixels(const ColorLutTransform& lut, const KSImageBuffer& src, KSImageBuffer& dst)
{
    Frame fr;
    if (!acceptImages(src, dst, kDepthFloat, kDepthFloat, fr))
        return false;
    if (fr.overlap.IsEmpty())
        return true;

    const unsigned n = lut.lutSize;
    const float last = float(n - 1);
    const float hi = float(double(n - 1) - 0.00001);
    const float max = fr.src.max;
    const bool domainMapped = mapping == Mapping::Reference1D || !identityDomain(lut);
    const bool offsetOut = output == Output::Reference1D || (output == Output::Reference3D && domainMapped);
    const bool clampOut = output != Output::Unclamped;
    float a[3], b[3];
    for (int c = 0; c < 3; ++c) {
        const float range = lut.domainMax[c] - lut.domainMin[c];
        a[c] = last / (range * max);
        b[c] = -(lut.domainMin[c] * last / range);
    }
    const float op = lut.opacity;
    const float keep = 1.0f - op;
    const size_t s = lut.entryStride;
    const size_t offsets[8] = {0,
                               s,
                               lut.rowStride,
                               s + lut.rowStride,
                               lut.planeStride,
                               s + lut.planeStride,
                               size_t(lut.rowStride) + lut.planeStride,
                               s + lut.rowStride + lut.planeStride};
    const float* table = lut.lutTable.get();
    const bool copyAlpha = fr.src.alpha && fr.dst.alpha
        && src.PixelAddress(fr.overlap.left, fr.overlap.top) != dst.PixelAddress(fr.overlap.left, fr.overlap.top);
    const bool grey = fr.src.colours == 1;

    for (int y = fr.overlap.top; y < fr.overlap.bottom; ++y) {
        for (int x = fr.overlap.left; x < fr.overlap.right; ++x) {
            const float* sp = reinterpret_cast<const float*>(src.PixelAddress(x, y));
            float* dp = reinterpret_cast<float*>(dst.PixelAddress(x, y));
            float in[3];
            for (int c = 0; c < 3; ++c)
                in[c] = sp[fr.src.colourAt + (grey ? 0 : c)];

            unsigned idx[3];
            float frac[3];
            for (int c = 0; c < 3; ++c) {
                float p;
                if (mapping == Mapping::CubeFile) {
                    p = limitPosition(in[c] * a[c] + b[c], hi);
                } else {
                    // Clamped before anything else: a huge or NaN sample has no position.
                    float u = (mapping == Mapping::Reference3D && max == 1.0f) ? in[c] : in[c] / max;
                    u = u > 0.0f ? (u < 1.0f ? u : 1.0f) : 0.0f;
                    const float v = domainMapped ? u * (lut.domainMax[c] - lut.domainMin[c]) + lut.domainMin[c] : u;
                    p = limitPosition(v * last, last);
                }
                splitPosition(p, n, idx[c], frac[c]);
            }

            float r[3];
            if (lookup == Lookup::Linear1D) {
                for (int c = 0; c < 3; ++c) {
                    const float* e = table + size_t(idx[c]) * s + size_t(c);
                    r[c] = frac[c] * e[s] + (1.0f - frac[c]) * e[0];
                }
            } else {
                const float* base
                    = table + size_t(idx[0]) * s + size_t(idx[1]) * lut.rowStride + size_t(idx[2]) * lut.planeStride;
                const float* corners[8];
                for (int v = 0; v < 8; ++v)
                    corners[v] = base + offsets[v];
                if (lookup == Lookup::Tetrahedral)
                    tetrahedralWeights(corners, frac[0], frac[1], frac[2], r);
                else
                    trilinearWeights(corners, frac[0], frac[1], frac[2], r);
            }
            for (int c = 0; c < 3; ++c)
                r[c] = (offsetOut ? r[c] - lut.domainMin[c] : r[c]) * max;

            // At full opacity the sample has no weight, also when it is NaN or infinite.
            auto mix = [&](float yv, float rv) {
                const float m = (keep != 0.0f ? yv * keep : 0.0f) + rv * op;
                return clampOut ? (m > 0.0f ? (m < max ? m : max) : 0.0f) : m;
            };
            if (grey) {
                dp[fr.dst.colourAt] = mix(in[0], 0.299f * r[0] + 0.587f * r[1] + 0.114f * r[2]);
            } else {
                for (int c = 0; c < 3; ++c)
                    dp[fr.dst.colourAt + c] = mix(in[c], r[c]);
            }
            if (copyAlpha)
                dp[fr.dst.alphaAt] = sp[fr.src.alphaAt];
        }
    }
    return true;
}

} // namespace

bool apply1DReference(const ColorLutTransform& lut, const KSImageBuffer& src, KSImageBuffer& dst)
{
    return runPixels<Mapping::Reference1D, Lookup::Linear1D, Output::Reference1D>(lut, src, dst);
}

bool apply3DTrilinearReference(const ColorLutTransform& lut, const KSImageBuffer& src, KSImageBuffer& dst)
{
    return runPixels<Mapping::Reference3D, Lookup::Trilinear, Output::Reference3D>(lut, src, dst);
}

bool apply3DTetrahedralReference(const ColorLutTransform& lut, const KSImageBuffer& src, KSImageBuffer& dst)
{
    // Defined for float sources of full intensity 1 only.
    if (src.sampleBytes == 4 && src.FullScale() != 1)
        return false;
    return runPixels<Mapping::Reference3D, Lookup::Tetrahedral, Output::Reference3D>(lut, src, dst);
}

bool apply3DPixelwise(const ColorLutTransform& lut, const KSImageBuffer& src, KSImageBuffer& dst, bool tetrahedral)
{
    if (tetrahedral)
        return runPixels<Mapping::CubeFile, Lookup::Tetrahedral, Output::Unclamped>(lut, src, dst);
    return runPixels<Mapping::CubeFile, Lookup::Trilinear, Output::Unclamped>(lut, src, dst);
}

} // namespace ColorLutKernels
