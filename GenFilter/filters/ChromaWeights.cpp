#include "GenFilter/filters/ChromaWeights.h"

#include <cmath>
#include <new>

#include "GenFilter/filters/AhdStrip.h"
#include "GenFilter/filters/RawKernelSupport.h"

KernelCheckHook::~KernelCheckHook() = default;

namespace {

void callHook(KernelCheckHook* hook)
{
    if (hook)
        hook->check();
}

} // namespace

bool ChromaWeightsByVarianceHooked(const float* M, const float* H, const float* V, int width, int height, float* W,
                                   KernelCheckHook* hook)
{
    const size_t n = size_t(width) * size_t(height);
    std::vector<float> GH, GV, SH, SV, QH, QV;
    try {
        GH.assign(n, 0.f);
        GV.assign(n, 0.f);
        SH.assign(n, 0.f);
        SV.assign(n, 0.f);
        QH.assign(n, 0.f);
        QV.assign(n, 0.f);
    } catch (const std::bad_alloc&) {
        return false;
    }
    callHook(hook);
    const auto at = [width](int x, int y) { return size_t(y) * size_t(width) + size_t(x); };
    for (int y = 1; y <= height - 2; ++y)
        for (int x = 1; x <= width - 2; ++x) {
            GH[at(x, y)] = std::fabs(M[at(x + 1, y)] - M[at(x - 1, y)]);
            GV[at(x, y)] = std::fabs(M[at(x, y + 1)] - M[at(x, y - 1)]);
        }
    callHook(hook);
    for (int y = 1; y <= height - 2; ++y)
        for (int x = 1; x <= width - 2; ++x) {
            SH[at(x, y)] = GH[at(x - 1, y)] + GH[at(x, y)] + GH[at(x + 1, y)] + 0.001f;
            SV[at(x, y)] = GV[at(x, y - 1)] + GV[at(x, y)] + GV[at(x, y + 1)] + 0.001f;
        }
    for (size_t i = 0; i < n; ++i) {
        QH[i] = H[i] * H[i];
        QV[i] = V[i] * V[i];
    }
    callHook(hook);
    for (int y = 2; y <= height - 3; ++y)
        for (int x = 2; x <= width - 3; ++x) {
            const float m = M[at(x, y)];
            const float dh
                = ((m - M[at(x - 2, y)]) * 0.5f + M[at(x - 1, y)]) - ((m - M[at(x + 2, y)]) * 0.5f + M[at(x + 1, y)]);
            const float dv
                = ((m - M[at(x, y - 2)]) * 0.5f + M[at(x, y - 1)]) - ((m - M[at(x, y + 2)]) * 0.5f + M[at(x, y + 1)]);
            GH[at(x, y)] = dh * dh;
            GV[at(x, y)] = dv * dv;
        }
    callHook(hook);
    for (size_t i = 0; i < n; ++i)
        W[i] = 0.5f;
    if (height - 3 < 4)
        return true;
    for (int y = 3; y <= height - 4; ++y)
        for (int x = 3; x <= width - 4; ++x) {
            const float aL = SH[at(x - 1, y)] / (SH[at(x + 1, y)] + SH[at(x - 1, y)]);
            const float aU = SV[at(x, y - 1)] / (SV[at(x, y + 1)] + SV[at(x, y - 1)]);
            float sqL = 0, sL = 0, sqR = 0, sR = 0, sqU = 0, sU = 0, sqD = 0, sD = 0;
            for (int k = 0; k < 4; ++k) {
                sqL += QH[at(x - k, y)];
                sL += H[at(x - k, y)];
                sqR += QH[at(x + k, y)];
                sR += H[at(x + k, y)];
                sqU += QV[at(x, y - k)];
                sU += V[at(x, y - k)];
                sqD += QV[at(x, y + k)];
                sD += V[at(x, y + k)];
            }
            const float left = 4.f * sqL - sL * sL;
            const float right = 4.f * sqR - sR * sR;
            const float up = 4.f * sqU - sU * sU;
            const float down = 4.f * sqD - sD * sD;
            const float vh = left * (1.f - aL) + right * aL + 0.001f;
            const float vv = up * (1.f - aU) + down * aU + 0.001f;
            const float eh = (GH[at(x - 2, y)] + GH[at(x - 1, y)] + GH[at(x, y)]) * (1.f - aL)
                + (GH[at(x, y)] + GH[at(x + 1, y)] + GH[at(x + 2, y)]) * aL + 0.001f;
            const float ev = (GV[at(x, y - 2)] + GV[at(x, y - 1)] + GV[at(x, y)]) * (1.f - aU)
                + (GV[at(x, y)] + GV[at(x, y + 1)] + GV[at(x, y + 2)]) * aU + 0.001f;
            const float r0 = vh / (vh + vv);
            const float r1 = eh / (eh + ev);
            const float r = ((0.5f - r0) * (0.5f - r1) > 0.f && std::fabs(0.5f - r0) > std::fabs(0.5f - r1)) ? r0 : r1;
            W[at(x, y)] = 1.f - r;
        }
    return true;
}

