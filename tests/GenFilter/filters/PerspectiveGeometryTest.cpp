#include "GenFilter/filters/PerspectiveGeometry.h"

#include <cmath>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

namespace {

cv::Point2f mapped(const cv::Matx33d& m, cv::Point2f p)
{
    const cv::Vec3d v = m * cv::Vec3d(p.x, p.y, 1.0);
    return cv::Point2f(float(v[0] / v[2]), float(v[1] / v[2]));
}

struct Corners
{
    cv::Point2f tl, tr, br, bl;
};

Corners outline(const cv::Matx33d& m, float w, float h)
{
    return {mapped(m, {0, 0}), mapped(m, {w, 0}), mapped(m, {w, h}), mapped(m, {0, h})};
}

bool finite(const cv::Matx33d& m)
{
    for (double v : m.val) {
        if (!std::isfinite(v))
            return false;
    }
    return true;
}

} // namespace

TEST(PerspectiveGeometry, KeystoneShiftsShareOneCap)
{
    // 6000 x 4000: vertical 100 gives dx 2100 (|ratio dx| 1400 under the cap 1860); with
    // horizontal 100 as well the sum 2800 scales both shifts by 1860 / 2800 to 1395 and 930.
    struct Case
    {
        int vertical, horizontal;
        float topWidth, bottomWidth, leftHeight, rightHeight;
    };
    const Case cases[] = {
        {100, 0, 6000 - 2 * 2100, 6000 + 2 * 2100, 4000, 4000},
        {100, 100, 6000 - 2 * 1395, 6000 + 2 * 1395, 4000 - 2 * 930, 4000 + 2 * 930},
    };
    for (const Case& c : cases) {
        PerspectiveSettings s;
        s.vertical = c.vertical;
        s.horizontal = c.horizontal;
        const Corners q = outline(buildPerspectiveMatrix(6000, 4000, s), 6000, 4000);
        // The outline corners are truncated to whole pixels after the centre shift.
        EXPECT_NEAR(q.tr.x - q.tl.x, c.topWidth, 1.01) << c.vertical << " " << c.horizontal;
        EXPECT_NEAR(q.br.x - q.bl.x, c.bottomWidth, 1.01);
        EXPECT_NEAR(q.bl.y - q.tl.y, c.leftHeight, 1.01);
        EXPECT_NEAR(q.br.y - q.tr.y, c.rightHeight, 1.01);
    }
}

TEST(PerspectiveGeometry, OffsetsRotationAndScale)
{
    const float w = 6000, h = 4000;
    const Corners neutral = outline(buildPerspectiveMatrix(w, h, PerspectiveSettings()), w, h);
    EXPECT_NEAR(neutral.tl.x, 0.0f, 1e-3);
    EXPECT_NEAR(neutral.br.y, h, 1e-3);

    PerspectiveSettings right;
    right.offsetX = 100; // 0.49 w, not the full width
    EXPECT_NEAR(outline(buildPerspectiveMatrix(w, h, right), w, h).tl.x, 0.49f * w, 1.0f);
    PerspectiveSettings up;
    up.offsetY = -100;
    EXPECT_NEAR(outline(buildPerspectiveMatrix(w, h, up), w, h).tl.y, -0.49f * h, 1.0f);

    PerspectiveSettings turned;
    turned.rotate = 12.5;
    const cv::Matx33d rotation = buildPerspectiveMatrix(w, h, turned);
    const cv::Point2f centre = mapped(rotation, {w / 2, h / 2});
    EXPECT_NEAR(centre.x, w / 2, 1.0f); // up to the corners' truncation
    EXPECT_NEAR(centre.y, h / 2, 1.0f);

    PerspectiveSettings half;
    half.scale = 50;
    const Corners small = outline(buildPerspectiveMatrix(w, h, half), w, h);
    EXPECT_NEAR(small.tl.x, w / 4, 1.0f);
    EXPECT_NEAR(small.br.y, 3 * h / 4, 1.0f);
}

