#include "FrameworkLib/lenscorrection/LensResampleKernels.h"

#include <algorithm>
#include <cmath>

#include "kslib/KSImage.h"

namespace {

template <typename T> T fullValue(const KSImageBuffer& image);
template <> unsigned char fullValue<unsigned char>(const KSImageBuffer&)
{
    return 255;
}
template <> unsigned short fullValue<unsigned short>(const KSImageBuffer& image)
{
    return static_cast<unsigned short>(std::min(image.FullScale(), 65535));
}
template <> float fullValue<float>(const KSImageBuffer&)
{
    return 1.0f;
}

template <typename T> T store(float v);
// Half up: the shifted value is limited to the type's range (NaN to 0) and then truncated,
// which is its floor.
template <typename T> T roundHalfUp(float v, float ceiling)
{
    float t = v + 0.5f;
    t = t > 0 ? t : 0;
    t = t < ceiling ? t : ceiling;
    return static_cast<T>(t);
}
template <> unsigned char store<unsigned char>(float v)
{
    return roundHalfUp<unsigned char>(v, 255.0f);
}
template <> unsigned short store<unsigned short>(float v)
{
    return roundHalfUp<unsigned short>(v, 65535.0f);
}
template <> float store<float>(float v)
{
    return v;
}

int colourBase(const KSImageBuffer& image)
{
    const PixelOrganization& o = image.organization;
    return o.hasOpacity && !o.opacityLast ? 1 : 0;
}

// The source as the kernels read it: the inside test runs on the float position, before
// any conversion to int, so that NaN and huge positions never reach floor-to-int.
template <typename T> struct SourceReader
{
    const Image<T>& image;
    float left, top, lastX, lastY;
    ptrdiff_t pixelStride, rowStride;
    int colour, alpha;

    explicit SourceReader(const Image<T>& source)
        : image(source), left(float(source.bounds.left)), top(float(source.bounds.top)),
          lastX(float(source.bounds.right - 1)), lastY(float(source.bounds.bottom - 1)),
          pixelStride(source.pixelStride), rowStride(source.rowStride), colour(colourBase(source)),
          alpha(source.organization.OpacityIndex())
    {}

    bool inside(const LensMapPoint& p) const { return p.x >= left && p.x < lastX && p.y >= top && p.y < lastY; }

    // The 2 x 2 neighbourhood of a position that is inside.
    struct Cell
    {
        const T* p;
        float fx, fy;
    };
    Cell cell(const LensMapPoint& p) const
    {
        // Inside, so the conversions are defined; they round towards zero, hence the step.
        int ix = int(p.x), iy = int(p.y);
        ix -= float(ix) > p.x;
        iy -= float(iy) > p.y;
        return {image.PixelPtr(ix, iy), p.x - float(ix), p.y - float(iy)};
    }
    // offset is the sample's index within its pixel.
    float sample(const Cell& c, int offset) const
    {
        const T* s = c.p + offset;
        const float fx = c.fx, fy = c.fy;
        const float p00 = float(s[0]), p10 = float(s[pixelStride]);
        const float p01 = float(s[rowStride]), p11 = float(s[rowStride + pixelStride]);
        return (p11 * fx + p01 * (1 - fx)) * fy + (p10 * fx + p00 * (1 - fx)) * (1 - fy);
    }
    float sample(const LensMapPoint& p, int offset) const { return sample(cell(p), offset); }
};

template <typename T, bool WithAlpha>
void resampleRowImpl(const Image<T>& source, int y, const std::vector<LensMapPoint>& map, const Image<T>& destination)
{
    const int width = destination.bounds.Width();
    if (width <= 0 || y < destination.bounds.top || y >= destination.bounds.bottom)
        return;
    const size_t n = size_t(width);
    const bool perChannel = map.size() != n;
    if (perChannel && map.size() != 3 * n)
        return;

    const SourceReader<T> src(source);
    const T full = fullValue<T>(destination);
    const int dc = colourBase(destination);
    const int da = destination.organization.OpacityIndex();
    T* d = destination.PixelPtr(destination.bounds.left, y);
    const ptrdiff_t step = destination.pixelStride;
    const LensMapPoint* m = map.data();

    if (!perChannel) {
        for (size_t i = 0; i < n; ++i, d += step, ++m) {
            if (!src.inside(*m)) {
                for (int c = 0; c < 3; ++c)
                    d[dc + c] = full;
                if (WithAlpha)
                    d[da] = full;
                continue;
            }
            const auto cell = src.cell(*m);
            for (int c = 0; c < 3; ++c)
                d[dc + c] = store<T>(src.sample(cell, src.colour + c));
            if (WithAlpha)
                d[da] = store<T>(src.sample(cell, src.alpha));
        }
        return;
    }
    for (size_t i = 0; i < n; ++i, d += step, m += 3) {
        for (int c = 0; c < 3; ++c)
            d[dc + c] = src.inside(m[c]) ? store<T>(src.sample(m[c], src.colour + c)) : full;
        if (WithAlpha)
            d[da] = src.inside(m[1]) ? store<T>(src.sample(m[1], src.alpha)) : full;
    }
}

} // namespace

template <typename T>
void resampleRow(const Image<T>& source, int y, const std::vector<LensMapPoint>& map, const Image<T>& destination)
{
    resampleRowImpl<T, false>(source, y, map, destination);
}

template <typename T>
void resampleRowWithAlpha(const Image<T>& source, int y, const std::vector<LensMapPoint>& map,
                          const Image<T>& destination)
{
    resampleRowImpl<T, true>(source, y, map, destination);
}

template void resampleRow<unsigned char>(const Image<unsigned char>&, int, const std::vector<LensMapPoint>&,
                                         const Image<unsigned char>&);
template void resampleRow<unsigned short>(const Image<unsigned short>&, int, const std::vector<LensMapPoint>&,
                                          const Image<unsigned short>&);
template void resampleRow<float>(const Image<float>&, int, const std::vector<LensMapPoint>&, const Image<float>&);
template void resampleRowWithAlpha<unsigned char>(const Image<unsigned char>&, int, const std::vector<LensMapPoint>&,
                                                  const Image<unsigned char>&);
template void resampleRowWithAlpha<unsigned short>(const Image<unsigned short>&, int, const std::vector<LensMapPoint>&,
                                                   const Image<unsigned short>&);
template void resampleRowWithAlpha<float>(const Image<float>&, int, const std::vector<LensMapPoint>&,
                                          const Image<float>&);
