#include "kslib/MultiScaleGaussianBlur.h"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <vector>

#include "kslib/KSImage.h"
#include "kslib/KSTypeDefinitions.h"

namespace {

int floorDiv(int a, int b)
{
    int q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// End (exclusive) of the reduced range that covers full-resolution coordinate last - 1.
int reducedEnd(int exclusiveEnd, int F)
{
    const int q = (exclusiveEnd - 1) / F;
    return q + 1 + ((q * F != exclusiveEnd - 1) ? 1 : 0);
}

void report(ProgressUpdateSink& sink, double v)
{
    sink.TargetSink() ? sink.TargetSink()->SetProgress(sink.MapProgress(v)) : void();
}

template <typename T> T storeSample(float v)
{
    if constexpr (std::is_same<T, float>::value) {
        return v;
    } else {
        const double full = std::is_same<T, unsigned char>::value ? 255.0 : 32768.0;
        double d = double(v) + 0.5;
        d = std::min(std::max(d, 0.0), full);
        return T(d);
    }
}

// Fills buffer[0 .. pad) and buffer[pad + n .. pad + n + pad) by the border mode.
void fillBorders(float* buffer, int before, int count, int after, int mode)
{
    const float first = mode == 1 && count > 0 ? buffer[before] : 0.0f;
    const float last = mode == 1 && count > 0 ? buffer[before + count - 1] : 0.0f;
    std::fill(buffer, buffer + before, first);
    std::fill(buffer + before + count, buffer + before + count + after, last);
}

// Vertical passes work on blocks of adjacent columns: a column walk reads one sample per
// row, and a block reads them a cache line at a time. Each output is still the same sum,
// term by term in the same order, as with one column.
constexpr int kColumnBlock = 16;

// Copies columns [x, x + lanes) of rows [copyTop, copyBottom) of image into block, whose
// row r holds image row bufTop + r, and fills the rows above and below by the border mode.
void loadColumnBlock(const SingleChannelImage<float>& image, int x, int lanes, int bufTop, int copyTop, int copyBottom,
                     int bufBottom, int mode, float* block)
{
    for (int y = copyTop; y < copyBottom; ++y)
        std::copy_n(image.SamplePtr(x, y), lanes, block + size_t(y - bufTop) * kColumnBlock);
    const bool any = mode == 1 && copyBottom > copyTop;
    for (int lane = 0; lane < lanes; ++lane) {
        const float first = any ? block[size_t(copyTop - bufTop) * kColumnBlock + size_t(lane)] : 0.0f;
        const float last = any ? block[size_t(copyBottom - 1 - bufTop) * kColumnBlock + size_t(lane)] : 0.0f;
        for (int y = bufTop; y < copyTop; ++y)
            block[size_t(y - bufTop) * kColumnBlock + size_t(lane)] = first;
        for (int y = std::max(copyBottom, copyTop); y < bufBottom; ++y)
            block[size_t(y - bufTop) * kColumnBlock + size_t(lane)] = last;
    }
}

// sum over i of weights[i] * rows[i][lane], for every lane of a column block.
inline void weightedRows(const float* weights, int count, const float* rows, float* sums)
{
    for (int lane = 0; lane < kColumnBlock; ++lane)
        sums[lane] = 0.0f;
    for (int i = 0; i < count; ++i) {
        const float w = weights[i];
        const float* row = rows + size_t(i) * kColumnBlock;
        for (int lane = 0; lane < kColumnBlock; ++lane)
            sums[lane] += w * row[lane];
    }
}

template <typename T>
std::shared_ptr<SingleChannelImage<float>> toFloat(const SingleChannelImage<T>& image, const IntRect& rows,
                                                   ProgressUpdateSink* sink)
{
    auto out = std::make_shared<SingleChannelImage<float>>(rows);
    for (int y = rows.top; y < rows.bottom; ++y) {
        if (sink)
            report(*sink, double(y - rows.top) / double(rows.Height()));
        const T* s = image.SamplePtr(rows.left, y);
        float* d = out->SamplePtr(rows.left, y);
        for (int x = 0; x < rows.Width(); ++x)
            d[x] = float(s[x]);
    }
    return out;
}

typedef SingleChannelImage<float> FloatImage;
typedef std::shared_ptr<FloatImage> FloatImagePtr;

// One run of the blur: the set-up it reads, the render's abort tester and the image's area,
// which weighs the progress of the passes.
struct BlurPass
{
    const MultiScaleGaussianBlur& blur;
    AbortTester& abort;
    float area;

    template <typename T> FloatImagePtr downsample(SingleChannelImage<T>& image, ProgressUpdateSink& sink);
    void blurReduced(FloatImage& reduced, ProgressUpdateSink& sink);
    template <typename T>
    void upsample(const FloatImage& reduced, SingleChannelImage<T>& image, ProgressUpdateSink& sink);
    FloatImagePtr decimateHorizontally(const FloatImage& input, const IntRect& clip, ProgressUpdateSink& sink);
    FloatImagePtr decimateVertically(const FloatImage& input, int top, int bottom, ProgressUpdateSink& sink);
    void interpolateVertically(const FloatImage& source, FloatImage& destination, const IntRect& rect,
                               ProgressUpdateSink& sink);
    template <typename T>
    void interpolateHorizontally(const FloatImage& source, SingleChannelImage<T>& destination, const IntRect& rect,
                                 ProgressUpdateSink& sink);
};

template <typename T> FloatImagePtr BlurPass::downsample(SingleChannelImage<T>& image, ProgressUpdateSink& sink)
{
    const int Fx = blur.expansionX.factor, Fy = blur.expansionY.factor;
    const int Rx = blur.expansionX.table->bounds.Width() / 2, Ry = blur.expansionY.table->bounds.Width() / 2;
    const IntRect clip
        = blur.workRect
              .Expanded((Rx + blur.reducedKernelX.tapCount / 2) * Fx, (Ry + blur.reducedKernelY.tapCount / 2) * Fy)
              .Intersection(image.bounds);
    abort.CheckAbort();
    FloatImagePtr result;
    if (Fx >= 2) {
        // The horizontal pass reads the image's real samples beyond the clip.
        const IntRect rows(image.bounds.left, clip.top, image.bounds.right, clip.bottom);
        FloatImagePtr asFloat;
        if constexpr (std::is_same<T, float>::value)
            asFloat = std::make_shared<FloatImage>(image, rows);
        else
            asFloat = toFloat(image, rows, nullptr);
        if (Fy >= 2) {
            const float dh = float(blur.fullKernelX.tapCount) * area / float(Fx);
            const float h = dh / (dh + float(blur.fullKernelY.tapCount) * area / float(Fx * Fy));
            ProgressRange first = ProgressRange::Slice(sink, 0.0, h), second = ProgressRange::Slice(sink, h, 1.0);
            FloatImagePtr horizontal = decimateHorizontally(*asFloat, clip, first);
            asFloat.reset();
            abort.CheckAbort();
            result = decimateVertically(*horizontal, clip.top, clip.bottom, second);
        } else {
            result = decimateHorizontally(*asFloat, clip, sink);
            abort.CheckAbort();
        }
    } else if (Fy >= 2) {
        FloatImagePtr asFloat;
        if constexpr (std::is_same<T, float>::value)
            asFloat = std::make_shared<FloatImage>(image, image.bounds);
        else
            asFloat = toFloat(image, image.bounds, nullptr);
        result = decimateVertically(*asFloat, clip.top, clip.bottom, sink);
    } else {
        if constexpr (std::is_same<T, float>::value)
            result = std::make_shared<FloatImage>(image, image.bounds); // blurred in place
        else
            result = toFloat(image, image.bounds, &sink);
    }
    report(sink, 1.0);
    abort.CheckAbort();
    return result;
}

FloatImagePtr BlurPass::decimateHorizontally(const FloatImage& input, const IntRect& clip, ProgressUpdateSink& sink)
{
    const int F = blur.fullKernelX.factor, L = blur.fullKernelX.tapCount, rd = L / 2;
    const int xl = floorDiv(clip.left, F), xr = reducedEnd(clip.right, F);
    auto out = std::make_shared<FloatImage>(IntRect(xl, clip.top, xr, clip.bottom));
    const int bufLeft = xl * F - rd, bufRight = xr * F + rd; // exclusive
    std::vector<float> buffer(size_t(bufRight - bufLeft));
    const int copyLeft = std::max(bufLeft, input.bounds.left), copyRight = std::min(bufRight, input.bounds.right);
    const float* taps = blur.fullKernelX.taps.get();
    for (int y = clip.top; y < clip.bottom; ++y) {
        report(sink, double(y - clip.top) / double(clip.Height()));
        std::copy_n(input.SamplePtr(copyLeft, y), copyRight - copyLeft, buffer.data() + (copyLeft - bufLeft));
        fillBorders(buffer.data(), copyLeft - bufLeft, copyRight - copyLeft, bufRight - copyRight, blur.mode);
        float* o = out->SamplePtr(xl, y);
        for (int X = xl; X < xr; ++X) {
            const float* w = buffer.data() + (F * X - rd - bufLeft);
            float sum = 0.0f;
            for (int i = 0; i < L; ++i)
                sum += taps[i] * w[i];
            o[X - xl] = sum;
        }
    }
    abort.CheckAbort();
    return out;
}

FloatImagePtr BlurPass::decimateVertically(const FloatImage& input, int top, int bottom, ProgressUpdateSink& sink)
{
    const int F = blur.fullKernelY.factor, L = blur.fullKernelY.tapCount, rd = L / 2;
    const int yt = floorDiv(top, F), yb = reducedEnd(bottom, F);
    const IntRect& ib = input.bounds;
    auto out = std::make_shared<FloatImage>(IntRect(ib.left, yt, ib.right, yb));
    const int bufTop = yt * F - rd, bufBottom = yb * F + rd;
    std::vector<float> block(size_t(bufBottom - bufTop) * kColumnBlock);
    const int copyTop = std::max(bufTop, ib.top), copyBottom = std::min(bufBottom, ib.bottom);
    const float* taps = blur.fullKernelY.taps.get();
    float sums[kColumnBlock];
    for (int x = ib.left; x < ib.right; x += kColumnBlock) {
        report(sink, double(x - ib.left) / double(ib.Width()));
        const int lanes = std::min(kColumnBlock, ib.right - x);
        loadColumnBlock(input, x, lanes, bufTop, copyTop, copyBottom, bufBottom, blur.mode, block.data());
        for (int Y = yt; Y < yb; ++Y) {
            weightedRows(taps, L, block.data() + size_t(F * Y - rd - bufTop) * kColumnBlock, sums);
            std::copy_n(sums, lanes, out->SamplePtr(x, Y));
        }
    }
    return out;
}

void BlurPass::blurReduced(FloatImage& img, ProgressUpdateSink& sink)
{
    const IntRect b = img.bounds;
    const double f
        = double(blur.reducedKernelX.tapCount) / double(blur.reducedKernelX.tapCount + blur.reducedKernelY.tapCount);
    ProgressRange hr = ProgressRange::Slice(sink, 0.0, f), vr = ProgressRange::Slice(sink, f, 1.0);
    {
        const int L = blur.reducedKernelX.tapCount, r = L / 2;
        std::vector<float> buffer(size_t(b.Width() + 2 * r));
        for (int y = b.top; y < b.bottom; ++y) {
            report(hr, double(y - b.top) / double(b.Height()));
            float* row = img.SamplePtr(b.left, y);
            std::copy_n(row, b.Width(), buffer.data() + r);
            fillBorders(buffer.data(), r, b.Width(), r, blur.mode);
            for (int x = 0; x < b.Width(); ++x) {
                float sum = 0.0f;
                for (int i = 0; i < L; ++i)
                    sum += blur.reducedKernelX.taps[size_t(i)] * buffer[size_t(x + i)];
                row[x] = sum;
            }
        }
    }
    abort.CheckAbort();
    {
        const int L = blur.reducedKernelY.tapCount, r = L / 2;
        std::vector<float> block(size_t(b.Height() + 2 * r) * kColumnBlock);
        float sums[kColumnBlock];
        for (int x = b.left; x < b.right; x += kColumnBlock) {
            report(vr, double(x - b.left) / double(b.Width()));
            const int lanes = std::min(kColumnBlock, b.right - x);
            loadColumnBlock(img, x, lanes, b.top - r, b.top, b.bottom, b.bottom + r, blur.mode, block.data());
            for (int y = 0; y < b.Height(); ++y) {
                weightedRows(blur.reducedKernelY.taps.get(), L, block.data() + size_t(y) * kColumnBlock, sums);
                std::copy_n(sums, lanes, img.SamplePtr(x, b.top + y));
            }
        }
    }
    abort.CheckAbort();
}

void BlurPass::interpolateVertically(const FloatImage& source, FloatImage& destination, const IntRect& rect,
                                     ProgressUpdateSink& sink)
{
    const int F = blur.expansionY.factor, W = blur.expansionY.table->bounds.Width(), R = W / 2;
    const IntRect& sb = source.bounds;
    std::vector<float> block(size_t(sb.Height() + 2 * R) * kColumnBlock);
    float sums[kColumnBlock];
    for (int x = sb.left; x < sb.right; x += kColumnBlock) {
        report(sink, double(x - sb.left) / double(sb.Width()));
        const int lanes = std::min(kColumnBlock, sb.right - x);
        loadColumnBlock(source, x, lanes, sb.top - R, sb.top, sb.bottom, sb.bottom + R, blur.mode, block.data());
        for (int y = rect.top; y < rect.bottom; ++y) {
            const int l = floorDiv(y, F), p = y - F * l;
            const float* ph = blur.expansionY.table->SamplePtr(0, p);
            weightedRows(ph, W, block.data() + size_t(l + 1 - R - sb.top + R) * kColumnBlock, sums);
            std::copy_n(sums, lanes, destination.SamplePtr(x, y));
        }
    }
}

template <typename T>
void BlurPass::interpolateHorizontally(const FloatImage& source, SingleChannelImage<T>& destination,
                                       const IntRect& rect, ProgressUpdateSink& sink)
{
    const int F = blur.expansionX.factor, W = blur.expansionX.table->bounds.Width(), R = W / 2;
    const IntRect& sb = source.bounds;
    std::vector<float> buffer(size_t(sb.Width() + 2 * R));
    for (int y = rect.top; y < rect.bottom; ++y) {
        report(sink, double(y - rect.top) / double(rect.Height()));
        std::copy_n(source.SamplePtr(sb.left, y), sb.Width(), buffer.data() + R);
        fillBorders(buffer.data(), R, sb.Width(), R, blur.mode);
        T* out = destination.SamplePtr(rect.left, y);
        for (int x = rect.left; x < rect.right; ++x) {
            const int l = floorDiv(x, F), p = x - F * l;
            const float* ph = blur.expansionX.table->SamplePtr(0, p);
            const float* s = buffer.data() + (l + 1 - R - sb.left + R);
            float v = 0.0f;
            for (int i = 0; i < W; ++i)
                v += ph[i] * s[i];
            out[x - rect.left] = storeSample<T>(v);
        }
    }
}

template <typename T>
void BlurPass::upsample(const FloatImage& reduced, SingleChannelImage<T>& image, ProgressUpdateSink& sink)
{
    abort.CheckAbort();
    const int Fx = blur.expansionX.factor, Fy = blur.expansionY.factor;
    if (Fx >= 2 && Fy >= 2) {
        ProgressRange a = ProgressRange::Slice(sink, 0.0, 0.5), b = ProgressRange::Slice(sink, 0.5, 1.0);
        const IntRect mid(reduced.bounds.left, blur.workRect.top, reduced.bounds.right, blur.workRect.bottom);
        FloatImage intermediate(mid);
        interpolateVertically(reduced, intermediate, mid, a);
        abort.CheckAbort();
        interpolateHorizontally<T>(intermediate, image, blur.workRect, b);
    } else if (Fx >= 2) {
        interpolateHorizontally<T>(reduced, image, blur.workRect, sink);
    } else if (Fy >= 2) {
        const IntRect rows(reduced.bounds.left, blur.workRect.top, reduced.bounds.right, blur.workRect.bottom);
        if constexpr (std::is_same<T, float>::value) {
            interpolateVertically(reduced, image, rows, sink);
        } else {
            FloatImage values(rows);
            interpolateVertically(reduced, values, rows, sink);
            for (int y = rows.top; y < rows.bottom; ++y)
                for (int x = rows.left; x < rows.right; ++x)
                    *image.SamplePtr(x, y) = storeSample<T>(*values.SamplePtr(x, y));
        }
    } else if constexpr (!std::is_same<T, float>::value) {
        const IntRect& b = image.bounds;
        for (int y = b.top; y < b.bottom; ++y) {
            report(sink, double(y - b.top) / double(b.Height()));
            for (int x = b.left; x < b.right; ++x)
                *image.SamplePtr(x, y) = T(std::floor(*reduced.SamplePtr(x, y) + 0.5f));
        }
    }
    report(sink, 1.0);
    abort.CheckAbort();
}

} // namespace

template <typename T>
void MultiScaleGaussianBlur::apply(SingleChannelImage<T>& image, AbortTester& abort, ProgressUpdateSink& sink,
                                   double from, double to)
{
    const IntRect& b = image.bounds;
    const float A = float(b.Width()) * float(b.Height());
    BlurPass pass{*this, abort, A};
    const float Fx = float(expansionX.factor), Fy = float(expansionY.factor);
    const float Wx = float(std::max(1, expansionX.table->bounds.Width()));
    const float Wy = float(std::max(1, expansionY.table->bounds.Width()));
    const float down = float(fullKernelX.tapCount) * A / Fx + float(fullKernelY.tapCount) * A / (Fx * Fy);
    const float reduced = float(reducedKernelX.tapCount + reducedKernelY.tapCount) * A / (Fx * Fy);
    const float up = Wx * A + Wy * A / Fx;
    const float total = down + reduced + up;
    const double s = to - from;
    const double b1 = total > 0 ? from + s * double(down / total) : from;
    const double b2 = total > 0 ? b1 + s * double(reduced / total) : from;
    ProgressRange r1 = ProgressRange::Slice(sink, from, b1);
    ProgressRange r2 = ProgressRange::Slice(sink, b1, b2);
    ProgressRange r3 = ProgressRange::Slice(sink, b2, to);
    FloatImagePtr small = pass.downsample(image, r1);
    pass.blurReduced(*small, r2);
    pass.upsample(*small, image, r3);
}

void MultiScaleGaussianBlur::reset()
{
    fullKernelX.reset();
    fullKernelY.reset();
    reducedKernelX.reset();
    reducedKernelY.reset();
    expansionX.reset();
    expansionY.reset();
    mode = 0;
    workRect = IntRect();
}

template void MultiScaleGaussianBlur::apply<unsigned char>(SingleChannelImage<unsigned char>&, AbortTester&,
                                                           ProgressUpdateSink&, double, double);
template void MultiScaleGaussianBlur::apply<unsigned short>(SingleChannelImage<unsigned short>&, AbortTester&,
                                                            ProgressUpdateSink&, double, double);
template void MultiScaleGaussianBlur::apply<float>(SingleChannelImage<float>&, AbortTester&, ProgressUpdateSink&,
                                                   double, double);