bool ChromaWeightsByVariance(const FloatPlane& M, const FloatPlane& H, const FloatPlane& V, int width, int height,
                             FloatPlane& W)
{
    const size_t n = size_t(width) * size_t(height);
    if (M.size() < n || H.size() < n || V.size() < n || W.size() < n)
        return false;
    return ChromaWeightsByVarianceHooked(M.data(), H.data(), V.data(), width, height, W.data(), nullptr);
}

void ChromaWeightsByEnergy(const FloatPlane& M, int width, int height, const float* energyFilter, FloatPlane& rowE,
                           FloatPlane& columnE, FloatPlane& W)
{
    const size_t n = size_t(width) * size_t(height);
    RowFilter(M, rowE, width, height, energyFilter, 11, 5);
    ColumnFilter(M, columnE, width, height, energyFilter, 11, 5);
    for (FloatPlane* plane : {&rowE, &columnE}) {
        FloatPlane& e = *plane;
        for (size_t i = 0; i < n; ++i)
            e[i] = std::fabs(e[i]);
        FloatPlane s;
        IntegralImage(e, width, height, s, 1);
        if (s.size() != n)
            continue;
        const auto S = [&](int x, int y) { return s[size_t(y) * size_t(width) + size_t(x)]; };
        for (int y = 3; y <= height - 3; ++y)
            for (int x = 3; x <= width - 3; ++x)
                e[size_t(y) * size_t(width) + size_t(x)]
                    = (S(x + 2, y + 2) - S(x - 3, y + 2) - S(x + 2, y - 3) + S(x - 3, y - 3)) / 25.f;
    }
    W.resize(std::max(W.size(), n));
    for (size_t i = 0; i < n; ++i)
        W[i] = (columnE[i] + 0.0001f) / ((rowE[i] + 0.0001f) + (columnE[i] + 0.0001f));
}

void BuildDirectionalCandidates(const FloatPlane& M, const FloatPlane& C1, const FloatPlane& H, const FloatPlane& V,
                                const CfaPattern& pattern, const IntRect& block, std::vector<int32_t>& first,
                                std::vector<int32_t>& second)
{
    const int width = block.Width();
    const int height = block.Height();
    first.assign(size_t(width) * size_t(height) * 3, 0);
    second.assign(first.size(), 0);
    const auto put = [](int32_t* p, float l, float a, float b) {
        p[0] = int32_t(l * 6400.f);
        p[1] = int32_t(a * 6400.f);
        p[2] = int32_t(b * 6400.f);
    };
    for (int y = 0; y < height; ++y) {
        const int ay = block.top + y;
        const bool redRow = rawkernel::colourAt(pattern, block.left, ay) == 0
            || rawkernel::colourAt(pattern, block.left + 1, ay) == 0;
        for (int x = 0; x < width; ++x) {
            const size_t i = size_t(y) * size_t(width) + size_t(x);
            const int c = rawkernel::colourAt(pattern, block.left + x, ay);
            const float d = M[i] - C1[i];
            int32_t* f = &first[3 * i];
            int32_t* s = &second[3 * i];
            if (c == 0) {
                put(f, d - 2 * H[i], -C1[i], -H[i]);
                put(s, d - 2 * V[i], -C1[i], -V[i]);
            } else if (c == 2) {
                put(f, d - 2 * H[i], -C1[i], H[i]);
                put(s, d - 2 * V[i], -C1[i], V[i]);
            } else if (c == 1 && redRow) {
                put(f, d, C1[i], H[i]);
                put(s, d, C1[i], -V[i]);
            } else if (c == 1) {
                put(f, d, C1[i], -H[i]);
                put(s, d, C1[i], V[i]);
            }
        }
    }
}

void ChromaWeightsByHomogeneity(const std::vector<int32_t>& first, const std::vector<int32_t>& second, int width,
                                int height, FloatPlane& W)
{
    const size_t n = size_t(width) * size_t(height);
    std::vector<int32_t> a(first), b(second);
    std::vector<int32_t> counts(2 * n, 0);
    std::vector<uint8_t> map(2 * n, 0);
    AhdHomogeneityCountKernel(a.data(), b.data(), counts.data(), width, height);
    AhdHomogeneityBoxKernel(counts.data(), map.data(), width, height, 1);
    W.resize(std::max(W.size(), n));
    for (size_t i = 0; i < n; ++i)
        W[i] = map[2 * i] > map[2 * i + 1] ? 1.f : (map[2 * i] < map[2 * i + 1] ? 0.f : 0.5f);
}
