#include "kslib/KSImageUtilsResample.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "kslib/KSImage.h"
#include "kslib/KSResampleKernels.h"

using namespace KSImageUtils::resample;

namespace {

inline int FloorToInt(float v)
{
    const float f = std::floor(v);
    if (!(f > -1.0e9f))
        return -1000000000;
    if (f > 1.0e9f)
        return 1000000000;
    return int(f);
}

inline int TruncToInt(float v)
{
    if (!(v > -1.0e9f))
        return -1000000000;
    if (v > 1.0e9f)
        return 1000000000;
    return int(v);
}

inline int CeilToInt(float v)
{
    return TruncToInt(std::ceil(v));
}

// Interleaved typed images only: the resamplers step pixels by the channel count.
template <typename T> bool Interleaved(const Image<T>& image)
{
    return !image.organization.IsPlanar() && image.pixelStride == image.organization.channelCount;
}

template <typename T> bool SameLayout(const Image<T>& a, const Image<T>& b)
{
    return Interleaved(a) && Interleaved(b) && a.pixelStride == b.pixelStride;
}

// Full-scale value of the fixed-kernel resamplers, which do not read maxValue.
template <typename T> constexpr double FixedMaximum();
template <> constexpr double FixedMaximum<unsigned char>()
{
    return 255.0;
}
template <> constexpr double FixedMaximum<unsigned short>()
{
    return 32768.0;
}
template <> constexpr double FixedMaximum<float>()
{
    return 1.0;
}

template <typename T> inline T StoreFixed(float sum)
{
    double v = double(sum) + 0.5;
    if (!(v >= 0.0))
        return 0;
    if (v > FixedMaximum<T>())
        v = FixedMaximum<T>();
    return static_cast<T>(v);
}

template <> inline float StoreFixed<float>(float sum)
{
    return sum < 0.0f ? 0.0f : (sum > 1.0f ? 1.0f : sum);
}

// One reflection about the edge sample, then a clamp for sources too small for one
// reflection to bring the tap inside.
inline int ReflectClamp(int d, int n)
{
    if (d < 0)
        d = -d;
    else if (d > n - 1)
        d = 2 * (n - 1) - d;
    return std::min(std::max(d, 0), n - 1);
}

// Centre-to-centre position of a destination coordinate, all in float.
struct AxisMap
{
    float scale;
    float destinationCentre;
    float sourceCentre;

    AxisMap(int sourceStart, int sourceLength, int destinationStart, int destinationLength)
        : scale(float(sourceLength) / float(destinationLength)),
          destinationCentre(float(destinationStart) + float(destinationLength - 1) * 0.5f),
          sourceCentre(float(sourceStart) + float(sourceLength - 1) * 0.5f)
    {}

