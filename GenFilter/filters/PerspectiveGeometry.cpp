#include "GenFilter/filters/PerspectiveGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include <opencv2/imgproc.hpp>

#include "FrameworkLib/mediaitems/EditParamReader.h"
#include "FrameworkLib/mediaitems/MediaParams.h"
#include "FrameworkLib/settings/ParameterKey.h"

namespace {

constexpr ParamRange Tfvp{paramKey("Tfvp"), 0.0, -100.0, 100.0};
constexpr ParamRange Tfhp{paramKey("Tfhp"), 0.0, -100.0, 100.0};
constexpr ParamRange Tfrt{paramKey("Tfrt"), 0.0, -20.0, 20.0};
constexpr ParamRange Tfas{paramKey("Tfas"), 0.0, -100.0, 100.0};
constexpr ParamRange Tfsc{paramKey("Tfsc"), 100.0, 50.0, 150.0};
constexpr ParamRange Tfxo{paramKey("Tfxo"), 0.0, -100.0, 100.0};
constexpr ParamRange Tfyo{paramKey("Tfyo"), 0.0, -100.0, 100.0};

// The single-precision forms of the keystone, cap, aspect and offset factors.
constexpr double kKeystone = double(0.35f);
constexpr double kCap = double(0.31f);
constexpr float kAspect = 0.23f;
constexpr double kOffset = double(0.49f);

// Truncation toward zero that saturates: outlines under extreme settings reach far outside int.
int truncToInt(double v)
{
    if (std::isnan(v))
        return 0;
    if (v <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    if (v >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return int(v);
}

cv::Point2f mapProjective(const cv::Matx33d& m, cv::Point2f p)
{
    std::vector<cv::Point2f> in{p}, out;
    cv::perspectiveTransform(in, out, cv::Mat(m));
    return out.front();
}

cv::Matx33d perspectiveTransform(const cv::Point2f (&from)[4], const cv::Point2f (&to)[4])
{
    return cv::Matx33d(cv::getPerspectiveTransform(from, to));
}

// A candidate of the crop search, centred on (e, f) with its left edge at k.
struct Candidate
{
    float k, j, i, t, b, o;
};

bool passesTop(const OutlineEdge& edge, const Candidate& c)
{
    const int t = truncToInt(c.t) - 2;
    if (edge.level)
        return t >= truncToInt(edge.point1.y);
    if (edge.upright)
        return false;
    return t >= truncToInt(edge.slope * c.k + edge.intercept) && t >= truncToInt(edge.slope * c.o + edge.intercept);
}

bool passesBottom(const OutlineEdge& edge, const Candidate& c)
{
    const int b = truncToInt(c.b);
    if (edge.level)
        return truncToInt(edge.point1.y) >= b;
    if (edge.upright)
        return true;
    return truncToInt(edge.slope * c.k + edge.intercept) >= b && truncToInt(edge.slope * c.o + edge.intercept) >= b;
}

bool passesLeft(const OutlineEdge& edge, const Candidate& c)
{
    const int k = truncToInt(c.k);
    if (edge.level)
        return true;
    if (edge.upright)
        return k >= truncToInt(edge.point1.x);
    return k >= truncToInt((c.t - edge.intercept) / edge.slope) && k >= truncToInt((c.b - edge.intercept) / edge.slope);
}

bool passesRight(const OutlineEdge& edge, const Candidate& c)
{
    const int o = truncToInt(c.o);
    if (edge.level)
        return true;
    if (edge.upright)
        return truncToInt(edge.point1.x) >= o;
    return truncToInt((c.t - edge.intercept) / edge.slope) >= o && truncToInt((c.b - edge.intercept) / edge.slope) >= o;
}

} // namespace

PerspectiveSettings readPerspectiveSettings(const MediaParams& params)
{
    PerspectiveSettings s;
    s.enabled = EditParams::readBool(params, paramKey("Tfel"), true);
    s.vertical = EditParams::readInt(params, Tfvp);
    s.horizontal = EditParams::readInt(params, Tfhp);
    s.rotate = EditParams::readDouble(params, Tfrt);
    s.aspect = EditParams::readInt(params, Tfas);
    s.scale = EditParams::readInt(params, Tfsc);
    s.offsetX = EditParams::readDouble(params, Tfxo);
    s.offsetY = EditParams::readDouble(params, Tfyo);
    s.constrain = EditParams::readBool(params, paramKey("Tfcc"), false);
    return s;
}

bool perspectiveSettingsActive(const PerspectiveSettings& s)
{
    if (!s.enabled)
        return false;
    return s.horizontal != 0 || s.vertical != 0 || truncToInt(s.rotate * 100.0) != 0 || s.aspect != 0
        || truncToInt(s.offsetX * 100.0) != 0 || truncToInt(s.offsetY * 100.0) != 0 || s.scale != 100;
}

cv::Matx33d translationMatrix(double tx, double ty)
{
    return cv::Matx33d(1, 0, tx, 0, 1, ty, 0, 0, 1);
}

cv::Matx33d scaleMatrix(double s)
{
    return cv::Matx33d(s, 0, 0, 0, s, 0, 0, 0, 1);
}

cv::Matx33d rotationMatrix(double a)
{
    return cv::Matx33d(std::cos(a), -std::sin(a), 0, std::sin(a), std::cos(a), 0, 0, 0, 1);
}

double degreesToRadians(double degrees)
{
    return degrees * 0.017453292519943295;
}

double radiansToDegrees(double radians)
{
    return radians * 57.29577951308232;
}

bool nearlyEqual(int tolerance, float a, float b)
{
    const int ta = truncToInt(a), tb = truncToInt(b);
    return int64_t(ta) - tolerance < int64_t(tb) && int64_t(ta) + tolerance > int64_t(tb);
}

std::pair<float, float> lineThroughPoints(cv::Point2f p, cv::Point2f q)
{
    const float slope = (q.y - p.y) / (q.x - p.x);
    return {slope, p.y - slope * p.x};
}

cv::Point2f mapPointAffine(const cv::Matx33d& m, cv::Point2f p)
{
    const double x = m(0, 0) * p.x + m(0, 1) * p.y + m(0, 2);
    const double y = m(1, 0) * p.x + m(1, 1) * p.y + m(1, 2);
    return cv::Point2f(std::trunc(float(x)), std::trunc(float(y)));
}

OutlineEdge::OutlineEdge(const QString& name, cv::Point2f p1, cv::Point2f p2) : label(name)
{
    level = nearlyEqual(2, p1.y, p2.y);
    upright = nearlyEqual(2, p1.x, p2.x);
    if (p1.x > p2.x)
        std::swap(p1, p2);
    point1 = p1;
    point2 = p2;
    const auto line = lineThroughPoints(p1, p2);
    slope = line.first;
    intercept = line.second;
}

OutlineEdges::OutlineEdges(cv::Point2f topLeft, cv::Point2f topRight, cv::Point2f bottomRight, cv::Point2f bottomLeft)
    : top(QStringLiteral("Top"), topLeft, topRight), bottom(QStringLiteral("Bottom"), bottomLeft, bottomRight),
      left(QStringLiteral("Left"), topLeft, bottomLeft), right(QStringLiteral("Right"), topRight, bottomRight)
{
    const float xs[] = {top.point1.x, top.point2.x, bottom.point1.x, bottom.point2.x};
    const float ys[] = {left.point1.y, left.point2.y, right.point1.y, right.point2.y};
    minX = *std::min_element(std::begin(xs), std::end(xs));
    minY = *std::min_element(std::begin(ys), std::end(ys));
    width = *std::max_element(std::begin(xs), std::end(xs)) - minX;
    height = *std::max_element(std::begin(ys), std::end(ys)) - minY;
}

cv::Matx33d buildPerspectiveMatrix(double w, double h, const PerspectiveSettings& s)
{
    float dx = float(double(float(s.vertical) / 100.0f) * w * kKeystone);
    float dy = float(double(float(s.horizontal) / 100.0f) * h * kKeystone);

    // The keystone may not fold the outline: the two shifts share one cap.
    const float ratio = float(h / w);
    const float m = float(std::min(w, h) / std::max(w, h));
    const float limit = float(h / double(m) * kCap);
    const float sum = std::fabs(ratio * dx) + std::fabs(dy);
    if (sum > limit) {
        dx *= limit / sum;
        dy *= limit / sum;
    }

    const float fw = float(w), fh = float(h);
    const cv::Point2f source[4] = {{0, 0}, {fw, 0}, {fw, fh}, {0, fh}};
    const cv::Point2f keystone[4] = {{dx, dy}, {fw - dx, -dy}, {fw + dx, fh + dy}, {-dx, fh - dy}};

    const cv::Matx33d tc = translationMatrix(w * 0.5, h * 0.5);
    const cv::Matx33d tcInverse = translationMatrix(-w * 0.5, -h * 0.5);
    const cv::Matx33d r = rotationMatrix(degreesToRadians(double(float(s.rotate))));
    const double scale = s.constrain ? 1.0 : double(float(s.scale) / 100.0f);
    cv::Matx33d aspect = cv::Matx33d::eye();
    aspect(0, 0) = double(float(s.aspect) / 100.0f * kAspect + 1.0f);
    const cv::Matx33d a = tc * r * scaleMatrix(scale) * tcInverse * tc * aspect * tcInverse;

    cv::Point2f q1[4];
    for (int i = 0; i < 4; ++i)
        q1[i] = mapPointAffine(a, keystone[i]);
    const cv::Matx33d h1 = perspectiveTransform(source, q1);

    // The keystone moves the centre; move it back.
    const cv::Point2f c(float(w * 0.5), float(h * 0.5));
    const cv::Point2f c1 = mapProjective(h1, c);
    cv::Matx33d mAffine = translationMatrix(double(c.x - c1.x), double(c.y - c1.y)) * a;

    const float ox = float(double(float(s.offsetX) / 100.0f) * w * kOffset);
    const float oy = float(h * double(float(s.offsetY) / 100.0f) * kOffset);
    mAffine = translationMatrix(ox, oy) * mAffine;

    cv::Point2f q2[4];
    for (int i = 0; i < 4; ++i)
        q2[i] = mapPointAffine(mAffine, keystone[i]);
    cv::Matx33d result = perspectiveTransform(source, q2);

    if (s.constrain) {
        const CropRectangle crop = findConstrainedCrop(result, fw, fh, ox, oy);
        const float k = float(w / double(crop.width));
        // No rectangle found (extreme settings): k would be infinite; keep the uncropped warp.
        if (crop.width >= 1 && std::isfinite(k)) {
            const cv::Matx33d enlarge(k, 0, -double(float(crop.left) * k), 0, k, -double(float(crop.top) * k), 0, 0, 1);
            result = enlarge * result;
        }
    }
    return result;
}

cv::Matx33d buildPerspectiveMatrix(const cv::Rect2d& size, const MediaParams* params)
{
    const PerspectiveSettings s = params ? readPerspectiveSettings(*params) : PerspectiveSettings();
    return buildPerspectiveMatrix(size.width, size.height, s);
}

CropRectangle findConstrainedCrop(const cv::Matx33d& m, float w, float h, float offsetX, float offsetY)
{
    CropRectangle best;
    if (!(w >= 2.0f) || !(h >= 2.0f))
        return best;
    const std::vector<cv::Point2f> in{{0, 0}, {w, 0}, {w, h}, {0, h}, {w * 0.5f, h * 0.5f}};
    std::vector<cv::Point2f> out;
    cv::perspectiveTransform(in, out, cv::Mat(m));
    const OutlineEdges edges(out[0], out[1], out[2], out[3]);

    const float e = out[4].x - offsetX;
    const float f = out[4].y - offsetY;
    const float proportions = w / h;

    const int boxWidth = truncToInt(edges.width);
    int64_t step = boxWidth <= 100 ? 1 : boxWidth / 10;
    int64_t from = truncToInt(edges.minX);
    int64_t to = truncToInt(e);
    int64_t bestArea = 0;
    while (step > 0) {
        int64_t k = from;
        for (; k < to; k += step) {
            Candidate c;
            c.k = float(k);
            c.j = e - c.k;
            c.i = c.j / proportions;
            c.t = f - c.i;
            c.b = f + c.i;
            c.o = e + c.j;
            if (!passesTop(edges.top, c) || !passesBottom(edges.bottom, c) || !passesLeft(edges.left, c)
                || !passesRight(edges.right, c))
                continue;
            const int width = truncToInt(2.0f * c.j);
            const int height = truncToInt(2.0f * c.i);
            if (int64_t(width) * height > bestArea) {
                bestArea = int64_t(width) * height;
                best = CropRectangle{truncToInt(c.k), truncToInt(c.t), width, height};
            }
            break;
        }
        // Narrow tenfold towards the leftmost passing left edge.
        const int64_t next = step == 1 ? 0 : (step <= 9 ? 1 : step / 10);
        from = k - step;
        to = k;
        step = next;
    }
    return best;
}
