#pragma once

#include <opencv2/core.hpp>

#include <QString>

class MediaParams;

// The transform panel's settings, as the perspective stage and its matrix read them.
struct PerspectiveSettings
{
    bool enabled = true; // 'Tfel'
    int vertical = 0; // 'Tfvp', percent
    int horizontal = 0; // 'Tfhp', percent
    double rotate = 0.0; // 'Tfrt', degrees
    int aspect = 0; // 'Tfas'
    int scale = 100; // 'Tfsc', percent
    double offsetX = 0.0; // 'Tfxo', percent
    double offsetY = 0.0; // 'Tfyo', percent
    bool constrain = false; // 'Tfcc'
};

// The current layer's settings through the clamping reader: values from sidecars, presets and
// the catalogue stay inside the panel's ranges (a scale of 0 would make the matrix singular).
PerspectiveSettings readPerspectiveSettings(const MediaParams& params);

// Whether the settings change the image at all: off, or all neutral, means no warp.
// 'Tfcc' alone does not count; rotation and offsets count from a hundredth.
bool perspectiveSettingsActive(const PerspectiveSettings& s);

// Left, top, width, height; all zero when no rectangle was found.
struct CropRectangle
{
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

// One side of a quadrilateral: end point 1 has the smaller x; the line y = slope x + intercept
// runs through both. level / upright: the end points' truncated y (x) differ by less than 2.
struct OutlineEdge
{
    OutlineEdge() = default;
    OutlineEdge(const QString& label, cv::Point2f p1, cv::Point2f p2);

    QString label;
    cv::Point2f point1;
    cv::Point2f point2;
    float slope = 0.0f;
    float intercept = 0.0f;
    bool level = false;
    bool upright = false;
};

// The four sides of a warped outline and the bounding box of their end points.
struct OutlineEdges
{
    OutlineEdges(cv::Point2f topLeft, cv::Point2f topRight, cv::Point2f bottomRight, cv::Point2f bottomLeft);

    OutlineEdge top;
    OutlineEdge bottom;
    OutlineEdge left;
    OutlineEdge right;
    float minX = 0.0f;
    float minY = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
};

cv::Matx33d translationMatrix(double tx, double ty);
cv::Matx33d scaleMatrix(double s);
cv::Matx33d rotationMatrix(double radians);
double degreesToRadians(double degrees);
double radiansToDegrees(double radians);
// The truncated values differ by less than tolerance.
bool nearlyEqual(int tolerance, float a, float b);
// (slope, intercept) of the line through p and q, single precision.
std::pair<float, float> lineThroughPoints(cv::Point2f p, cv::Point2f q);
// m's first two rows applied to p in double, each coordinate truncated to a whole number;
// for matrices whose third row is (0, 0, 1).
cv::Point2f mapPointAffine(const cv::Matx33d& m, cv::Point2f p);

// The projective matrix that maps positions of the uncorrected w x h image to positions of
// the corrected one: keystone outline, aspect, scale and rotation about the centre, the
// keystone's centre shift taken back, the offsets, and with 'Tfcc' the enlargement that
// makes the widest centred rectangle of the image's proportions inside the outline fill the
// width. A crop that finds no rectangle is left out, so the result is always finite for a
// finite, non-degenerate size.
cv::Matx33d buildPerspectiveMatrix(double w, double h, const PerspectiveSettings& settings);
cv::Matx33d buildPerspectiveMatrix(const cv::Rect2d& size, const MediaParams* params);

// The widest rectangle of proportions w : h, centred on the warped centre less the offsets,
// that lies inside the outline of m over the w x h image (2 px clear of the top edge). A
// coarse-to-fine search over the left edge. All zero when w or h is below 2 or nothing fits.
CropRectangle findConstrainedCrop(const cv::Matx33d& m, float w, float h, float offsetX, float offsetY);