    float operator()(int x) const { return (float(x) - destinationCentre) * scale + sourceCentre; }
};

bool ValidRects(const IntRect& sourceRect, const IntRect& destinationRect)
{
    return sourceRect.Width() > 0 && sourceRect.Height() > 0 && destinationRect.Width() > 0
        && destinationRect.Height() > 0;
}

// ---------------------------------------------------------------------------
// Four- and eight-tap filtering with a row ring.

template <int Taps> struct TapAxis
{
    std::vector<int> index; // source coordinate relative to the image start, per tap
    std::vector<float> weights; // normalised, per tap
    std::vector<int> window; // first tap row (absolute), per destination coordinate
};

template <int Taps>
TapAxis<Taps> MakeTapAxis(const AxisMap& map, int destinationStart, int count, int sourceStart, int sourceLength,
                          const float* table, int n)
{
    constexpr int before = Taps / 2 - 1; // taps before trunc(position)
    const float spanFactor = Taps == 4 ? 0.5f : 0.25f;
    TapAxis<Taps> axis;
    axis.index.resize(size_t(count) * Taps);
    axis.weights.resize(size_t(count) * Taps);
    axis.window.resize(size_t(count));
    for (int k = 0; k < count; ++k) {
        const float p = map(destinationStart + k);
        const int i = TruncToInt(p);
        const float f = p - float(i);
        float raw[Taps];
        float sum = 0.0f;
        for (int t = 0; t < Taps; ++t) {
            const float distance = std::fabs(f - float(t - before));
            int idx = TruncToInt(distance * spanFactor * float(n - 1));
            idx = std::min(std::max(idx, 0), n - 1);
            raw[t] = table[idx];
            sum += raw[t];
            axis.index[size_t(k) * Taps + t] = ReflectClamp(i - before + t - sourceStart, sourceLength);
        }
        const float inverse = 1.0f / sum;
        for (int t = 0; t < Taps; ++t)
            axis.weights[size_t(k) * Taps + t] = raw[t] * inverse;
        axis.window[size_t(k)] = i - before;
    }
    return axis;
}

template <int Taps, typename T>
void ScaleNTap(Image<T>& destination, const Image<T>& source, const IntRect& sourceRect, const IntRect& destinationRect,
               const float* table, int n)
{
    const IntRect& db = destination.bounds;
    const IntRect& sb = source.bounds;
    if (db.IsEmpty() || sb.IsEmpty() || !ValidRects(sourceRect, destinationRect) || n < 1 || !table)
        return;
    if (!SameLayout(destination, source))
        return;
    const int channels = source.pixelStride;
    const int width = db.Width();
    const size_t rowSamples = size_t(width) * size_t(channels);

    const TapAxis<Taps> columns
        = MakeTapAxis<Taps>(AxisMap(sourceRect.left, sourceRect.Width(), destinationRect.left, destinationRect.Width()),
                            db.left, width, sb.left, sb.Width(), table, n);
    const TapAxis<Taps> rows
        = MakeTapAxis<Taps>(AxisMap(sourceRect.top, sourceRect.Height(), destinationRect.top, destinationRect.Height()),
                            db.top, db.Height(), sb.top, sb.Height(), table, n);

    std::vector<std::vector<float>> ring(Taps, std::vector<float>(rowSamples));
    int rotation = 0;
    bool filled = false; // the ring starts empty: the first window loads every row
    int windowTop = 0;

    auto filterRow = [&](int sourceRow, float* out) {
        const T* line = source.Data() + ptrdiff_t(ReflectClamp(sourceRow - sb.top, sb.Height())) * source.rowStride;
        for (int k = 0; k < width; ++k) {
            const int* idx = &columns.index[size_t(k) * Taps];
            const float* w = &columns.weights[size_t(k) * Taps];
            for (int c = 0; c < channels; ++c) {
                float sum = 0.0f;
                for (int t = 0; t < Taps; ++t)
                    sum += float(line[ptrdiff_t(idx[t]) * channels + c]) * w[t];
                out[size_t(k) * channels + c] = sum;
            }
        }
    };

    for (int y = 0; y < db.Height(); ++y) {
        const int w = rows.window[size_t(y)];
        if (!filled || w < windowTop) {
            for (int t = 0; t < Taps; ++t)
                filterRow(w + t, ring[size_t((rotation + t) % Taps)].data());
            filled = true;
            windowTop = w;
        } else if (w > windowTop) {
            const int entering = std::min(w - windowTop, Taps);
            rotation = (rotation + entering) % Taps;
            for (int m = 0; m < entering; ++m) {
                const int position = Taps - entering + m;
                filterRow(w + position, ring[size_t((rotation + position) % Taps)].data());
            }
            windowTop = w;
        }
        const float* rw = &rows.weights[size_t(y) * Taps];
        T* out = destination.Data() + ptrdiff_t(y) * destination.rowStride;
        for (size_t i = 0; i < rowSamples; ++i) {
            float sum = 0.0f;
            for (int t = 0; t < Taps; ++t)
                sum += ring[size_t((rotation + t) % Taps)][i] * rw[t];
            out[i] = StoreFixed<T>(sum);
        }
    }
}

// Taps of the adaptive Lanczos resize on one axis: also when enlarging no more
// than the source has, and at least two (tiny sources repeat their edge samples).
int AdaptiveTaps(float scale, int extent)
{
    int taps = NumberOfTaps(KSImageUtils::_numberOfLobes, scale, 1 << 30);
    if (taps > extent)
        taps = extent - extent % 2;
    return std::max(taps, 2);
}

} // namespace

