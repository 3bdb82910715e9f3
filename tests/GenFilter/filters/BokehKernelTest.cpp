#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "FrameworkLib/mediaitems/MediaParams.h"
#include "FrameworkLib/settings/ParameterKey.h"
#include "GenFilter/filters/BokehKernel.h"

namespace {

double sumOf(const SingleChannelImage<float>& image)
{
    double s = 0;
    for (int y = image.bounds.top; y < image.bounds.bottom; ++y)
        for (int x = image.bounds.left; x < image.bounds.right; ++x)
            s += *image.SamplePtr(x, y);
    return s;
}

BokehKernel circle(float creamyPercent, float radius)
{
    BokehKernel k;
    makeBokehKernel(QStringLiteral("Internal&Circle"), 0, 0, creamyPercent, 0, false, radius, k);
    return k;
}

} // namespace

TEST(BokehKernel, SoftCircleBoxEdgeAndSum)
{
    BokehKernel k = circle(10, 20);
    ASSERT_EQ(k.shape->type, KernelShapeDescriptor::Ellipse);
    EXPECT_EQ(kernelHalfExtent(20, 1, 0.1f, 0, 0), std::make_pair(22, 22));
    SingleChannelImage<float> img(IntRect(5, 7, 5 + 64, 7 + 64)); // any origin
    EXPECT_TRUE(k.rasterize(img, 0, 0, 0));
    EXPECT_NEAR(sumOf(img), 1.0, 1e-5);
    const float centre = *img.SamplePtr(5, 7);
    EXPECT_GT(centre, 0.0f);
    // Full inside radius 18, ramping to 0 at 22; offsets wrap to the far edges.
    EXPECT_FLOAT_EQ(*img.SamplePtr(5 + 17, 7), centre);
    EXPECT_FLOAT_EQ(*img.SamplePtr(5 + 64 - 17, 7), centre);
    EXPECT_LT(*img.SamplePtr(5 + 20, 7), centre);
    EXPECT_GT(*img.SamplePtr(5 + 20, 7), 0.0f);
    EXPECT_EQ(*img.SamplePtr(5 + 22, 7), 0.0f);
    EXPECT_EQ(*img.SamplePtr(5 + 32, 7), 0.0f); // outside the box untouched by the drawing
}

