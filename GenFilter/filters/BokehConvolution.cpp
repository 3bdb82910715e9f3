#include "GenFilter/filters/BokehConvolution.h"

#include <algorithm>
#include <cmath>

#include "GenFilter/filters/RealFourierPlan.h"
#include "kslib/KSTypeDefinitions.h"

namespace {

inline float ramp01(float v, float lo, float hi)
{
    if (v < lo)
        return 0.0f;
    if (v >= hi)
        return 1.0f;
    return (v - lo) / (hi - lo);
}

inline float smooth(float u)
{
    return u * u * (3.0f - 2.0f * u);
}

// Copies src into dst over their common bounds.
void copyOver(const SingleChannelImage<float>& src, SingleChannelImage<float>& dst)
{
    const IntRect r = src.bounds.Intersection(dst.bounds);
    for (int y = r.top; y < r.bottom; ++y)
        std::copy(src.SamplePtr(r.left, y), src.SamplePtr(r.right, y), dst.SamplePtr(r.left, y));
}

} // namespace

std::pair<int, int> bokehKernelMaxExtent(const BokehKernel& kernel, float angle)
{
    return kernelHalfExtent(kernel.radius, kernel.zoomScale, kernel.softness, 1.0f, angle);
}

IntRect fourierWorkRect(const IntRect& rect, const std::pair<int, int>& extent)
{
    IntRect q(rect.left - extent.first, rect.top - extent.second, rect.right + extent.first,
              rect.bottom + extent.second);
    while ((q.right - q.left) % 16 != 0)
        ++q.right;
    while ((q.bottom - q.top) % 16 != 0)
        ++q.bottom;
    return q;
}

