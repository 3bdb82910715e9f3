#include <memory>

#include "FrameworkLib/raw/BayerDemosaic.h"
#include "FrameworkLib/raw/DemosaicVector.h"
#include "kslib/KSTypeDefinitions.h"

using namespace demosaicvec;

namespace {

void check(AbortTester* abort)
{
    if (abort)
        abort->CheckAbort();
}

} // namespace

bool ComputeChromaBlendWeights(const float* m, const float* c2h, const float* c2v, int width, int height, float* k,
                               AbortTester* abortTester, DemosaicPath path)
{
    const int W = width, H = height;
    const size_t n = size_t(W) * size_t(H);
    const bool vec = path == DemosaicPath::Vector;
    // One block for the six scratch planes; released on every way out.
    std::unique_ptr<float[]> block(new float[n * 6]());
    float* gh = block.get();
    float* gv = gh + n;
    float* ah = gv + n;
    float* av = ah + n;
    float* qh = av + n;
    float* qv = qh + n;

    check(abortTester);
    for (int r = 1; r <= H - 2; ++r) {
        const int row = r * W;
        sweep(row + 1, row + W - 1, vec, [&](auto t, int p) {
            using V = decltype(t);
            store(gh + p, absolute(load<V>(m + p + 1) - load<V>(m + p - 1)));
            store(gv + p, absolute(load<V>(m + p + W) - load<V>(m + p - W)));
        });
    }
    check(abortTester);
    for (int r = 1; r <= H - 2; ++r) {
        const int row = r * W;
        sweep(row + 2, row + W - 2, vec, [&](auto t, int p) {
            using V = decltype(t);
            store(ah + p, ((load<V>(gh + p) + V(0.001f)) + load<V>(gh + p - 1)) + load<V>(gh + p + 1));
        });
    }
    for (int r = 2; r <= H - 3; ++r) {
        const int row = r * W;
        sweep(row + 1, row + W - 1, vec, [&](auto t, int p) {
            using V = decltype(t);
            store(av + p, ((load<V>(gv + p) + V(0.001f)) + load<V>(gv + p - W)) + load<V>(gv + p + W));
        });
    }
    sweep(0, int(n), vec, [&](auto t, int p) {
        using V = decltype(t);
        const V h = load<V>(c2h + p), v = load<V>(c2v + p);
        store(qh + p, h * h);
        store(qv + p, v * v);
    });
    check(abortTester);
    for (int r = 2; r <= H - 3; ++r) {
        const int row = r * W;
        sweep(row + 2, row + W - 2, vec, [&](auto t, int p) {
            using V = decltype(t);
            const V c = load<V>(m + p);
            const V half(0.5f);
            const V up = (c - load<V>(m + p - 2 * W)) * half + load<V>(m + p - W);
            const V down = (c - load<V>(m + p + 2 * W)) * half + load<V>(m + p + W);
            const V left = (c - load<V>(m + p - 2)) * half + load<V>(m + p - 1);
            const V right = (c - load<V>(m + p + 2)) * half + load<V>(m + p + 1);
            const V dv = up - down, dh = left - right;
            store(gv + p, dv * dv);
            store(gh + p, dh * dh);
        });
    }
    check(abortTester);
    for (size_t p = 0; p < n; ++p)
        k[p] = 0.5f;
    const float* dh = gh;
    const float* dv = gv;
    for (int r = 3; r <= H - 4; ++r) {
        const int row = r * W;
        sweep(row + 3, row + W - 3, vec, [&](auto t, int p) {
            using V = decltype(t);
            auto L = [&](const float* plane, int o) { return load<V>(plane + p + o); };
            const V sl = ((L(c2h, -1) + L(c2h, 0)) + L(c2h, -2)) + L(c2h, -3);
            const V sr = ((L(c2h, 0) + L(c2h, 1)) + L(c2h, 2)) + L(c2h, 3);
            const V su = ((L(c2v, -W) + L(c2v, 0)) + L(c2v, -2 * W)) + L(c2v, -3 * W);
            const V sd = ((L(c2v, 0) + L(c2v, W)) + L(c2v, 2 * W)) + L(c2v, 3 * W);
            const V four(4.0f), one(1.0f), eps(0.001f);
            const V vl = four * (((L(qh, -1) + L(qh, 0)) + L(qh, -2)) + L(qh, -3)) - sl * sl;
            const V vr = four * (((L(qh, 0) + L(qh, 1)) + L(qh, 2)) + L(qh, 3)) - sr * sr;
            const V vu = four * (((L(qv, -W) + L(qv, 0)) + L(qv, -2 * W)) + L(qv, -3 * W)) - su * su;
            const V vd = four * (((L(qv, 0) + L(qv, W)) + L(qv, 2 * W)) + L(qv, 3 * W)) - sd * sd;
            const V a = L(ah, -1) / (L(ah, 1) + L(ah, -1));
            const V b = L(av, -W) / (L(av, W) + L(av, -W));
            const V eh = vl * (one - a) + (vr * a + eps);
            const V ev = vu * (one - b) + (vd * b + eps);
            const V w1 = eh / (ev + eh);
            const V pl = (L(dh, -1) + L(dh, 0)) + L(dh, -2);
            const V pr = (L(dh, 0) + L(dh, 1)) + L(dh, 2);
            const V pu = (L(dv, -W) + L(dv, 0)) + L(dv, -2 * W);
            const V pd = (L(dv, 0) + L(dv, W)) + L(dv, 2 * W);
            const V fh = pl * (one - a) + (pr * a + eps);
            const V fv = pu * (one - b) + (pd * b + eps);
            const V w2 = fh / (fv + fh);
            store(k + p, one - preferDecided(w1, w2));
        });
    }
    return true;
}