TEST(BokehKernel, ZeroScaleAndHugeScaleGiveIdentity)
{
    BokehKernel k = circle(10, 20);
    SingleChannelImage<float> img(IntRect(0, 0, 64, 64));
    EXPECT_FALSE(k.rasterize(img, 1.0f, 0, 0));
    EXPECT_EQ(*img.SamplePtr(0, 0), 1.0f);
    EXPECT_DOUBLE_EQ(sumOf(img), 1.0);

    // A radius whose box overflows an int: identity and false, no write outside.
    for (float r : {3e9f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
        BokehKernel big = circle(10, r);
        img.Fill(5.0f, img.bounds);
        EXPECT_FALSE(big.rasterize(img, 0, 0, 0)) << r;
        EXPECT_EQ(*img.SamplePtr(0, 0), 1.0f);
        EXPECT_DOUBLE_EQ(sumOf(img), 1.0);
    }
}

TEST(BokehKernel, ImageSmallerThanBoxIsRefused)
{
    BokehKernel k = circle(10, 20);
    SingleChannelImage<float> img(IntRect(0, 0, 44, 64)); // needs 45
    EXPECT_THROW(k.rasterize(img, 0, 0, 0), std::invalid_argument);
}

TEST(BokehKernel, NegativeCreamyLowersTheInsideToHalf)
{
    BokehKernel k = circle(-50, 20);
    ASSERT_FLOAT_EQ(k.ringStrength, 0.5f);
    SingleChannelImage<float> img(IntRect(0, 0, 48, 48));
    ASSERT_TRUE(k.rasterize(img, 0, 0, 0));
    // Inside (20 - 1) x 0.5 = 9.5 the value is half the value near the rim.
    const float inner = *img.SamplePtr(5, 0);
    const float rim = *img.SamplePtr(15, 0);
    EXPECT_NEAR(inner / rim, 0.5f, 1e-5);
    EXPECT_NEAR(sumOf(img), 1.0, 1e-5);
}

TEST(BokehKernel, BladePolygonPoints)
{
    Polygon2<float> p;
    buildBladePolygon(p, 6, 0.0f, 0.0f);
    ASSERT_EQ(p.Points().size(), 13u);
    for (int i = 0; i < 6; ++i) {
        const Vector2<float>& a = p.Points()[size_t(2 * i)];
        const Vector2<float>& b = p.Points()[size_t(2 * i + 2)];
        EXPECT_FLOAT_EQ(p.Points()[size_t(2 * i + 1)].x, (a.x + b.x) / 2);
        EXPECT_FLOAT_EQ(p.Points()[size_t(2 * i + 1)].y, (a.y + b.y) / 2);
    }
    Polygon2<float> star;
    buildBladePolygon(star, 6, 0.0f, -1.0f);
    for (int i = 0; i < 6; ++i) {
        EXPECT_NEAR(star.Points()[size_t(2 * i + 1)].x, 0.1f * p.Points()[size_t(2 * i + 1)].x, 1e-6);
        EXPECT_NEAR(star.Points()[size_t(2 * i + 1)].y, 0.1f * p.Points()[size_t(2 * i + 1)].y, 1e-6);
    }
}

TEST(BokehKernel, CurvesAndHeart)
{
    QuadraticBezierConnectedCurveList curves;
    buildBladeCurves(curves, 5, 0.3f, 1.0f);
    ASSERT_EQ(curves.Curves().size(), 5u);
    const double step = 6.283185308 / 5;
    for (int i = 0; i < 5; ++i) {
        const Vector2<double> m = curves.Curves()[size_t(i)].PointAt(0.5);
        const double a = i * step + double(0.3f) + step / 2;
        EXPECT_NEAR(m.x, std::cos(a), 1e-9);
        EXPECT_NEAR(m.y, std::sin(a), 1e-9);
    }
    QuadraticBezierConnectedCurveList heart;
    buildHeartCurves(heart, 0.0f);
    ASSERT_EQ(heart.Curves().size(), 8u);
    double far = 0, lowest = 0;
    for (const QuadraticBezierCurve& c : heart.Curves()) {
        const Vector2<double>& s = c.points[0];
        far = std::max(far, std::sqrt(s.x * s.x + s.y * s.y));
        lowest = std::min(lowest, s.y);
    }
    EXPECT_NEAR(far, 0.9, 1e-9);
    EXPECT_NEAR(lowest, -0.9 / std::sqrt(1.25), 1e-6); // the tip (0, -1) scaled, pointing down
    // The heart's own centre lies inside its outline.
    EXPECT_GT(heart.SignedDistance(Vector2<double>(0, 0), QuadraticBezierConnectedCurveList::DistanceAlways), 0.0);
}

TEST(BokehKernel, ShapeChoiceByName)
{
    struct Case
    {
        const char* name;
        float curvature;
        bool curveFlag;
        int type;
    } cases[] = {
        {"Internal&Circle", 0, false, KernelShapeDescriptor::Ellipse},
        {"Something else", 0, false, KernelShapeDescriptor::Ellipse},
        {"Internal&Circle", 0, true, KernelShapeDescriptor::QuadraticBezier},
        {"Internal&Heart", 0, false, KernelShapeDescriptor::QuadraticBezier},
        {"Internal&6 Blades", 10, false, KernelShapeDescriptor::Polygon},
        {"Internal&6 Blades", 20, false, KernelShapeDescriptor::QuadraticBezier},
        {"Internal&11 Blades", 0, true, KernelShapeDescriptor::QuadraticBezier},
    };
    for (const Case& c : cases) {
        BokehKernel k;
        makeBokehKernel(QString::fromLatin1(c.name), c.curvature, 0, 10, 0, c.curveFlag, 10, k);
        EXPECT_EQ(k.shape->type, c.type) << c.name;
        SingleChannelImage<float> img(IntRect(0, 0, 32, 32));
        EXPECT_TRUE(k.rasterize(img, 0.2f, 0, 0.3f)) << c.name;
        EXPECT_NEAR(sumOf(img), 1.0, 1e-4) << c.name;
    }
    BokehKernel blades;
    makeBokehKernel(QStringLiteral("Internal&6 Blades"), 0, 0, 10, 0, false, 10, blades);
    EXPECT_EQ(static_cast<KernelShapeDescriptorUsingPolygon&>(*blades.shape).basePolygon.Points().size(), 13u);
}

TEST(BokehKernel, ZoomFromParamsIsLimitedToItsSlider)
{
    MediaParams p;
    p.setValue(paramKey("BKsf"), 100000);
    BokehKernel k;
    makeBokehKernelFromParams(p, 10, k);
    EXPECT_FLOAT_EQ(k.zoomScale, 5.0f);
    EXPECT_EQ(k.zoomStepCount(), 20);
}

TEST(BokehKernel, ZoomStepCounts)
{
    const std::pair<float, int> cases[] = {{1.0f, 0}, {1.2f, 5}, {2.0f, 5}, {3.0f, 10}};
    for (const auto& c : cases) {
        BokehKernel k;
        k.zoomScale = c.first;
        EXPECT_EQ(k.zoomStepCount(), c.second) << c.first;
    }
}

TEST(BokehKernel, PreviewIsCentredAndNeverHard)
{
    BokehKernel k = circle(0, 20);
    SingleChannelImage<float> img(IntRect(0, 0, 60, 60));
    k.rasterizePreview(img, 0, 0, 0);
    EXPECT_FLOAT_EQ(*img.SamplePtr(30, 30), 1.0f);
    EXPECT_EQ(*img.SamplePtr(30 + 25, 30), 0.0f);
    // Edge from 20 x 0.975 to 20 x 1.025: the sample at radius 20 is half way.
    const float mid = *img.SamplePtr(30 + 20, 30);
    EXPECT_GT(mid, 0.3f);
    EXPECT_LT(mid, 0.7f);
}

TEST(BokehKernel, BuildLevels)
{
    SingleChannelImage<float> map(IntRect(0, 0, 8, 4));
    BokehKernel k = circle(10, 10);
    map.Fill(1.0f, map.bounds);
    k.buildLevels(map, 1.0f);
    ASSERT_EQ(k.levels.size(), 1u);
    EXPECT_FLOAT_EQ(k.levels[0].radius, 0.0f);
    EXPECT_FLOAT_EQ(k.levels[0].mapValue, 1.0f);

    map.Fill(0.0f, map.bounds);
    k.buildLevels(map, 1.0f);
    ASSERT_EQ(k.levels.size(), 2u);
    EXPECT_FLOAT_EQ(k.levels[0].radius, 10.0f);
    EXPECT_FLOAT_EQ(k.levels[0].mapValue, 0.0f);
    EXPECT_FLOAT_EQ(k.levels[1].radius, 0.0f);
    EXPECT_FLOAT_EQ(k.levels[1].mapValue, 1.0f);

    // Values outside 0..1 (and NaN) fall into the end bins instead of outside the table.
    *map.SamplePtr(0, 0) = 7.0f;
    *map.SamplePtr(1, 0) = -3.0f;
    *map.SamplePtr(2, 0) = std::numeric_limits<float>::quiet_NaN();
    k.buildLevels(map, 1.0f);
    EXPECT_FALSE(k.levels.empty());
}
