#include "kslib/KSImageUtilsCropRotate.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "kslib/KSImage.h"
#include "kslib/KSResampleKernels.h"

using namespace KSImageUtils::resample;

namespace {

const float kDegreesToRadians = 0.017453292f;

inline int FloorToInt(float v)
{
    const float f = std::floor(v);
    if (!(f > -1.0e9f))
        return -1000000000;
    if (f > 1.0e9f)
        return 1000000000;
    return int(f);
}

inline int RoundToInt(float v)
{
    return FloorToInt(v + 0.5f);
}

bool AtLeast2x2(const IntRect& r)
{
    return r.Width() >= 2 && r.Height() >= 2;
}

// The straightened crop's size from its edges.
IntRect FinalRect(const CroppedAndRotatedEdges& e)
{
    return IntRect(0, 0, RoundToInt(e.top.end - e.top.start), RoundToInt(e.left.end - e.left.start));
}

// Turns an offset from the crop's frame onto the source: columns step (c, -s), rows (s, c).
inline Vector2<float> Turn(float dx, float dy, float c, float s)
{
    return Vector2<float>(dx * c + dy * s, -dx * s + dy * c);
}

// Source-space centre of a rect of the straightened crop.
Vector2<float> CentreOnSource(const IntRect& area, const IntRect& finalRect, const Vector2<float>& cropCentre, float c,
                              float s)
{
    const float dx = float(area.left) + float(area.Width() - 1) * 0.5f - float(finalRect.Width() - 1) * 0.5f;
    const float dy = float(area.top) + float(area.Height() - 1) * 0.5f - float(finalRect.Height() - 1) * 0.5f;
    return cropCentre + Turn(dx, dy, c, s);
}

template <typename T> bool Interleaved(const Image<T>& image)
{
    return !image.organization.IsPlanar() && image.pixelStride == image.organization.channelCount;
}

// One row of the straightened crop, sampled bilinearly. Points outside the source are
// extrapolated from its two outermost pixels: the base is clamped, the fraction is not.
template <typename T>
void SampleRow(float* out, const Image<T>& source, int first, int end, Vector2<float> p0, Vector2<float> step,
               CroppedAndRotatedEdges& edges)
{
    const IntRect& b = source.bounds;
    const int channels = source.pixelStride;
    int enter = first, leave = end;
    const Vector2<float> endPoint(step.x * float(end - first) + p0.x, step.y * float(end - first) + p0.y);
    splitIntoSections(first, end, p0, endPoint, b, enter, leave, edges, step);
    for (int i = first; i < end; ++i) {
        const float k = float(i - first);
        const float px = step.x * k + p0.x;
        const float py = step.y * k + p0.y;
        int x0 = FloorToInt(px);
        int y0 = FloorToInt(py);
        if (i < enter || i >= leave) {
            x0 = std::min(std::max(x0, b.left), b.right - 2);
            y0 = std::min(std::max(y0, b.top), b.bottom - 2);
        }
        const float fx = px - float(x0);
        const float fy = py - float(y0);
        const T* s00 = source.PixelPtr(x0, y0);
        const T* s10 = s00 + channels;
        const T* s01 = s00 + source.rowStride;
        const T* s11 = s01 + channels;
        float* o = out + ptrdiff_t(i - first) * channels;
        for (int c = 0; c < channels; ++c)
            o[c] = float(s00[c]) * (1.0f - fx) * (1.0f - fy) + float(s10[c]) * fx * (1.0f - fy)
                + float(s01[c]) * (1.0f - fx) * fy + float(s11[c]) * fx * fy;
    }
}

} // namespace

void KSImageUtils::ScaleCropAndRotateImageInputAreaDesired(const IntRect& area, const IntRect& /*sourceRect*/,
                                                           const IntRect& outputRect, Interpolation kind,
                                                           IntRect& result, CropAndRotationParameters crop,
                                                           const IntRect& imageRect)
{
    const IntRect finalRect = crop.getFinalRect(imageRect);
    IntRect needed;
    ScaleImageInputAreaDesired(area, finalRect, outputRect, kind, needed);
    if (needed.IsEmpty() || outputRect.IsEmpty()) {
        result.MakeEmpty();
        return;
    }
    const float w = float(imageRect.Width());
    const float h = float(imageRect.Height());
    const float theta = crop.angle * kDegreesToRadians;
    const float c = std::cos(theta), s = std::sin(theta);
    const Vector2<float> cropCentre((crop.left + crop.right) * w / 2.0f, (crop.top + crop.bottom) * h / 2.0f);
    const Vector2<float> centre = CentreOnSource(needed, finalRect, cropCentre, c, s);
    const float hw = float(needed.Width()) / 2.0f, hh = float(needed.Height()) / 2.0f;
    auto corner = [&](float u, float v) {
        const Vector2<float> p = centre + Turn(u, v, c, s);
        return Vector2<int>(RoundToInt(p.x), RoundToInt(p.y));
    };
    const Vector2<int> tl = corner(-hw, -hh), tr = corner(hw, -hh), bl = corner(-hw, hh), br = corner(hw, hh);
    IntRect r(std::min(tl.x, bl.x), std::min(tl.y, tr.y), std::max(tr.x, br.x), std::max(bl.y, br.y));
    int margin = 1;
    if (kind == LanczosAdaptive) {
        const int tapsX
            = NumberOfTaps(_numberOfLobes, float(finalRect.Width()) / float(outputRect.Width()), finalRect.Width());
        const int tapsY
            = NumberOfTaps(_numberOfLobes, float(finalRect.Height()) / float(outputRect.Height()), finalRect.Height());
        margin = std::max(tapsX, tapsY) / 2 + 1;
    }
    r.Expand(margin);
    result = r.Intersection(imageRect);
}

