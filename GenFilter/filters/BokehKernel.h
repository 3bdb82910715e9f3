#pragma once

#include <memory>
#include <utility>
#include <vector>

#include <QString>

#include "kslib/KSBezier.h"
#include "kslib/KSImage.h"
#include "kslib/KSLine.h"

class MediaParams;

// Aperture shapes of the bokeh blur and their rasterisation into kernel images. Base shapes
// live in unit coordinates with y growing upwards; prepare() rebuilds the work shape from the
// base for one radius, stretch and angle, so one descriptor serves any number of radii.
class KernelShapeDescriptor
{
public:
    enum Type
    {
        Ellipse = 1,
        QuadraticBezier = 2,
        Polygon = 3
    };

    explicit KernelShapeDescriptor(int shapeType) : type(shapeType) {}
    virtual ~KernelShapeDescriptor() = default;
    virtual void prepare(float scale, float stretch, float angle, float zoomScale, float softness, float ringRadius,
                         float ringStrength)
        = 0;

    const int type;
};

class KernelShapeDescriptorUsingEllipse : public KernelShapeDescriptor
{
public:
    KernelShapeDescriptorUsingEllipse() : KernelShapeDescriptor(Ellipse) {}
    void prepare(float scale, float stretch, float angle, float zoomScale, float softness, float ringRadius,
                 float ringStrength) override;

    float inverseScaleX = 1, inverseScaleY = 1;
    float sinAngle = 0, cosAngle = 1;
    float edgeStart = 0, edgeEnd = 0;
    float ringStart = 0, ringEnd = 0;
    float ringStrength = 0;
};

class KernelShapeDescriptorUsingPolygon : public KernelShapeDescriptor
{
public:
    explicit KernelShapeDescriptorUsingPolygon(const Polygon2<float>& base)
        : KernelShapeDescriptor(Polygon), basePolygon(base)
    {}
    void prepare(float scale, float stretch, float angle, float zoomScale, float softness, float ringRadius,
                 float ringStrength) override;

    Polygon2<float> basePolygon;
    Polygon2<float> workPolygon;
    float edgeHalfWidth = 0, ringRadius = 0, ringStrength = 0;
};

class KernelShapeDescriptorUsingQuadraticBezierCurve : public KernelShapeDescriptor
{
public:
    explicit KernelShapeDescriptorUsingQuadraticBezierCurve(const QuadraticBezierConnectedCurveList& base)
        : KernelShapeDescriptor(QuadraticBezier), baseCurves(base)
    {}
    void prepare(float scale, float stretch, float angle, float zoomScale, float softness, float ringRadius,
                 float ringStrength) override;

    QuadraticBezierConnectedCurveList baseCurves;
    QuadraticBezierConnectedCurveList workCurves;
    float edgeHalfWidth = 0, ringRadius = 0, ringStrength = 0;
};

struct BlurLevel
{
    float radius = 0; // mean blur radius of the level in pixels
    float mapValue = 0; // mean depth-map value of the level; 1 is sharp
};

// The aperture and the blur levels of one bokeh render or one preview; used by one thread at a
// time because rasterising rewrites the shape's work fields.
class BokehKernel
{
public:
    void clearLevels() { levels.clear(); }
    void setShape(std::shared_ptr<KernelShapeDescriptor> newShape, float newSoftness, float newRingRadius,
                  float newRingStrength, float newRadius, float newZoomScale);
    // Quantises a depth map (values in 0..1, 1 in focus) into levels sorted by map value.
    void buildLevels(const SingleChannelImage<float>& map, float levelsPerPixel);
    // The normalised kernel of radius (1 - t) x radius with its origin in the first sample and
    // negative offsets wrapped to the far edges. True when that radius is at least 0.5; false
    // also when the kernel box cannot be sized (the identity kernel is drawn then). Throws
    // std::invalid_argument when the image is smaller than the kernel box.
    bool rasterize(SingleChannelImage<float>& image, float t, float stretch, float angle);
    // The centred, unnormalised picture of the shape for the aperture control.
    void rasterizePreview(SingleChannelImage<float>& image, float t, float stretch, float angle);
    int zoomStepCount() const;

    std::vector<BlurLevel> levels;
    std::shared_ptr<KernelShapeDescriptor> shape;
    float radius = 0;
    float softness = 0;
    float ringRadius = 0;
    float ringStrength = 0;
    float zoomScale = 1;
};

// 1 at 0, 5 at 100.
float bokehZoomScale(float percent);

// Half width and half height of the kernel box; (-1, -1) when the box would not fit an int
// (a non-finite or huge scale).
std::pair<int, int> kernelHalfExtent(float scale, float zoomScale, float softness, float stretch, float angle);

void buildBladePolygon(Polygon2<float>& polygon, int blades, float rotation, float curvature);
void buildBladeCurves(QuadraticBezierConnectedCurveList& curves, int blades, float rotation, float curvature);
void buildHeartCurves(QuadraticBezierConnectedCurveList& curves, float rotation);

// The shape of a name ("Internal&Circle", "Internal&Heart", "Internal&3 Blades" ...
// "Internal&11 Blades"; anything else is the circle) with the control values in percent and
// degrees, stored with setShape.
void makeBokehKernel(const QString& shapeName, float curvaturePercent, float rotationDegrees, float creamyPercent,
                     float zoomPercent, bool useCurveKernels, float radius, BokehKernel& out);
// The same from the current layer's bokeh parameters, each limited to its slider range.
void makeBokehKernelFromParams(const MediaParams& params, float radius, BokehKernel& out);
