#pragma once

#include <array>
#include <vector>

class AbortTester;
class KSImageBuffer;
class MediaParams;
class ProgressUpdateSink;

// A curve through control points added in ascending x, evaluated as a cubic Hermite spline.
// The tangents are only refreshed by an explicit pass; the hue/saturation/luminance kernel
// clears the stale flag instead, so its curves keep zero tangents (a smooth step between
// neighbouring points, flat at each).
template <typename V> class CubicInterpolator
{
public:
    struct Point
    {
        float x;
        V value;
        V tangent;
    };
    void addPoint(float x, const V& value);
    V valueAt(float x) const;

    std::vector<Point> points;
    bool tangentsStale = false;
};

using Float3 = std::array<float, 3>;
extern template class CubicInterpolator<float>;
extern template class CubicInterpolator<Float3>;

// Hue shift, saturation and luminance per eight hue families and saturation per tone zone, on
// the intersection of two float RGB(A) images with the same interleaved layout (they may be
// the same buffer). Colour mode only: in any other 'FiMO' mode the destination is not written.
void applyHueSatLum(const KSImageBuffer& source, KSImageBuffer& destination, const MediaParams& params,
                    ProgressUpdateSink& progress, AbortTester& abort);