template <typename T>
KSResult KSImageUtils::ScaleCropAndRotateImage(Image<T>& destination, const Image<T>& source,
                                               const IntRect& /*sourceArea*/, const IntRect& outputRect,
                                               Interpolation kind, CropAndRotationParameters crop,
                                               const IntRect& imageRect)
{
    const IntRect& db = destination.bounds;
    if (!Interleaved(destination) || !Interleaved(source) || destination.pixelStride != source.pixelStride)
        return kKSResultFailure;
    // The bilinear sampling needs a 2 x 2 neighbourhood and the kernels at least two taps.
    if (!AtLeast2x2(source.bounds) || !AtLeast2x2(outputRect))
        return kKSResultFailure;
    const float w = float(imageRect.Width());
    const float h = float(imageRect.Height());

    if (crop.angle == 0.0f) {
        const IntRect cropRect(RoundToInt(crop.left * w), RoundToInt(crop.top * h), RoundToInt(crop.right * w),
                               RoundToInt(crop.bottom * h));
        if (!AtLeast2x2(cropRect))
            return kKSResultFailure;
        if (!db.IsEmpty())
            ScaleImage(destination, source, cropRect, outputRect, kind);
        return kKSResultSuccess;
    }

    CroppedAndRotatedEdges edges = crop.getCroppedAndRotatedEdges(imageRect);
    const IntRect F = FinalRect(edges);
    if (!AtLeast2x2(F))
        return kKSResultFailure;
    if (db.IsEmpty())
        return kKSResultSuccess;

    const int channels = source.pixelStride;
    const float sx = float(F.Width()) / float(outputRect.Width());
    const float sy = float(F.Height()) / float(outputRect.Height());
    const Vector2<float> cO(float(outputRect.left) + float(outputRect.Width() - 1) * 0.5f,
                            float(outputRect.top) + float(outputRect.Height() - 1) * 0.5f);
    const Vector2<float> cF(float(F.Width() - 1) * 0.5f, float(F.Height() - 1) * 0.5f);
    const int tapsX = NumberOfTaps(_numberOfLobes, sx, source.bounds.Width());
    const int tapsY = NumberOfTaps(_numberOfLobes, sy, source.bounds.Height());
    const int readX = std::min(tapsX, F.Width());
    const int readY = std::min(tapsY, F.Height());

    const int width = db.Width();
    const int height = db.Height();
    const std::shared_ptr<float> table = GetLanczosLUT(_numberOfLobes);
    std::vector<float> columnWeights(static_cast<size_t>(width) * size_t(tapsX));
    std::vector<float> rowWeights(static_cast<size_t>(height) * size_t(tapsY));
    const float tx0 = float(db.left) * sx - sx * cO.x + cF.x;
    const float ty0 = (float(db.top) - cO.y) * sy + cF.y;
    LanczosWeightRows(columnWeights.data(), tapsX, width, tx0, sx, tapsX, F.left, F.right, table.get());
    LanczosWeightRows(rowWeights.data(), tapsY, height, ty0, sy, tapsY, F.top, F.bottom, table.get());

    // Window starts on F, exactly as the weight rows lay their taps out.
    std::vector<int> firstColumn(static_cast<size_t>(width)), firstRow(static_cast<size_t>(height));
    float t = tx0;
    for (int k = 0; k < width; ++k, t += sx)
        firstColumn[size_t(k)] = LanczosWindowStart(t, tapsX, F.left, F.right);
    t = ty0;
    for (int k = 0; k < height; ++k, t += sy)
        firstRow[size_t(k)] = LanczosWindowStart(t, tapsY, F.top, F.bottom);

    // The intermediate area: what the kind's input rule asks for, widened to every window
    // the kernels read so that no tap falls outside it whatever the kind.
    IntRect I;
    ScaleImageInputAreaDesired(db, F, outputRect, kind, I);
    const auto [minColumn, maxColumn] = std::minmax_element(firstColumn.begin(), firstColumn.end());
    const auto [minRow, maxRow] = std::minmax_element(firstRow.begin(), firstRow.end());
    const IntRect windows(*minColumn, *minRow, *maxColumn + readX, *maxRow + readY);
    I = I.IsEmpty() ? windows : I.Union(windows);
    I.Intersect(F);

    std::vector<int> offsets(static_cast<size_t>(width));
    for (int k = 0; k < width; ++k)
        offsets[size_t(k)] = (firstColumn[size_t(k)] - I.left) * channels;

    // Straightening map: F's pixel (x, y) samples cropCentre + Turn(x - W / 2, y - H / 2),
    // so that F's pixel (0, 0) lands on the crop's top-left corner as the unturned path
    // puts it, and a tiny angle does not shift the picture by half a pixel.
    const float theta = crop.angle * kDegreesToRadians;
    const float c = std::cos(theta), s = std::sin(theta);
    const Vector2<float> cropCentre((crop.left + crop.right) * w / 2.0f, (crop.top + crop.bottom) * h / 2.0f);
    const Vector2<float> p0
        = cropCentre + Turn(float(I.left) - float(F.Width()) / 2.0f, float(I.top) - float(F.Height()) / 2.0f, c, s);
    const Vector2<float> columnStep(c, -s), rowStep(s, c);

    const size_t rowSamples = size_t(width) * size_t(channels);
    FloatRows rowBuffer(size_t(I.Width()) * size_t(channels), 1);
    FloatRows resized(rowSamples, size_t(I.Height()));
    for (int j = I.top; j < I.bottom; ++j) {
        const float k = float(j - I.top);
        const Vector2<float> start(rowStep.x * k + p0.x, rowStep.y * k + p0.y);
        SampleRow(rowBuffer.Row(0), source, I.left, I.right, start, columnStep, edges);
        FilterRow(resized.Row(size_t(j - I.top)), rowBuffer.Row(0), width, channels, offsets.data(),
                  columnWeights.data(), tapsX, readX);
    }

    FloatRows accumulator(rowSamples, 1);
    std::vector<const float*> window(static_cast<size_t>(std::max(readY, 1)));
    for (int y = 0; y < height; ++y) {
        for (int n = 0; n < readY; ++n)
            window[size_t(n)] = resized.Row(size_t(firstRow[size_t(y)] + n - I.top));
        AccumulateRows(accumulator.Row(0), window.data(), &rowWeights[size_t(y) * size_t(tapsY)], readY, rowSamples);
        StoreRow<T>(destination.Data() + ptrdiff_t(y) * destination.rowStride, accumulator.Row(0), rowSamples,
                    float(destination.maxValue));
    }
    return kKSResultSuccess;
}