TEST(PerspectiveGeometry, ConstrainedCropFillsTheFrame)
{
    const float w = 3000, h = 2000;
    PerspectiveSettings s;
    s.rotate = 8;
    s.vertical = 30;
    s.constrain = true;
    const cv::Matx33d m = buildPerspectiveMatrix(w, h, s);
    ASSERT_TRUE(finite(m));
    // Every corner of the output frame comes from inside the image: no border shows.
    const cv::Matx33d inverse = m.inv();
    for (cv::Point2f corner : {cv::Point2f(0, 0), cv::Point2f(w, 0), cv::Point2f(w, h), cv::Point2f(0, h)}) {
        const cv::Point2f source = mapped(inverse, corner);
        EXPECT_GE(source.x, -2.0f) << corner;
        EXPECT_LE(source.x, w + 2.0f) << corner;
        EXPECT_GE(source.y, -2.0f) << corner;
        EXPECT_LE(source.y, h + 2.0f) << corner;
    }
    // The scale slider plays no part while the crop is constrained.
    s.scale = 60;
    EXPECT_EQ(cv::norm(buildPerspectiveMatrix(w, h, s) - m), 0.0);
}

TEST(PerspectiveGeometry, CropSearchNarrowsToTheLeftmostFit)
{
    // An outline shrunk to half about the centre: every side level or upright. 100 x 60 has a
    // bounding box of 50 px (one pass, step 1); 1000 x 600 one of 500 (steps 50, 5, 1). The top
    // needs 2 px of clearance, which decides the left edge.
    struct Case
    {
        float w, h;
        CropRectangle expected;
    };
    const Case cases[] = {
        {100, 60, {29, 17, 42, 25}},
        {1000, 600, {254, 152, 492, 295}},
    };
    for (const Case& c : cases) {
        const cv::Matx33d shrink
            = translationMatrix(c.w / 2, c.h / 2) * scaleMatrix(0.5) * translationMatrix(-c.w / 2, -c.h / 2);
        const CropRectangle r = findConstrainedCrop(shrink, c.w, c.h, 0, 0);
        EXPECT_EQ(r.left, c.expected.left) << c.w;
        EXPECT_EQ(r.top, c.expected.top) << c.w;
        EXPECT_EQ(r.width, c.expected.width) << c.w;
        EXPECT_EQ(r.height, c.expected.height) << c.w;
    }
    for (cv::Size2f tiny : {cv::Size2f(1.5f, 100), cv::Size2f(100, 1), cv::Size2f(NAN, 100)}) {
        const CropRectangle r = findConstrainedCrop(cv::Matx33d::eye(), tiny.width, tiny.height, 0, 0);
        EXPECT_EQ(r.width, 0);
        EXPECT_EQ(r.height, 0);
    }
}

TEST(PerspectiveGeometry, NoCropFoundKeepsTheUncroppedWarp)
{
    // A 3 x 3 image leaves no candidate 2 px clear of the top: the crop is all zero, and its
    // scale w / 0 must not reach the matrix.
    PerspectiveSettings s;
    s.rotate = 1;
    s.constrain = true;
    const cv::Matx33d cropped = buildPerspectiveMatrix(3, 3, s);
    ASSERT_TRUE(finite(cropped));
    s.constrain = false;
    EXPECT_EQ(cv::norm(cropped - buildPerspectiveMatrix(3, 3, s)), 0.0);
}

TEST(PerspectiveGeometry, EdgesAndAffineMapping)
{
    const OutlineEdge slanted(QStringLiteral("Top"), {10, 5}, {0, 0});
    EXPECT_EQ(slanted.point1, cv::Point2f(0, 0)); // ordered by x
    EXPECT_FLOAT_EQ(slanted.slope, 0.5f);
    EXPECT_FALSE(slanted.level);
    const OutlineEdge flat(QStringLiteral("Top"), {0, 3.9f}, {50, 2.2f}); // 3 and 2 truncated
    EXPECT_TRUE(flat.level);
    EXPECT_FALSE(flat.upright);

    const OutlineEdges edges({1, 2}, {9, 1}, {10, 8}, {0, 9});
    EXPECT_FLOAT_EQ(edges.minX, 0);
    EXPECT_FLOAT_EQ(edges.minY, 1);
    EXPECT_FLOAT_EQ(edges.width, 10);
    EXPECT_FLOAT_EQ(edges.height, 8);

    // Truncated toward zero: -0.6 becomes 0.
    const cv::Point2f p = mapPointAffine(translationMatrix(-0.6, 2.7), {0, 0});
    EXPECT_EQ(p.x, 0.0f);
    EXPECT_EQ(p.y, 2.0f);
}