namespace KSImageUtils {
namespace resample {

// ---------------------------------------------------------------------------
// Kernel tables of the fixed-kernel kinds: 10,000 entries over 0..2 or 0..4.

std::vector<float> CubicTable()
{
    std::vector<float> table(kTableSize);
    for (int i = 0; i < kTableSize; ++i) {
        const float x = 2.0f * (float(i) / 9999.0f);
        float v = 0.0f;
        if (x <= 1.0f)
            v = 1.5f * x * x * x - 2.5f * x * x + 1.0f;
        else if (x <= 2.0f)
            v = -0.5f * x * x * x + 2.5f * x * x - 4.0f * x + 2.0f;
        table[size_t(i)] = v;
    }
    return table;
}

std::vector<float> TentTable(float s)
{
    std::vector<float> table(kTableSize);
    for (int i = 0; i < kTableSize; ++i) {
        const float x = 2.0f * (float(i) / 9999.0f);
        table[size_t(i)] = (1.0f - std::min(x, s) / s) * (1.0f / s);
    }
    return table;
}

std::vector<float> LanczosLobeTable(float s)
{
    const double pi = 3.141592654;
    std::vector<float> table(kTableSize);
    for (int i = 0; i < kTableSize; ++i) {
        const float x = 4.0f * (float(i) / 9999.0f);
        const float t = std::min(x, s) / s;
        double l = 1.0;
        if (t != 0.0f) {
            const double td = t;
            l = 2.0 * std::sin(pi * td) * std::sin(pi * td / 2.0) / (pi * pi * td * td);
        }
        table[size_t(i)] = float(l) * (1.0f / s);
    }
    return table;
}

float WideningFactor(const IntRect& sourceRect, const IntRect& destinationRect)
{
    const float rx = float(std::max(sourceRect.Width() - 1, 1)) / float(std::max(destinationRect.Width() - 1, 1));
    const float ry = float(std::max(sourceRect.Height() - 1, 1)) / float(std::max(destinationRect.Height() - 1, 1));
    float s = 0.9f * std::max(rx, ry);
    if (s > 2.0f)
        s = 2.0f;
    if (s < 1.0f)
        s = 1.0f;
    return s;
}

} // namespace resample
} // namespace KSImageUtils

// ---------------------------------------------------------------------------

int NumberOfTaps(int lobes, float scale, int limit)
{
    if (!(scale >= 1.0f))
        return 4;
    const float span = std::ceil(float(2 * lobes - 2) * scale);
    int n = span > 1.0e9f ? 1000000000 : int(span);
    n += n % 2;
    if (n > limit)
        n = limit <= 0 ? 0 : limit - limit % 2;
    return n;
}

std::shared_ptr<float> GetLanczosLUT(int lobes)
{
    std::shared_ptr<float> table(new float[8192], std::default_delete<float[]>());
    float* t = table.get();
    const double pi = 3.141592654;
    const double pi2 = pi * pi;
    t[0] = 1.0f;
    for (int i = 1; i <= 8190; ++i) {
        const double x = double(float(double(lobes * i) / 8191.0));
        t[i] = float(std::sin(pi * x) * lobes * std::sin(pi * x / lobes) / (pi2 * x * x));
    }
    t[8191] = 0.0f;
    return table;
}

void KSImageUtils::ScaleImageInputAreaDesired(const IntRect& area, const IntRect& sourceRect, const IntRect& outputRect,
                                              Interpolation kind, IntRect& result)
{
    if (area.IsEmpty() || sourceRect.IsEmpty() || outputRect.IsEmpty()) {
        result.MakeEmpty();
        return;
    }
    const float kx = float(sourceRect.Width()) / float(outputRect.Width());
    const float ky = float(sourceRect.Height()) / float(outputRect.Height());
    const float cOx = float(outputRect.left) + float(outputRect.Width() - 1) * 0.5f;
    const float cOy = float(outputRect.top) + float(outputRect.Height() - 1) * 0.5f;
    const float cSx = float(sourceRect.left) + float(sourceRect.Width() - 1) * 0.5f;
    const float cSy = float(sourceRect.top) + float(sourceRect.Height() - 1) * 0.5f;
    IntRect r(TruncToInt((float(area.left) - cOx) * kx + cSx), TruncToInt((float(area.top) - cOy) * ky + cSy),
              CeilToInt((float(area.right) - cOx) * kx + cSx), CeilToInt((float(area.bottom) - cOy) * ky + cSy));
    int margin = 1;
    switch (kind) {
    case NearestNeighbor:
    case NearestNeighborShift: margin = 2; break;
    case Bilinear:
    case Bicubic: margin = 5; break;
    case Lanczos:
    case LanczosUnscaled: margin = 9; break;
    case LanczosAdaptive:
        margin = std::max(NumberOfTaps(_numberOfLobes, kx, sourceRect.Width()),
                          NumberOfTaps(_numberOfLobes, ky, sourceRect.Height()))
                / 2
            + 1;
        break;
    default: break;
    }
    r.Expand(margin);
    result = r.Intersection(sourceRect);
}

