#include "GenFilter/filters/SpotFixViews.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "kslib/KSTypeDefinitions.h"

namespace {

using FloatPlane = SingleChannelImage<float>;

int floorHalf(int v)
{
    return v >= 0 ? v / 2 : -((-v + 1) / 2);
}

int ceilHalf(int v)
{
    return -floorHalf(-v);
}

const ConvolutionKernel& analysisKernel()
{
    static const ConvolutionKernel h{{0.1507146f, 0.6835785f, 1.0334191f, 0.6835785f, 0.1507146f}};
    return h;
}

const ConvolutionKernel& levelKernel()
{
    static const ConvolutionKernel g{{0.0311849f, 0.7752854f, 0.0311849f}};
    return g;
}

const ConvolutionKernel& synthesisKernel()
{
    static const ConvolutionKernel h2{{4.062452e-3f, 1.8425586e-2f, 2.78554e-2f, 1.8425586e-2f, 4.062452e-3f}};
    return h2;
}

std::unique_ptr<FloatPlane> zeroPlane(const IntRect& r)
{
    auto plane = std::make_unique<FloatPlane>(r);
    plane->Fill(0.0f, r);
    return plane;
}

// One pass over count lines of length samples; line i starts at first + i * lineStep and its
// samples lie sampleStep apart.
void convolveLines(float* first, int count, ptrdiff_t lineStep, int length, ptrdiff_t sampleStep,
                   const ConvolutionKernel& kernel, ProgressUpdateSink& progress)
{
    const int n = int(kernel.taps.size()), half = n / 2;
    std::vector<float> line(size_t(length) + size_t(2 * half), 0.0f);
    for (int i = 0; i < count; ++i) {
        progress.SetProgress(double(i) / double(count));
        float* p = first + ptrdiff_t(i) * lineStep;
        for (int s = 0; s < length; ++s)
            line[size_t(s + half)] = p[ptrdiff_t(s) * sampleStep];
        for (int s = 0; s < length; ++s) {
            float sum = 0.0f;
            for (int k = 0; k < n; ++k)
                sum += kernel.taps[size_t(k)] * line[size_t(s + k)];
            p[ptrdiff_t(s) * sampleStep] = sum;
        }
    }
}

void paint(const FloatPlane& values, const IntRect& rect, Image<float>& target)
{
    const int channels = target.organization.channelCount;
    for (int y = rect.top; y < rect.bottom; ++y) {
        const float* v = values.SamplePtr(rect.left, y);
        float* t = target.PixelPtr(rect.left, y);
        for (int x = rect.left; x < rect.right; ++x, ++v, t += target.pixelStride)
            for (int c = 0; c < channels; ++c)
                t[c] = *v;
    }
}

} // namespace

void MakeBoundaryImage(const BoundaryList& list, SingleChannelImage<float>& image)
{
    if (!image.bounds.IsEmpty())
        image.Fill(0.0f, image.bounds);
    for (const BoundaryData& b : list) {
        if (image.Contains(b.x, b.y))
            *image.SamplePtr(b.x, b.y) = 1.0f;
    }
}

void ConvolveSeparable(SingleChannelImage<float>& image, const ConvolutionKernel& rowKernel,
                       const ConvolutionKernel& columnKernel, AbortTester* abort, ProgressRange& range)
{
    const IntRect& b = image.bounds;
    if (b.IsEmpty())
        return;
    const double nr = double(rowKernel.taps.size()), nc = double(columnKernel.taps.size());
    const double split = nr + nc > 0.0 ? nr / (nr + nc) : 0.5;
    ProgressRange rows = ProgressRange::Slice(range, 0.0, split);
    ProgressRange columns = ProgressRange::Slice(range, split, 1.0);
    float* origin = image.SamplePtr(b.left, b.top);
    convolveLines(origin, b.Height(), image.rowStride, b.Width(), 1, rowKernel, rows);
    if (abort)
        abort->CheckAbort();
    convolveLines(origin, b.Width(), 1, b.Height(), image.rowStride, columnKernel, columns);
    if (abort)
        abort->CheckAbort();
}

void ShowBoundary(const SingleChannelImage<uint16_t>& mask, Image<float>& target)
{
    const IntRect rect = mask.bounds.Intersection(target.bounds);
    if (rect.IsEmpty())
        return;
    BoundaryList list;
    FindOutsideBoundary(mask, rect, list);
    FloatPlane boundary(rect);
    MakeBoundaryImage(list, boundary);
    paint(boundary, rect, target);
}

void ShowMembraneWeights(const Image<float>&, Vector2<float>, const SingleChannelImage<uint16_t>& mask,
                         Image<float>& target, AbortTester*)
{
    const IntRect rect = mask.bounds.Intersection(target.bounds);
    if (rect.IsEmpty())
        return;
    BoundaryList list;
    FindOutsideBoundary(mask, rect, list);
    FloatPlane boundary(rect);
    MakeBoundaryImage(list, boundary);

    // The view runs to its end: no cancellation, no progress.
    DummyAbortTester never;
    DummyProgressUpdateSink none;
    ProgressRange quiet(&none, 0.0, 1.0);

    const int levels = int(std::floor(std::ceil(std::log2(float(std::max(rect.Width(), rect.Height())))) + 0.5f));
    std::vector<FloatPlane*> pyramid{&boundary};
    std::vector<std::unique_ptr<FloatPlane>> owned;
    for (int k = 1; k < levels; ++k) {
        FloatPlane& finer = *pyramid.back();
        ConvolveSeparable(finer, analysisKernel(), analysisKernel(), &never, quiet);
        const IntRect& f = finer.bounds;
        // Zeroed: when a finer level's edges are both odd its last column (row) gets no sample.
        owned.push_back(zeroPlane(IntRect(floorHalf(f.left), floorHalf(f.top), ceilHalf(f.right), ceilHalf(f.bottom))));
        FloatPlane& coarser = *owned.back();
        for (int y = f.top; y < f.bottom; y += 2)
            for (int x = f.left; x < f.right; x += 2)
                *coarser.SamplePtr(floorHalf(x), floorHalf(y)) = *finer.SamplePtr(x, y);
        pyramid.push_back(&coarser);
    }
    ConvolveSeparable(*pyramid.back(), levelKernel(), levelKernel(), &never, quiet);
    for (int k = int(pyramid.size()) - 2; k >= 0; --k) {
        FloatPlane& level = *pyramid[size_t(k)];
        const FloatPlane& coarser = *pyramid[size_t(k) + 1];
        ConvolveSeparable(level, levelKernel(), levelKernel(), &never, quiet);
        const IntRect& b = level.bounds;
        auto up = zeroPlane(b);
        for (int y = b.top; y < b.bottom; y += 2)
            for (int x = b.left; x < b.right; x += 2)
                *up->SamplePtr(x, y) = *coarser.SamplePtr(floorHalf(x), floorHalf(y));
        ConvolveSeparable(*up, synthesisKernel(), synthesisKernel(), &never, quiet);
        for (int y = b.top; y < b.bottom; ++y)
            for (int x = b.left; x < b.right; ++x)
                *level.SamplePtr(x, y) += *up->SamplePtr(x, y);
    }
    paint(boundary, rect, target);
}