KSResult KSImageUtils::ScaleCropAndRotateImage(KSImageBuffer& destination, const KSImageBuffer& source,
                                               const IntRect& sourceArea, const IntRect& outputRect, Interpolation kind,
                                               CropAndRotationParameters crop, const IntRect& imageRect)
{
    if (destination.sampleBytes != source.sampleBytes || destination.organization.IsPlanar()
        || source.organization.IsPlanar())
        return kKSResultFailure;
    switch (destination.sampleBytes) {
    case 1: {
        Image<unsigned char> d(destination);
        return ScaleCropAndRotateImage(d, Image<unsigned char>(source), sourceArea, outputRect, kind, crop, imageRect);
    }
    case 2: {
        Image<unsigned short> d(destination);
        return ScaleCropAndRotateImage(d, Image<unsigned short>(source), sourceArea, outputRect, kind, crop, imageRect);
    }
    case 4: {
        Image<float> d(destination);
        return ScaleCropAndRotateImage(d, Image<float>(source), sourceArea, outputRect, kind, crop, imageRect);
    }
    default: return kKSResultFailure;
    }
}

#define KS_INSTANTIATE_CROP_ROTATE(T)                                                                                  \
    template KSResult KSImageUtils::ScaleCropAndRotateImage<T>(Image<T>&, const Image<T>&, const IntRect&,             \
                                                               const IntRect&, Interpolation,                          \
                                                               CropAndRotationParameters, const IntRect&);

KS_INSTANTIATE_CROP_ROTATE(unsigned char)
KS_INSTANTIATE_CROP_ROTATE(unsigned short)
KS_INSTANTIATE_CROP_ROTATE(float)