template <typename T>
void KSImageUtils::ScaleImage4tap(Image<T>& destination, const Image<T>& source, const IntRect& sourceRect,
                                  const IntRect& destinationRect, const float* table, int n)
{
    ScaleNTap<4>(destination, source, sourceRect, destinationRect, table, n);
}

template <typename T>
void KSImageUtils::ScaleImage8tap(Image<T>& destination, const Image<T>& source, const IntRect& sourceRect,
                                  const IntRect& destinationRect, const float* table, int n)
{
    ScaleNTap<8>(destination, source, sourceRect, destinationRect, table, n);
}

// ---------------------------------------------------------------------------
// Nearest neighbour.

template <typename T>
void KSImageUtils::ScaleImageNearestNeighbor(Image<T>& destination, const Image<T>& source, const IntRect& sourceRect,
                                             const IntRect& destinationRect)
{
    const IntRect& db = destination.bounds;
    if (db.IsEmpty() || !ValidRects(sourceRect, destinationRect) || !SameLayout(destination, source))
        return;
    const IntRect clip = source.bounds.Intersection(sourceRect);
    if (clip.IsEmpty())
        return; // nothing to pick from: the destination stays as it was
    const AxisMap mx(sourceRect.left, sourceRect.Width(), destinationRect.left, destinationRect.Width());
    const AxisMap my(sourceRect.top, sourceRect.Height(), destinationRect.top, destinationRect.Height());
    std::vector<float> px(static_cast<size_t>(db.Width())), py(static_cast<size_t>(db.Height()));
    for (int x = db.left; x < db.right; ++x)
        px[size_t(x - db.left)] = mx(x);
    for (int y = db.top; y < db.bottom; ++y)
        py[size_t(y - db.top)] = my(y);
    const size_t pixelBytes = size_t(destination.pixelStride) * sizeof(T);
    for (int y = db.top; y < db.bottom; ++y) {
        T* out = destination.PixelPtr(db.left, y);
        for (int x = db.left; x < db.right; ++x, out += destination.pixelStride) {
            const Vector2<int> p = clip.NearestInside(
                Vector2<int>(FloorToInt(px[size_t(x - db.left)] + 0.5f), FloorToInt(py[size_t(y - db.top)] + 0.5f)));
            std::memcpy(out, source.PixelPtr(p.x, p.y), pixelBytes);
        }
    }
}

template <typename T>
void KSImageUtils::ScaleImageNearestNeighborShift(Image<T>& destination, const Image<T>& source,
                                                  const IntRect& sourceRect, const IntRect& destinationRect)
{
    const IntRect& db = destination.bounds;
    const IntRect& sb = source.bounds;
    if (db.IsEmpty() || sb.IsEmpty() || !SameLayout(destination, source))
        return;
    if (sb == db) {
        destination.CopyFrom(source, sb);
        return;
    }
    if (!ValidRects(sourceRect, destinationRect))
        return;
    const AxisMap mx(sourceRect.left, sourceRect.Width(), destinationRect.left, destinationRect.Width());
    const AxisMap my(sourceRect.top, sourceRect.Height(), destinationRect.top, destinationRect.Height());
    std::vector<ptrdiff_t> columnOffsets(static_cast<size_t>(db.Width())), rowOffsets(static_cast<size_t>(db.Height()));
    for (int x = db.left; x < db.right; ++x) {
        const int c = std::min(std::max(FloorToInt(mx(x) + 0.5f) - sb.left, 0), sb.Width() - 1);
        columnOffsets[size_t(x - db.left)] = ptrdiff_t(c) * source.pixelStride;
    }
    for (int y = db.top; y < db.bottom; ++y) {
        const int r = std::min(std::max(FloorToInt(my(y) + 0.5f) - sb.top, 0), sb.Height() - 1);
        rowOffsets[size_t(y - db.top)] = ptrdiff_t(r) * source.rowStride;
    }
    const int ps = destination.pixelStride;
    const size_t pixelBytes = size_t(ps) * sizeof(T);
    const int width = db.Width();
    for (int y = 0; y < db.Height(); ++y) {
        const T* in = source.Data() + rowOffsets[size_t(y)];
        T* out = destination.Data() + ptrdiff_t(y) * destination.rowStride;
        int x = 0;
        for (; x + 4 <= width; x += 4) {
            std::memcpy(out + ptrdiff_t(x) * ps, in + columnOffsets[size_t(x)], pixelBytes);
            std::memcpy(out + ptrdiff_t(x + 1) * ps, in + columnOffsets[size_t(x + 1)], pixelBytes);
            std::memcpy(out + ptrdiff_t(x + 2) * ps, in + columnOffsets[size_t(x + 2)], pixelBytes);
            std::memcpy(out + ptrdiff_t(x + 3) * ps, in + columnOffsets[size_t(x + 3)], pixelBytes);
        }
        for (; x < width; ++x)
            std::memcpy(out + ptrdiff_t(x) * ps, in + columnOffsets[size_t(x)], pixelBytes);
    }
}