void convolveBokehLayers(const BokehPlanes& inputs, const BokehPlanes& outputs, BokehKernel& kernel,
                         const SingleChannelImage<float>& depthMap, float centreX, float centreY, float twist,
                         ProgressUpdateSink& progress, AbortTester& abortTester)
{
    for (const auto& out : outputs)
        out->Fill(0.0f, out->bounds);
    abortTester.CheckAbort();
    if (outputs.empty() || inputs.empty() || outputs.size() < inputs.size())
        return;
    const int steps = kernel.zoomStepCount();
    const IntRect area = outputs[0]->bounds;
    SingleChannelImage<float> weights(area);
    SingleChannelImage<float> angles(area);
    for (int y = area.top; y < area.bottom; ++y) {
        float* row = angles.SamplePtr(area.left, y);
        for (int x = area.left; x < area.right; ++x) {
            const float a = std::atan2(centreY - float(y), float(x) - centreX);
            row[x - area.left] = a < 0.0f ? a + 3.14159265358979f : a;
        }
    }
    const float pi = 3.1415927f;
    const std::vector<BlurLevel> levels = kernel.levels;
    const int levelCount = int(levels.size());
    for (int l = 0; l < levelCount; ++l) {
        const float s = levels[size_t(l)].mapValue;
        const float stretch = 1.0f - 0.5f * s;
        const int rawSectors = int(std::floor(stretch * float(steps) + 0.5f));
        const int sectors = std::max(1, rawSectors);
        abortTester.CheckAbort();
        const float p0 = float(l) / float(levelCount);
        const float p1 = float(l + 1) / float(levelCount);
        const float lo1 = l > 0 ? levels[size_t(l) - 1].mapValue : -1.0f;
        const float hi1 = l > 0 ? s : 0.0f;
        const float lo2 = l + 1 < levelCount ? s : 100.0f;
        const float hi2 = l + 1 < levelCount ? levels[size_t(l) + 1].mapValue : 101.0f;
        const float width = float(3.141592654 / double(sectors));
        const float half = 0.5f * width;
        for (int t = 0; t < sectors; ++t) {
            const float centreAngle = float(t) * width + half;
            float a0 = 0.0f, b = 0.0f, c = pi, d = pi;
            if (rawSectors >= 2) {
                a0 = centreAngle - width;
                b = centreAngle;
                c = centreAngle;
                d = centreAngle + width;
            }
            IntRect region = weights.bounds;
            region.Intersect(depthMap.bounds);
            region.Intersect(angles.bounds);
            IntRect box;
            weights.Fill(0.0f, weights.bounds);
            for (int y = region.top; y < region.bottom; ++y) {
                const float* arow = angles.SamplePtr(region.left, y);
                const float* mrow = depthMap.SamplePtr(region.left, y);
                float* wrow = weights.SamplePtr(region.left, y);
                for (int i = 0; i < region.Width(); ++i) {
                    float phi = arow[i] - a0;
                    if (phi < 0.0f)
                        phi += pi;
                    else if (phi >= pi)
                        phi -= pi;
                    const float v = mrow[i];
                    const float wm = ramp01(v, lo1, hi1) - ramp01(v, lo2, hi2);
                    float g1;
                    if (phi < -1e-7f)
                        g1 = 0.0f;
                    else if (phi >= b - a0)
                        g1 = 1.0f;
                    else
                        g1 = (phi + 1e-7f) / ((b - a0) + 1e-7f);
                    float g2;
                    if (phi < c - a0)
                        g2 = 0.0f;
                    else if (phi >= d - a0 + 1e-7f)
                        g2 = 1.0f;
                    else
                        g2 = (phi - (c - a0)) / ((d - a0 + 1e-7f) - (c - a0));
                    const float w = wm * (g1 - g2);
                    wrow[i] = w;
                    if (w >= 0.001f)
                        box = box.Union(IntRect(region.left + i, y, region.left + i + 1, y + 1));
                }
            }
            abortTester.CheckAbort();
            if (box.IsEmpty())
                continue;
            const float theta = centreAngle + twist;
            IntRect work = fourierWorkRect(box, bokehKernelMaxExtent(kernel, theta));
            // A length of small prime factors transforms several times faster than one such as
            // 16 x 67; the extra zero padding leaves the values over the box unchanged.
            work.right = work.left + nextFastFourierLength(work.Width());
            work.bottom = work.top + nextFastFourierLength(work.Height());
            RealFourierPlan plan;
            plan.SetUp(work, box);
            SingleChannelImage<float> kernelImage(work);
            abortTester.CheckAbort();
            const bool ok = kernel.rasterize(kernelImage, s, stretch, theta);
            abortTester.CheckAbort();
            if (ok)
                plan.Forward(kernelImage);
            SingleChannelImage<float> x(work);
            for (size_t i = 0; i < inputs.size(); ++i) {
                abortTester.CheckAbort();
                x.Fill(0.0f, x.bounds);
                copyOver(*inputs[i], x);
                if (ok) {
                    plan.Forward(x);
                    RealFourierPlan::MultiplySpectra(x, kernelImage, x);
                    plan.Backward(x);
                }
                SingleChannelImage<float>& out = *outputs[i];
                const IntRect r = box.Intersection(out.bounds);
                for (int y = r.top; y < r.bottom; ++y) {
                    float* orow = out.SamplePtr(r.left, y);
                    const float* wrow = weights.SamplePtr(r.left, y);
                    const float* xrow = x.SamplePtr(r.left, y);
                    for (int k = 0; k < r.Width(); ++k) {
                        const float v = orow[k] + wrow[k] * xrow[k];
                        orow[k] = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
                    }
                }
            }
            abortTester.CheckAbort();
            progress.SetProgress(p0 + (p1 - p0) * (float(t + 1) / float(sectors)));
        }
    }
}

void focusBandWeight(const SingleChannelImage<float>& map, SingleChannelImage<float>& target, float lo, float hi,
                     float soft)
{
    target.Fill(0.0f, target.bounds);
    const float s = std::max(soft, 1e-7f);
    const IntRect r = map.bounds.Intersection(target.bounds);
    for (int y = r.top; y < r.bottom; ++y) {
        const float* mrow = map.SamplePtr(r.left, y);
        float* trow = target.SamplePtr(r.left, y);
        for (int i = 0; i < r.Width(); ++i) {
            const float m = mrow[i];
            float rise;
            if (m < lo - s)
                rise = 0.0f;
            else if (m > lo)
                rise = 1.0f;
            else
                rise = smooth((m - (lo - s)) / s);
            float fall;
            if (m < hi)
                fall = 0.0f;
            else if (m > hi + s)
                fall = 1.0f;
            else
                fall = smooth((m - hi) / s);
            trow[i] = rise - fall;
        }
    }
}

