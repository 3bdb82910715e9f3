#include "GenFilter/filters/BokehRoutines.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

#include "GenFilter/filters/FilmSimulatorUtils.h"
#include "kslib/KSImageBuffer.h"
#include "kslib/KSPixelOrg.h"
#include "kslib/KSTypeDefinitions.h"

namespace {

float smooth01(float u)
{
    return u * u * (3.0f - 2.0f * u);
}

} // namespace

// ---- highlight boost ---------------------------------------------------------------------

void boostBokehHighlights(const BokehPlanes& sources, const BokehPlanes& targets,
                          const SingleChannelImage<float>& depthMap, bool weightOnly, float t, float s0, float k)
{
    if (sources.empty() || targets.empty())
        return;
    IntRect r = sources[0]->bounds;
    r.Intersect(targets[0]->bounds);
    r.Intersect(depthMap.bounds);
    if (r.IsEmpty())
        return;
    const float s = std::max(s0, 1e-6f);
    const float lo = t - 0.5f * s, hi = t + 0.5f * s;
    const size_t n = std::min(sources.size(), targets.size());
    for (int y = r.top; y < r.bottom; ++y) {
        const float* m = depthMap.SamplePtr(r.left, y);
        for (int x = r.left; x < r.right; ++x) {
            const float c0 = *sources[0]->SamplePtr(x, y);
            float luminance = c0;
            if (n > 2)
                luminance
                    = (0.299f * c0 + 0.587f * *sources[1]->SamplePtr(x, y)) + 0.114f * *sources[2]->SamplePtr(x, y);
            float g;
            if (luminance < lo) {
                g = 0.0f;
            } else if (luminance >= hi) {
                g = 1.0f;
            } else {
                const float d = luminance - hi;
                g = std::fabs(d) > s ? 0.0f : (1.0f - d * d / (s * s)) * (1.0f - d * d / (s * s));
            }
            const float h = std::fabs(1.0f - m[x - r.left]) * g;
            for (size_t c = 0; c < n; ++c) {
                const float v = *sources[c]->SamplePtr(x, y);
                *targets[c]->SamplePtr(x, y) = weightOnly ? h : (v * k - v) * h + v;
            }
        }
    }
}

// ---- recursive Gaussian ------------------------------------------------------------------

float recursiveGaussianQ(double sigma)
{
    if (sigma >= 2.5)
        return float(0.98711 * sigma - 0.96330);
    return float(3.97156 - 4.14554 * std::sqrt(1.0 - 0.26891 * sigma));
}

bool smallGaussianBlur(SingleChannelImage<float>& image, AbortTester& abortTester, double sigma)
{
    const IntRect b = image.bounds;
    const int w = b.Width(), h = b.Height();
    if (w <= 0 || h <= 0)
        return false;
    double weights[5][5];
    double sum = 0.0;
    const double f = 1.0 / (2.0 * sigma * sigma);
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j) {
            weights[i][j] = std::exp(-double((i - 2) * (i - 2) + (j - 2) * (j - 2)) * f);
            sum += weights[i][j];
        }
    for (auto& row : weights)
        for (double& v : row)
            v /= sum;
    // Left and top mirror with the edge sample repeated, right and bottom without: the two
    // sides are not symmetric, and that is the filter's established behaviour.
    auto mirror = [](int x, int n) {
        const int period = 2 * n - 1;
        int m = x % period;
        if (m < 0)
            m += period;
        return m < n ? m : 2 * n - 2 - m;
    };
    const int pw = w + 4, ph = h + 4;
    std::vector<float> padded(size_t(pw) * size_t(ph));
    for (int y = 0; y < ph; ++y) {
        const float* src = image.SamplePtr(b.left, b.top + mirror(y - 2, h));
        for (int x = 0; x < pw; ++x)
            padded[size_t(y) * size_t(pw) + size_t(x)] = src[mirror(x - 2, w)];
    }
    for (int x = 0; x < w; ++x) {
        if (abortTester.IsAborted())
            return true;
        for (int y = 0; y < h; ++y) {
            double acc = 0.0;
            for (int i = 0; i < 5; ++i) {
                const float* row = &padded[size_t(y + i) * size_t(pw) + size_t(x)];
                for (int j = 0; j < 5; ++j)
                    acc += weights[i][j] * double(row[j]);
            }
            *image.SamplePtr(b.left + x, b.top + y) = float(acc);
        }
    }
    return false;
}