// ---------------------------------------------------------------------------
// Adaptive Lanczos.

template <typename T>
void GenerateXAndYKernels(Image<float>& intermediate, Image<T>& destination, SingleChannelImage<float>& columnWeights,
                          const IntRect& rect, const Vector2<int>& taps, float* columnTable,
                          SingleChannelImage<float>& rowWeights, float* rowTable, Vector2<float> scale,
                          Vector2<float> destinationCentre, Vector2<float> sourceCentre)
{
    const IntRect& ib = intermediate.bounds;
    const IntRect& db = destination.bounds;
    if (!ib.IsEmpty() && columnWeights.bounds.Width() >= taps.x) {
        const float t0 = float(ib.left) * scale.x - scale.x * destinationCentre.x + sourceCentre.x;
        LanczosWeightRows(columnWeights.SamplePtr(0, 0), columnWeights.rowStride,
                          std::min(ib.Width(), columnWeights.bounds.Height()), t0, scale.x, taps.x, rect.left,
                          rect.right, columnTable);
    }
    if (!db.IsEmpty() && rowWeights.bounds.Width() >= taps.y) {
        const float t0 = (float(db.top) - destinationCentre.y) * scale.y + sourceCentre.y;
        LanczosWeightRows(rowWeights.SamplePtr(0, 0), rowWeights.rowStride,
                          std::min(db.Height(), rowWeights.bounds.Height()), t0, scale.y, taps.y, rect.top, rect.bottom,
                          rowTable);
    }
}

