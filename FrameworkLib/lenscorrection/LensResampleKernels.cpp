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
template <> unsigned char store<unsigned char>(float v)
{
    return static_cast<unsigned char>(std::min(std::max(std::floor(v + 0.5f), 0.0f), 255.0f));
}
template <> unsigned short store<unsigned short>(float v)
{
    return static_cast<unsigned short>(std::min(std::max(std::floor(v + 0.5f), 0.0f), 65535.0f));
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

    // p must be inside; offset is the sample's index within its pixel.
    float sample(const LensMapPoint& p, int offset) const
    {
        const float fx0 = std::floor(p.x), fy0 = std::floor(p.y);
        const float fx = p.x - fx0, fy = p.y - fy0;
        const T* s = image.PixelPtr(int(fx0), int(fy0)) + offset;
        const float p00 = float(s[0]), p10 = float(s[pixelStride]);
        const float p01 = float(s[rowStride]), p11 = float(s[rowStride + pixelStride]);
        return (p11 * fx + p01 * (1 - fx)) * fy + (p10 * fx + p00 * (1 - fx)) * (1 - fy);
    }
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
            for (int c = 0; c < 3; ++c)
                d[dc + c] = store<T>(src.sample(*m, src.colour + c));
            if (WithAlpha)
                d[da] = store<T>(src.sample(*m, src.alpha));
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