void mirrorOutsideRect(SingleChannelImage<float>& image, const IntRect& rect)
{
    const IntRect in = image.bounds.Intersection(rect);
    if (in.IsEmpty())
        return;
    const IntRect& b = image.bounds;
    const int leftCount = std::min(in.Width(), in.left - b.left);
    const int rightCount = std::min(in.Width(), b.right - in.right);
    for (int y = in.top; y < in.bottom; ++y) {
        for (int k = 0; k < leftCount; ++k)
            *image.SamplePtr(in.left - 1 - k, y) = *image.SamplePtr(in.left + k, y);
        for (int k = 0; k < rightCount; ++k)
            *image.SamplePtr(in.right + k, y) = *image.SamplePtr(in.right - 1 - k, y);
    }
    const int topCount = std::min(in.Height(), in.top - b.top);
    const int bottomCount = std::min(in.Height(), b.bottom - in.bottom);
    for (int k = 0; k < topCount; ++k)
        std::copy(image.SamplePtr(b.left, in.top + k), image.SamplePtr(b.right, in.top + k),
                  image.SamplePtr(b.left, in.top - 1 - k));
    for (int k = 0; k < bottomCount; ++k)
        std::copy(image.SamplePtr(b.left, in.bottom - 1 - k), image.SamplePtr(b.right, in.bottom - 1 - k),
                  image.SamplePtr(b.left, in.bottom + k));
}

void blendBokehResult(const BokehPlanes& sources, const BokehPlanes& outputs, const SingleChannelImage<float>& weight)
{
    if (outputs.empty())
        return;
    const IntRect area = outputs[0]->bounds;
    for (size_t j = 0; j < outputs.size() && j < sources.size(); ++j) {
        const IntRect r
            = area.Intersection(outputs[j]->bounds).Intersection(sources[j]->bounds).Intersection(weight.bounds);
        for (int y = r.top; y < r.bottom; ++y) {
            float* o = outputs[j]->SamplePtr(r.left, y);
            const float* s = sources[j]->SamplePtr(r.left, y);
            const float* w = weight.SamplePtr(r.left, y);
            for (int i = 0; i < r.Width(); ++i)
                o[i] = (o[i] - s[i]) * w[i] + s[i];
        }
    }
}

void blendBlurLevel(const SingleChannelImage<float>& blurred, const SingleChannelImage<float>& map,
                    SingleChannelImage<float>& output, float a, float b)
{
    const IntRect r = output.bounds.Intersection(map.bounds).Intersection(blurred.bounds);
    const float inv = 1.0f / (b - a);
    for (int y = r.top; y < r.bottom; ++y) {
        const float* bl = blurred.SamplePtr(r.left, y);
        const float* m = map.SamplePtr(r.left, y);
        float* o = output.SamplePtr(r.left, y);
        for (int i = 0; i < r.Width(); ++i) {
            const float g = inv * (m[i] - a);
            if (g >= 1.0f)
                o[i] = bl[i];
            else if (g >= 0.0f)
                o[i] = g * (bl[i] - o[i]) + o[i];
        }
    }
}