template <typename T>
void KSImageUtils::ScaleLanczosAdapt(Image<T>& destination, const Image<T>& source, const IntRect& sourceRect,
                                     const IntRect& destinationRect)
{
    const IntRect& db = destination.bounds;
    const IntRect& sb = source.bounds;
    if (db.IsEmpty() || sb.IsEmpty() || !ValidRects(sourceRect, destinationRect) || !SameLayout(destination, source))
        return;
    const int channels = source.organization.channelCount;
    const float sx = float(sourceRect.Width()) / float(destinationRect.Width());
    const float sy = float(sourceRect.Height()) / float(destinationRect.Height());
    const Vector2<float> dc(float(destinationRect.left) + float(destinationRect.Width() - 1) * 0.5f,
                            float(destinationRect.top) + float(destinationRect.Height() - 1) * 0.5f);
    const Vector2<float> sc(float(sourceRect.left) + float(sourceRect.Width() - 1) * 0.5f,
                            float(sourceRect.top) + float(sourceRect.Height() - 1) * 0.5f);
    const int tapsX = AdaptiveTaps(sx, sb.Width());
    const int tapsY = AdaptiveTaps(sy, sb.Height());
    const int readX = std::min(tapsX, sb.Width());
    const int readY = std::min(tapsY, sb.Height());
    const int width = db.Width();
    const int height = db.Height();
    const size_t rowSamples = size_t(width) * size_t(channels);

    const std::shared_ptr<float> table = GetLanczosLUT(_numberOfLobes);
    std::vector<float> columnWeights(size_t(width) * size_t(tapsX));
    std::vector<float> rowWeights(size_t(height) * size_t(tapsY));
    const float tx0 = float(db.left) * sx - sx * dc.x + sc.x;
    const float ty0 = (float(db.top) - dc.y) * sy + sc.y;
    LanczosWeightRows(columnWeights.data(), tapsX, width, tx0, sx, tapsX, sb.left, sb.right, table.get());
    LanczosWeightRows(rowWeights.data(), tapsY, height, ty0, sy, tapsY, sb.top, sb.bottom, table.get());

    // Window starts, advanced exactly as the weight rows were.
    std::vector<int> columnOffsets(static_cast<size_t>(width));
    float t = tx0;
    for (int k = 0; k < width; ++k, t += sx)
        columnOffsets[size_t(k)] = (LanczosWindowStart(t, tapsX, sb.left, sb.right) - sb.left) * channels;
    std::vector<int> rowStarts(static_cast<size_t>(height));
    t = ty0;
    for (int k = 0; k < height; ++k, t += sy)
        rowStarts[size_t(k)] = LanczosWindowStart(t, tapsY, sb.top, sb.bottom);

    // Only the source rows that the vertical windows read are filtered, each once:
    // the windows only move down, so a ring of readY filtered rows is enough.
    FloatRows sourceRow(size_t(sb.Width()) * size_t(channels), 1);
    FloatRows ring(rowSamples, size_t(readY));
    std::vector<int> ringRow(size_t(readY), sb.top - 1);
    std::vector<const float*> window(static_cast<size_t>(readY));
    FloatRows accumulator(rowSamples, 1);

    for (int y = 0; y < height; ++y) {
        const int r0 = rowStarts[size_t(y)];
        for (int n = 0; n < readY; ++n) {
            const int r = r0 + n;
            const size_t slot = size_t(r - sb.top) % size_t(readY);
            float* buffer = ring.Row(slot);
            if (ringRow[slot] != r) {
                RowToFloat<T>(sourceRow.Row(0), source.Data() + ptrdiff_t(r - sb.top) * source.rowStride,
                              sourceRow.Length());
                FilterRow(buffer, sourceRow.Row(0), width, channels, columnOffsets.data(), columnWeights.data(), tapsX,
                          readX);
                ringRow[slot] = r;
            }
            window[size_t(n)] = buffer;
        }
        AccumulateRows(accumulator.Row(0), window.data(), &rowWeights[size_t(y) * size_t(tapsY)], readY, rowSamples);
        StoreRow<T>(destination.Data() + ptrdiff_t(y) * destination.rowStride, accumulator.Row(0), rowSamples,
                    float(destination.maxValue));
    }
}

// ---------------------------------------------------------------------------
// Dispatch by kind.

template <typename T>
void KSImageUtils::ScaleImage(Image<T>& destination, const Image<T>& source, const IntRect& sourceRect,
                              const IntRect& destinationRect, Interpolation kind)
{
    if (!ValidRects(sourceRect, destinationRect) || destination.bounds.IsEmpty() || source.bounds.IsEmpty())
        return;
    if (!SameLayout(destination, source))
        return;
    if (sourceRect.Width() == destinationRect.Width() && sourceRect.Height() == destinationRect.Height()) {
        const Vector2<int> shift(sourceRect.left - destinationRect.left, sourceRect.top - destinationRect.top);
        destination.bounds.Offset(shift);
        destination.CopyFrom(source, source.bounds);
        destination.bounds.Offset(-shift);
        return;
    }
    if (sourceRect.Width() < 2 || sourceRect.Height() < 2) {
        const std::vector<float> table = CubicTable();
        ScaleImage4tap(destination, source, sourceRect, destinationRect, table.data(), kTableSize);
        return;
    }
    switch (kind) {
    case NearestNeighbor: ScaleImageNearestNeighbor(destination, source, sourceRect, destinationRect); break;
    case Bilinear:
        if (source.bounds.Width() < 4 || source.bounds.Height() < 4) {
            ScaleImageNearestNeighbor(destination, source, sourceRect, destinationRect);
        } else {
            const std::vector<float> table = TentTable(WideningFactor(sourceRect, destinationRect));
            ScaleImage4tap(destination, source, sourceRect, destinationRect, table.data(), kTableSize);
        }
        break;
    case Bicubic: {
        const std::vector<float> table = CubicTable();
        ScaleImage4tap(destination, source, sourceRect, destinationRect, table.data(), kTableSize);
        break;
    }
    case Lanczos: {
        const std::vector<float> table = LanczosLobeTable(WideningFactor(sourceRect, destinationRect));
        ScaleImage8tap(destination, source, sourceRect, destinationRect, table.data(), kTableSize);
        break;
    }
    case LanczosUnscaled: {
        const std::vector<float> table = LanczosLobeTable(1.0f);
        ScaleImage8tap(destination, source, sourceRect, destinationRect, table.data(), kTableSize);
        break;
    }
    case NearestNeighborShift: ScaleImageNearestNeighborShift(destination, source, sourceRect, destinationRect); break;
    case LanczosAdaptive: ScaleLanczosAdapt(destination, source, sourceRect, destinationRect); break;
    default: break;
    }
}

