#include "kslib/KSImageUtils.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "kslib/KSPixelUtils.h"

namespace KSImageUtils {

template <typename T>
KSResult ShrinkImageInOneDimension(const Image<T>& source, Image<T>& destination, bool horizontal, AbortTester* tester,
                                   ProgressUpdateSink* sink, double from, double to)
{
    const IntRect& sb = source.bounds;
    const IntRect& db = destination.bounds;
    const double scaleX = db.Width() >= 2 ? double(sb.Width() - 1) / double(db.Width() - 1) : 0.5;
    const double scaleY = db.Height() >= 2 ? double(sb.Height() - 1) / double(db.Height() - 1) : 0.5;
    const double s = horizontal ? scaleX : scaleY;
    const double h = 0.5 * s;
    const double sigma = 0.25 * s;
    const int lines = horizontal ? std::max(db.Height(), 0) : std::max(db.Width(), 0);
    const int along = horizontal ? std::max(db.Width(), 0) : std::max(db.Height(), 0);
    if (lines == 0 || sb.IsEmpty())
        return kKSResultSuccess;
    const int n = std::min(source.organization.channelCount, destination.organization.channelCount);
    const ptrdiff_t sp = source.planeStride;
    const ptrdiff_t dp = destination.planeStride;
    std::vector<double> acc(size_t(std::max(n, 1)));

    for (int k = 0; k < lines; ++k) {
        if (sink)
            sink->SetProgress(from + (to - from) * double(k) / double(lines));
        if (tester && tester->IsAborted())
            return kKSResultAborted;
        for (int i = 0; i < along; ++i) {
            const int X = horizontal ? db.left + i : db.left + k;
            const int Y = horizontal ? db.top + k : db.top + i;
            const double sx = (X - db.left) * scaleX + sb.left;
            const double sy = (Y - db.top) * scaleY + sb.top;
            const double centre = horizontal ? sx : sy;
            const int lo = int(std::floor(centre - h));
            const int hi = int(std::ceil(centre + h));
            // Across the filtered axis the one source line at the centre.
            const int across = int(std::floor((horizontal ? sy : sx) + 0.5));
            std::fill(acc.begin(), acc.end(), 0.0);
            double sum = 0.0;
            for (int j = lo; j < hi; ++j) {
                const int x = horizontal ? j : across;
                const int y = horizontal ? across : j;
                if (x < sb.left || x >= sb.right || y < sb.top || y >= sb.bottom)
                    continue;
                const double dx = x - sx;
                const double dy = y - sy;
                const double w = std::exp(-0.5 * (dx * dx + dy * dy) / (sigma * sigma));
                const T* p = source.PixelPtr(x, y);
                for (int c = 0; c < n; ++c)
                    acc[size_t(c)] += w * double(p[c * sp]);
                sum += w;
            }
            T* d = destination.PixelPtr(X, Y);
            if (!(sum > 0.0)) {
                // No weight under the window (or it underflowed): the nearest source sample.
                const int nx = std::clamp(int(std::floor(sx + 0.5)), sb.left, sb.right - 1);
                const int ny = std::clamp(int(std::floor(sy + 0.5)), sb.top, sb.bottom - 1);
                const T* p = source.PixelPtr(nx, ny);
                for (int c = 0; c < n; ++c)
                    d[c * dp] = p[c * sp];
                continue;
            }
            for (int c = 0; c < n; ++c)
                d[c * dp] = KSPixelUtils::RoundClamp<T>(acc[size_t(c)] / sum);
        }
    }
    return kKSResultSuccess;
}

#define KS_INSTANTIATE_SHRINK(T)                                                                                       \
    template KSResult ShrinkImageInOneDimension<T>(const Image<T>&, Image<T>&, bool, AbortTester*,                     \
                                                   ProgressUpdateSink*, double, double);
KS_INSTANTIATE_SHRINK(unsigned char)
KS_INSTANTIATE_SHRINK(unsigned short)
KS_INSTANTIATE_SHRINK(float)

} // namespace KSImageUtils
