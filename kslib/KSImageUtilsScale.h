#pragma once

// Whole-image scaling axis by axis: a shrinking axis is reduced by the Gaussian
// one-axis reduction, a growing one stretched bilinearly, an equal one copied.
// Progress goes to the sink over [start, end]; the tester is asked once per line.

#include "kslib/KSTypeDefinitions.h"

template <typename T> class Image;

namespace KSImageUtils {

// 0 done, 1 aborted, -108 out of memory in the two-pass case, -1 for an empty source
// with a non-empty destination (nothing to scale from) or planar images.
template <typename T>
KSResult ScaleImage(const Image<T>& source, Image<T>& destination, AbortTester* tester, ProgressUpdateSink* sink,
                    double start, double end);

// Bilinear, corner-aligned on both axes.
template <typename T>
KSResult StretchImage(const Image<T>& source, Image<T>& destination, AbortTester* tester, ProgressUpdateSink* sink,
                      double start, double end);

// Height only (equal widths) and width only (equal heights); -1 when the other axis differs.
template <typename T>
KSResult ScaleImageVertical(const Image<T>& source, Image<T>& destination, AbortTester* tester,
                            ProgressUpdateSink* sink, double start, double end);
template <typename T>
KSResult ScaleImageHorizontal(const Image<T>& source, Image<T>& destination, AbortTester* tester,
                              ProgressUpdateSink* sink, double start, double end);

} // namespace KSImageUtils