KSResult KSImageUtils::ScaleImage(KSImageBuffer& destination, const KSImageBuffer& source, const IntRect& sourceRect,
                                  const IntRect& destinationRect, Interpolation kind)
{
    if (destination.sampleBytes != source.sampleBytes || destination.organization.IsPlanar()
        || source.organization.IsPlanar())
        return kKSResultFailure;
    switch (destination.sampleBytes) {
    case 1: {
        Image<unsigned char> d(destination);
        ScaleImage(d, Image<unsigned char>(source), sourceRect, destinationRect, kind);
        return kKSResultSuccess;
    }
    case 2: {
        Image<unsigned short> d(destination);
        ScaleImage(d, Image<unsigned short>(source), sourceRect, destinationRect, kind);
        return kKSResultSuccess;
    }
    case 4: {
        Image<float> d(destination);
        ScaleImage(d, Image<float>(source), sourceRect, destinationRect, kind);
        return kKSResultSuccess;
    }
    default: return kKSResultFailure;
    }
}

void splitIntoSections(int first, int end, Vector2<float> firstPoint, Vector2<float> endPoint, IntRect rect,
                       int& sectionStart, int& sectionEnd, CroppedAndRotatedEdges& /*edges*/, Vector2<float> step)
{
    const float left = float(rect.left), top = float(rect.top);
    const float right = float(rect.right - 1), bottom = float(rect.bottom - 1);
    auto inside = [&](const Vector2<float>& p) { return left <= p.x && p.x < right && top <= p.y && p.y < bottom; };
    auto pointOf = [&](int i) {
        const float k = float(i - first);
        return Vector2<float>(step.x * k + firstPoint.x, step.y * k + firstPoint.y);
    };
    sectionStart = first;
    sectionEnd = end;
    if (inside(firstPoint) && inside(endPoint))
        return;
    if (!inside(firstPoint)) {
        int i = first + 1;
        while (i < end && !inside(pointOf(i)))
            ++i;
        if (i >= end) {
            sectionStart = sectionEnd = end;
            return;
        }
        sectionStart = i;
    }
    if (!inside(endPoint)) {
        for (int i = sectionStart + 1; i < end; ++i) {
            if (!inside(pointOf(i))) {
                sectionEnd = i - 1;
                return;
            }
        }
    }
}

#define KS_INSTANTIATE_RESAMPLE(T)                                                                                     \
    template void KSImageUtils::ScaleImage<T>(Image<T>&, const Image<T>&, const IntRect&, const IntRect&,              \
                                              Interpolation);                                                          \
    template void KSImageUtils::ScaleImage4tap<T>(Image<T>&, const Image<T>&, const IntRect&, const IntRect&,          \
                                                  const float*, int);                                                  \
    template void KSImageUtils::ScaleImage8tap<T>(Image<T>&, const Image<T>&, const IntRect&, const IntRect&,          \
                                                  const float*, int);                                                  \
    template void KSImageUtils::ScaleImageNearestNeighbor<T>(Image<T>&, const Image<T>&, const IntRect&,               \
                                                             const IntRect&);                                          \
    template void KSImageUtils::ScaleImageNearestNeighborShift<T>(Image<T>&, const Image<T>&, const IntRect&,          \
                                                                  const IntRect&);                                     \
    template void KSImageUtils::ScaleLanczosAdapt<T>(Image<T>&, const Image<T>&, const IntRect&, const IntRect&);      \
    template void GenerateXAndYKernels<T>(Image<float>&, Image<T>&, SingleChannelImage<float>&, const IntRect&,        \
                                          const Vector2<int>&, float*, SingleChannelImage<float>&, float*,             \
                                          Vector2<float>, Vector2<float>, Vector2<float>);

KS_INSTANTIATE_RESAMPLE(unsigned char)
KS_INSTANTIATE_RESAMPLE(unsigned short)
KS_INSTANTIATE_RESAMPLE(float)