void recursiveGaussianBlur(SingleChannelImage<float>& image, AbortTester& abortTester, double sigma)
{
    if (!(sigma >= 0.01))
        return; // also a NaN deviation
    if (sigma < 0.5) {
        smallGaussianBlur(image, abortTester, sigma);
        return;
    }
    const int w = image.bounds.Width(), h = image.bounds.Height();
    if (w < 4 || h < 4)
        return;
    const float q = recursiveGaussianQ(sigma);
    const float q2 = q * q, q3 = q2 * q;
    const float b0 = 1.57825f + 2.44413f * q + 1.4281f * q2 + 0.422205f * q3;
    const float b1 = 2.44413f * q + 2.85619f * q2 + 1.26661f * q3;
    const float b2 = -(1.4281f * q2 + 1.26661f * q3);
    const float b3 = 0.422205f * q3;
    const float bigB = 1.0f - (b1 + b2 + b3) / b0;
    const float inv = 1.0f / b0;
    // The extension is sized in 64 bits and capped: beyond a few million samples the edge
    // repetition no longer changes the result, and the deviation may come from outside input.
    const double ext = std::floor(6.0 * sigma + 0.5);
    const int64_t cap = int64_t(1) << 22;
    if (!(ext <= double(cap)))
        throw std::bad_alloc();
    const int64_t n = std::max<int64_t>(10, int64_t(ext));
    const int64_t length = int64_t(std::max(w, h)) + 2 * n;
    std::vector<float> line(size_t(length), 0.0f), work(size_t(length), 0.0f), out(size_t(length), 0.0f);

    auto filter = [&](int64_t count) {
        const int64_t total = count + 2 * n;
        for (int64_t k = 0; k < n; ++k)
            work[size_t(k)] = line[size_t(k)];
        for (int64_t k = n; k < total; ++k)
            work[size_t(k)] = ((work[size_t(k - 3)] * b3 + (work[size_t(k - 2)] * b2 + work[size_t(k - 1)] * b1)) * inv)
                + line[size_t(k)] * bigB;
        for (int64_t k = total - 3; k < total; ++k)
            out[size_t(k)] = work[size_t(k)];
        for (int64_t k = total - 4; k >= n; --k)
            out[size_t(k)] = ((out[size_t(k + 3)] * b3 + (out[size_t(k + 2)] * b2 + out[size_t(k + 1)] * b1)) * inv)
                + work[size_t(k)] * bigB;
    };

    const IntRect b = image.bounds;
    for (int y = b.top; y < b.bottom; ++y) {
        abortTester.CheckAbort();
        const float* row = image.SamplePtr(b.left, y);
        std::fill(line.begin(), line.begin() + n, row[0]);
        std::copy(row, row + w, line.begin() + n);
        std::fill(line.begin() + n + w, line.begin() + 2 * n + w, row[w - 1]);
        filter(w);
        std::copy(out.begin() + n, out.begin() + n + w, image.SamplePtr(b.left, y));
    }
    for (int x = b.left; x < b.right; ++x) {
        abortTester.CheckAbort();
        const float first = *image.SamplePtr(x, b.top), last = *image.SamplePtr(x, b.bottom - 1);
        std::fill(line.begin(), line.begin() + n, first);
        for (int y = 0; y < h; ++y)
            line[size_t(n + y)] = *image.SamplePtr(x, b.top + y);
        std::fill(line.begin() + n + h, line.begin() + 2 * n + h, last);
        filter(h);
        for (int y = 0; y < h; ++y)
            *image.SamplePtr(x, b.top + y) = out[size_t(n + y)];
    }
}

// ---- selection edge smoothing ------------------------------------------------------------

void smoothSelectionEdge(const BokehPlanes& sources, const BokehPlanes& targets,
                         const SingleChannelImage<float>& selection, ProgressUpdateSink& progress,
                         AbortTester& abortTester, float v, float gamma)
{
    if (sources.empty() || targets.empty())
        return;
    IntRect r = sources[0]->bounds;
    r.Intersect(targets[0]->bounds);
    r.Intersect(selection.bounds);
    const size_t n = std::min(sources.size(), targets.size());
    const double unit = 1.0 / double(3 * n + 2);
    if (r.IsEmpty()) {
        progress.SetProgress(1.0);
        return;
    }
    SingleChannelImage<float> edge(r), encoded(r), blurred(r);
    for (int y = r.top; y < r.bottom; ++y)
        std::copy(selection.SamplePtr(r.left, y), selection.SamplePtr(r.right, y), edge.SamplePtr(r.left, y));
    recursiveGaussianBlur(edge, abortTester, 0.5 * double(v));
    double done = unit;
    progress.SetProgress(done);
    for (int y = r.top; y < r.bottom; ++y) {
        abortTester.CheckAbort();
        float* e = edge.SamplePtr(r.left, y);
        for (int x = 0; x < r.Width(); ++x) {
            const float u = e[x];
            const float s1 = u < 0.0f ? 0.0f : (u > 0.5f ? 1.0f : smooth01(2.0f * u));
            const float s2 = u < 0.5f ? 0.0f : (u > 1.0f ? 1.0f : smooth01(2.0f * (u - 0.5f)));
            e[x] = std::min(1.0f, std::max(0.0f, s1 - s2));
        }
    }
    done += unit;
    progress.SetProgress(done);
    auto step = [&] {
        done = std::min(1.0, done + unit);
        progress.SetProgress(done);
    };
    const float inverseGamma = 1.0f / gamma;
    for (size_t i = 0; i < n; ++i) {
        for (int y = r.top; y < r.bottom; ++y) {
            abortTester.CheckAbort();
            const float* s = sources[i]->SamplePtr(r.left, y);
            float* p = encoded.SamplePtr(r.left, y);
            for (int x = 0; x < r.Width(); ++x)
                p[x] = std::pow(std::max(s[x], 0.0f), inverseGamma);
        }
        step();
        for (int y = r.top; y < r.bottom; ++y)
            std::copy(encoded.SamplePtr(r.left, y), encoded.SamplePtr(r.right, y), blurred.SamplePtr(r.left, y));
        recursiveGaussianBlur(blurred, abortTester, double(v));
        step();
        for (int y = r.top; y < r.bottom; ++y) {
            abortTester.CheckAbort();
            const float* p = encoded.SamplePtr(r.left, y);
            const float* g = blurred.SamplePtr(r.left, y);
            const float* e = edge.SamplePtr(r.left, y);
            float* t = targets[i]->SamplePtr(r.left, y);
            for (int x = 0; x < r.Width(); ++x)
                t[x] = std::pow((g[x] - p[x]) * e[x] + p[x], gamma);
        }
        step();
    }
    progress.SetProgress(1.0);
}

