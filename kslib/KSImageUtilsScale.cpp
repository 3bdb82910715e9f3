#include "kslib/KSImageUtilsScale.h"

#include <cstring>
#include <new>

#include "kslib/KSImage.h"
#include "kslib/KSImageUtils.h"
#include "kslib/KSInterpolate.h"

namespace KSImageUtils {

namespace {

template <typename T> bool Usable(const Image<T>& source, const Image<T>& destination)
{
    return !source.organization.IsPlanar() && !destination.organization.IsPlanar()
        && source.pixelStride == destination.pixelStride;
}

// Pixel (x, y) of the destination takes the source pixel at the same offset from
// the top-left corner; progress per row.
template <typename T>
KSResult PlainCopy(const Image<T>& source, Image<T>& destination, ProgressUpdateSink* sink, double start, double end)
{
    const IntRect& db = destination.bounds;
    const size_t pixelBytes = size_t(destination.pixelStride) * sizeof(T);
    typename Image<T>::LeftToRightTopToBottomIterator it(destination);
    it.Start(db, sink, start, end);
    while (it.Iterating()) {
        const T* in = source.PixelPtr(it.x - db.left + source.bounds.left, it.y - db.top + source.bounds.top);
        std::memcpy(it.current.samples, in, pixelBytes);
        it++;
    }
    return kKSResultSuccess;
}

} // namespace

template <typename T>
KSResult StretchImage(const Image<T>& source, Image<T>& destination, AbortTester* tester, ProgressUpdateSink* sink,
                      double start, double end)
{
    const IntRect& db = destination.bounds;
    const IntRect& sb = source.bounds;
    if (db.IsEmpty())
        return kKSResultSuccess;
    if (sb.IsEmpty() || !Usable(source, destination))
        return kKSResultFailure;
    const int sw = sb.Width(), sh = sb.Height(), dw = db.Width(), dh = db.Height();
    const double xStep = dw > 1 ? double(sw - 1) / double(dw - 1) : 0.5;
    const double yStep = dh > 1 ? double(sh - 1) / double(dh - 1) : 0.5;
    typename Image<T>::LeftToRightTopToBottomIterator it(destination);
    it.Start(db, sink, start, end);
    while (it.Iterating()) {
        if (tester && it.x == db.left && tester->IsAborted())
            return kKSResultAborted;
        const Vector2<double> p(sb.left + (it.x - db.left) * xStep, sb.top + (it.y - db.top) * yStep);
        KSInterpolate::Interpolate<T, T, double>(source, p, it.current);
        it++;
    }
    return kKSResultSuccess;
}

template <typename T>
KSResult ScaleImageVertical(const Image<T>& source, Image<T>& destination, AbortTester* tester,
                            ProgressUpdateSink* sink, double start, double end)
{
    if (destination.bounds.IsEmpty())
        return kKSResultSuccess;
    if (source.bounds.IsEmpty() || !Usable(source, destination) || source.bounds.Width() != destination.bounds.Width())
        return kKSResultFailure;
    const int sh = source.bounds.Height(), dh = destination.bounds.Height();
    if (dh == sh)
        return PlainCopy(source, destination, sink, start, end);
    if (dh < sh)
        return ShrinkImageInOneDimension(source, destination, false, tester, sink, start, end);
    return StretchImage(source, destination, tester, sink, start, end);
}

template <typename T>
KSResult ScaleImageHorizontal(const Image<T>& source, Image<T>& destination, AbortTester* tester,
                              ProgressUpdateSink* sink, double start, double end)
{
    if (destination.bounds.IsEmpty())
        return kKSResultSuccess;
    if (source.bounds.IsEmpty() || !Usable(source, destination)
        || source.bounds.Height() != destination.bounds.Height())
        return kKSResultFailure;
    const int sw = source.bounds.Width(), dw = destination.bounds.Width();
    if (dw == sw)
        return PlainCopy(source, destination, sink, start, end);
    if (dw < sw)
        return ShrinkImageInOneDimension(source, destination, true, tester, sink, start, end);
    return StretchImage(source, destination, tester, sink, start, end);
}

template <typename T>
KSResult ScaleImage(const Image<T>& source, Image<T>& destination, AbortTester* tester, ProgressUpdateSink* sink,
                    double start, double end)
{
    const IntRect& sb = source.bounds;
    const IntRect& db = destination.bounds;
    if (db.IsEmpty())
        return kKSResultSuccess;
    // Nothing to scale from: a failure rather than a destination left as it was.
    if (sb.IsEmpty() || !Usable(source, destination))
        return kKSResultFailure;
    const int sw = sb.Width(), sh = sb.Height(), dw = db.Width(), dh = db.Height();
    if (dw == sw && dh == sh)
        return PlainCopy(source, destination, sink, start, end);
    if (dw >= sw && dh >= sh)
        return StretchImage(source, destination, tester, sink, start, end);
    if (dw == sw)
        return ScaleImageVertical(source, destination, tester, sink, start, end);
    if (dh == sh)
        return ScaleImageHorizontal(source, destination, tester, sink, start, end);

    // Both change and one shrinks: a growing axis goes first, and when both shrink the height.
    const bool horizontalFirst = dw > sw;
    const double mid = start + (end - start) * 0.5;
    try {
        const IntRect middle = horizontalFirst ? IntRect(db.left, sb.top, db.right, sb.bottom)
                                               : IntRect(sb.left, db.top, sb.right, db.bottom);
        Image<T> intermediate(source.organization, middle, false);
        KSResult result = horizontalFirst ? ScaleImageHorizontal(source, intermediate, tester, sink, start, mid)
                                          : ScaleImageVertical(source, intermediate, tester, sink, start, mid);
        if (result != kKSResultSuccess)
            return result;
        return horizontalFirst ? ScaleImageVertical(intermediate, destination, tester, sink, mid, end)
                               : ScaleImageHorizontal(intermediate, destination, tester, sink, mid, end);
    } catch (const std::bad_alloc&) {
        return kKSResultOutOfMemory;
    }
}

#define KS_INSTANTIATE_SCALE(T)                                                                                        \
    template KSResult ScaleImage<T>(const Image<T>&, Image<T>&, AbortTester*, ProgressUpdateSink*, double, double);    \
    template KSResult StretchImage<T>(const Image<T>&, Image<T>&, AbortTester*, ProgressUpdateSink*, double, double);  \
    template KSResult ScaleImageVertical<T>(const Image<T>&, Image<T>&, AbortTester*, ProgressUpdateSink*, double,     \
                                            double);                                                                   \
    template KSResult ScaleImageHorizontal<T>(const Image<T>&, Image<T>&, AbortTester*, ProgressUpdateSink*, double,   \
                                              double);

KS_INSTANTIATE_SCALE(unsigned char)
KS_INSTANTIATE_SCALE(unsigned short)
KS_INSTANTIATE_SCALE(float)

} // namespace KSImageUtils