void convolveBokehUniform(const BokehPlanes& inputs, const BokehPlanes& outputs, BokehKernel& kernel,
                          const SingleChannelImage<float>& depthMap, ProgressUpdateSink& progress,
                          AbortTester& abortTester)
{
    if (inputs.empty() || outputs.size() < inputs.size())
        return;
    RealFourierPlan plan;
    plan.SetUp(inputs[0]->bounds, outputs[0]->bounds);
    abortTester.CheckAbort();
    const std::vector<BlurLevel> levels = kernel.levels;
    const float step = 1.0f / float(levels.size() + inputs.size());
    float p = 0.0f;
    plan.SelectTile(0);
    const IntRect work = plan.TransformRect();
    SingleChannelImage<float> blurred(work);
    SingleChannelImage<float> kernelImage(work);
    kernelImage.Fill(0.0f, work);
    abortTester.CheckAbort();
    for (const auto& in : inputs) {
        plan.Forward(*in);
        abortTester.CheckAbort();
        p = std::min(1.0f, p + step);
        progress.SetProgress(p);
    }
    for (size_t l = 0; l < levels.size(); ++l) {
        p = std::min(1.0f, p + step);
        progress.SetProgress(p);
        const float v = levels[l].mapValue;
        if (v < 0.999f) {
            abortTester.CheckAbort();
            kernel.rasterize(kernelImage, v, 0.0f, 0.0f);
            abortTester.CheckAbort();
            plan.Forward(kernelImage);
        }
        for (size_t i = 0; i < inputs.size(); ++i) {
            abortTester.CheckAbort();
            if (v < 0.999f)
                RealFourierPlan::MultiplySpectra(*inputs[i], kernelImage, blurred);
            else
                copyOver(*inputs[i], blurred);
            abortTester.CheckAbort();
            plan.Backward(blurred);
            abortTester.CheckAbort();
            if (l == 0)
                copyOver(blurred, *outputs[i]);
            else
                blendBlurLevel(blurred, depthMap, *outputs[i], levels[l - 1].mapValue, v);
        }
    }
    plan.Reset();
}

void convolveBokehWeighted(const BokehPlanes& channels, const BokehPlanes& outputs, BokehKernel& kernel,
                           const SingleChannelImage<float>& depthMap, SingleChannelImage<float>& weight, float twist,
                           float centreX, float centreY, ProgressUpdateSink& progress, AbortTester& abortTester)
{
    if (channels.empty())
        return;
    // Zero-filled: the uniform engine leaves its outputs unwritten when there are no levels.
    auto convolvedWeight = std::make_shared<SingleChannelImage<float>>(channels[0]->bounds);
    convolvedWeight->Fill(0.0f, convolvedWeight->bounds);
    const float soft = 1.0f - 0.9f;
    focusBandWeight(depthMap, weight, 0.0f, 0.9f, soft);
    mirrorOutsideRect(weight, depthMap.bounds);
    for (size_t i = 0; i < outputs.size() && i < channels.size(); ++i) {
        SingleChannelImage<float>& ch = *channels[i];
        const IntRect r = ch.bounds.Intersection(weight.bounds);
        // Samples outside the weight's bounds have no weight at all.
        for (int y = ch.bounds.top; y < ch.bounds.bottom; ++y) {
            float* row = ch.SamplePtr(ch.bounds.left, y);
            for (int x = ch.bounds.left; x < ch.bounds.right; ++x)
                row[x - ch.bounds.left]
                    *= (y >= r.top && y < r.bottom && x >= r.left && x < r.right) ? *weight.SamplePtr(x, y) : 0.0f;
        }
    }
    BokehPlanes extendedIn(channels.begin(),
                           channels.begin() + std::ptrdiff_t(std::min(outputs.size(), channels.size())));
    // W is convolved as one more channel: shared without ownership, the caller keeps it.
    extendedIn.push_back(std::shared_ptr<SingleChannelImage<float>>(std::shared_ptr<void>(), &weight));
    BokehPlanes extendedOut(outputs.begin(), outputs.begin() + std::ptrdiff_t(extendedIn.size() - 1));
    extendedOut.push_back(convolvedWeight);
    if (kernel.zoomScale <= 0.01f) {
        convolveBokehUniform(extendedIn, extendedOut, kernel, depthMap, progress, abortTester);
        // The uniform engine leaves spectra in its inputs.
        focusBandWeight(depthMap, weight, 0.0f, 0.9f, soft);
    } else {
        convolveBokehLayers(extendedIn, extendedOut, kernel, depthMap, centreX, centreY, twist, progress, abortTester);
    }
    const SingleChannelImage<float>& cw = *convolvedWeight;
    for (size_t i = 0; i + 1 < extendedOut.size(); ++i) {
        SingleChannelImage<float>& out = *extendedOut[i];
        for (int y = out.bounds.top; y < out.bounds.bottom; ++y) {
            float* row = out.SamplePtr(out.bounds.left, y);
            for (int x = out.bounds.left; x < out.bounds.right; ++x) {
                const float c = cw.Get(x, y);
                row[x - out.bounds.left] = c > 1e-7f ? row[x - out.bounds.left] / c : 0.0f;
            }
        }
    }
}