// ---- fractal grain -----------------------------------------------------------------------

FBMField::FBMField(int seed, bool periodic, int periodWidth, int periodHeight, bool quintic, float featureX,
                   float featureY, float clampLevel, float scale)
    : NoiseField<float>(seed, periodic, periodWidth, periodHeight, quintic, featureX, featureY, clampLevel, scale)
{}

float FBMField::valueAt(float x, float y) const
{
    if (!std::isfinite(x) || !std::isfinite(y))
        return 0.0f;
    float px = frequencyX * x, py = frequencyY * y;
    int qx = cellCountX, qy = cellCountY;
    float v = 0.0f;
    for (int k = 0; k < std::min(octaves, 5); ++k) {
        v += weights[k] * noise(px + offsets[k][0], py + offsets[k][1], qx, qy);
        px *= 2.0f;
        py *= 2.0f;
        qx = int(unsigned(qx) << 1);
        qy = int(unsigned(qy) << 1);
    }
    return std::min(clampLevel, std::max(-clampLevel, v));
}

void FBMField::valuesAt(const float* xs, const float* ys, float* out) const
{
    for (int i = 0; i < 4; ++i)
        out[i] = valueAt(xs[i], ys[i]);
}

void FBMField::valuesAtPixels(const int* xs, const int* ys, float* out) const
{
    const float fx[4] = {float(xs[0]), float(xs[1]), float(xs[2]), float(xs[3])};
    const float fy[4] = {float(ys[0]), float(ys[1]), float(ys[2]), float(ys[3])};
    valuesAt(fx, fy, out);
}

// ---- tile output -------------------------------------------------------------------------

void writeBokehPlanes(const BokehPlanes& planes, bool alphaPlane, KSImageBuffer& floatOutput)
{
    if (planes.empty() || floatOutput.sampleBytes != 4)
        return;
    const IntRect r = floatOutput.bounds.Intersection(planes[0]->bounds);
    if (r.IsEmpty())
        return;
    const PixelOrganization& org = floatOutput.organization;
    const int colours = std::max(0, std::min<int>(org.colorChannels, int(planes.size()) - (alphaPlane ? 1 : 0)));
    const bool outAlpha = org.hasOpacity;
    const int firstColour = org.FirstColorIndex();
    const int alphaIndex = org.OpacityIndex();
    const SingleChannelImage<float>* alpha = alphaPlane ? planes.back().get() : nullptr;
    const float e = 1.0f / imageGamma(org);
    for (int y = r.top; y < r.bottom; ++y) {
        for (int x = r.left; x < r.right; ++x) {
            float* out = reinterpret_cast<float*>(floatOutput.PixelAddress(x, y));
            float scale = 1.0f;
            if (outAlpha && alpha) {
                const float a = *alpha->SamplePtr(x, y);
                scale = a > 1e-7f ? 1.0f / a : 0.0f;
                out[alphaIndex] = std::pow(std::max(a, 0.0f), e);
            } else if (outAlpha) {
                out[alphaIndex] = 1.0f;
            }
            for (int c = 0; c < colours; ++c)
                out[firstColour + c] = std::pow(std::max(*planes[size_t(c)]->SamplePtr(x, y) * scale, 0.0f), e);
        }
    }
}

void writeBokehTile(const BokehPlanes& planes, bool alphaPlane, KSImageBuffer& output)
{
    if (output.sampleBytes == 4) {
        writeBokehPlanes(planes, alphaPlane, output);
        return;
    }
    if (output.sampleBytes != 1 && output.sampleBytes != 2)
        return;
    // Integer outputs go through a float copy so that the conversion scales by the buffer's own
    // maximum sample value.
    KSImageBuffer floatCopy(output.organization, output.bounds, 4, output.isEmbeddedPreview);
    writeBokehPlanes(planes, alphaPlane, floatCopy);
    toFrameBuffer(floatCopy, output, true);
}
