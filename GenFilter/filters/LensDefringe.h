#pragma once

#include <cstdint>
#include <vector>

#include <QString>
#include <QStringList>

#include "FrameworkLib/mediaitems/ColorConstraintSet.h"
#include "kslib/KSRect.h"

class DefringeSettings;
class KSImageBuffer;
class SpatialFilterRB;
struct RenderParameters;

// The weight of one colour range's hue trapezoid, sampled into a table over [0, 2π] so that a
// pixel costs one interpolated lookup. Built per processing run, released at its end.
class DefringeHueZone
{
public:
    static constexpr int kTableSize = 4096;

    void build(const HuePoints& hue);
    void release();
    bool isBuilt() const { return !table_.empty(); }
    // Linear interpolation in the table at hue h (radians); the index is clamped so that both
    // entries exist, and a NaN hue reads the first entry.
    float hueWeight(float h) const;

private:
    std::vector<float> table_;
};

// Removes coloured fringes along strong edges of one tile: a binary Sobel on the green channel
// marks the edges, a Gaussian-weighted dilation spreads the mark by the radius, and pixels
// under the mask whose hue lies in the selected colour ranges lose chroma in LCh. One engine
// belongs to one task: processing changes its run state and zones.
class LensDefringe
{
public:
    // Tuning: the ranges the settings are validated against and the panel's sliders use.
    static constexpr float kSensitivityMinimum = 0.0f;
    static constexpr float kSensitivityMaximum = 1.0f;
    static constexpr float kSensitivityDefault = 0.2f;
    static constexpr float kThresholdAtFullSensitivity = 0.1f;
    static constexpr float kThresholdAtZeroSensitivity = 1.0f;
    static constexpr float kMinimumRadius = 0.5f;
    static constexpr float kSizeMinimum = 1.0f;
    static constexpr float kSizeMaximum = 10.0f;
    static constexpr float kSizeDefault = 3.0f;
    static constexpr float kSaturationMinimum = 0.0f;
    static constexpr float kSaturationMaximum = 1.0f;
    static constexpr float kSaturationDefault = 0.2f;
    static constexpr float kRadialWeightMinimum = 0.0f;
    static constexpr float kRadialWeightMaximum = 1.0f;
    static constexpr float kRadialWeightDefault = 0.0f;
    static constexpr float kRadialFalloff = 0.75f;
    static constexpr int kEdgeChannel = 1; // green
    static constexpr int kStandardColorCount = 6;

    LensDefringe();
    ~LensDefringe();
    LensDefringe(const LensDefringe&) = delete;
    LensDefringe& operator=(const LensDefringe&) = delete;

    // Configuration from a render ('DFel', 'DFfr' and the render's scale).
    static bool isActiveFor(const RenderParameters& params);
    // Whether the edit has an effect at this render's scale; sets the radius and saturation.
    bool isActive(const RenderParameters& params);
    // Configures completely; false when the edit has no effect.
    bool configure(const RenderParameters& params);
    // Radial weight, saturation, edge threshold and colour ranges; the radius is the caller's.
    bool configureFromSettings(const DefringeSettings& settings);
    // The radius for a size at a render scale (image pixels per rendered pixel): size / scale,
    // capped at the largest size so that the largest margin always covers it (so zoom above
    // 100 % does not widen the fringe band beyond it); 0 for a scale that is not above 0.
    static float radiusForScale(double size, double scale);
    static float radiusForSize(const DefringeSettings& settings, double scale = 1.0);
    // Radius and saturation for the settings at a scale; whether that has an effect (the
    // settings enabled too). The second also configures from the settings when it has.
    bool isActiveAt(const DefringeSettings& settings, double scale);
    bool configureFromSettingsAt(const DefringeSettings& settings, double scale);

    // T = (1.0 − 0.1) × (1 − s) + 0.1 over the sensitivity range; s is not clamped.
    void setSensitivity(float s);
    float edgeThreshold() const { return edgeThreshold_; }
    // The sensitivity that gives the current threshold.
    float sensitivity() const;

    float radius() const { return radius_; }
    void setRadius(float r) { radius_ = r; }
    float saturation() const { return saturation_; }
    float radialWeight() const { return radialWeight_; }

    // Writes every pixel of tile from source (which must cover the tile), frame being the
    // whole image in the buffers' coordinates (the centre of the radial weight). Samples of
    // 2 or 4 bytes with at least three colour channels; false, writing nothing, otherwise.
    // Pixels that receive no correction keep their source values exactly.
    bool process(const KSImageBuffer& source, const IntRect& frame, KSImageBuffer& tile);
    // Variants with the edges blurred by a Gaussian of sigma = radius (at most K taps) instead
    // of dilated, the mask × √radius clamped to 1; the Sobel compares with T². Both return
    // true at once when the saturation is 1 or more and false when the source does not cover
    // the tile grown by the largest border within the frame. The second writes the mask
    // (× the tile's maximum) into the colour channels instead of correcting.
    bool processSmooth(const KSImageBuffer& source, const IntRect& frame, KSImageBuffer& tile);
    bool processMaskImage(const KSImageBuffer& source, const IntRect& frame, KSImageBuffer& tile);
    static bool hasSourceCoverage(const KSImageBuffer& source, const IntRect& frame, const IntRect& tile);
    // Diagnostics over the green channel into the tile's colour channels: the Prewitt edge
    // magnitude, and a Gaussian blur of sigma 3 with at most K taps.
    bool edgeImage(const KSImageBuffer& source, KSImageBuffer& tile);
    bool blurImage(const KSImageBuffer& source, KSImageBuffer& tile);

    // K, the side of the dilation's window, for a radius: int(6 r) raised to odd, at least 1.
    static int kernelSizeFor(float radius);
    int kernelSize() const { return kernelSizeFor(radius_); }
    // Rows and columns read beyond a tile at the current radius: K/2 + 1.
    int border() const { return kernelSize() / 2 + 1; }
    // The margin the stages before this one keep: K/2 + 3 at the largest size.
    static float maximumMargin();
    // The border at the largest size.
    static int maximumBorder();
    // The input an output rectangle needs for the settings at full size; also configures.
    IntRect inputRegionFor(const IntRect& outputRect, const DefringeSettings& settings, int& width, int& height);

    // Colour ranges.
    const QStringList& colorNames() const { return colorNames_; }
    // The hue in degrees of standard colour index (clamped to 0..5) shifted by hueShift,
    // brought into 0..360 by one turn each way.
    static float swatchHue(int index, float hueShift);
    void colorSwatch(int index, uint8_t& r, uint8_t& g, uint8_t& b, float hueShift) const;
    void addColorRange(float hue, float hueShift, float hueRange);
    // Appends a range unless all three trapezoids are at their defaults.
    void addColorRangePoints(const LumPoints& lum, const SatPoints& sat, const HuePoints& hue);
    void addColorRangeRecord(const LCHpod& range);
    void addColorRanges(const std::vector<LCHpod>& ranges);
    void setStandardColors();
    void addPurpleRange() { addStandardRange(0); }
    void addGreenRange() { addStandardRange(1); }
    void addRedRange() { addStandardRange(2); }
    void addCyanRange() { addStandardRange(3); }
    void addOrangeRange() { addStandardRange(4); }
    void addYellowRange() { addStandardRange(5); }
    const std::vector<LCHpod>& colorRanges() const { return colorRanges_; }

    void buildZones();
    void allocateZones(int n);
    void releaseZones();
    int zoneCount() const { return int(zones_.size()); }
    // The largest zone weight of hue h (radians); 1 with no zones.
    float hueWeight(float h) const;

    // Row steps of processing, on rows of three floats per pixel.
    // Tile row k (counted from tileRect's top) of source: 4-byte samples copied, 2-byte ones
    // divided by the source's maximum and clamped below at 0, alpha skipped.
    static void readSourceRow(const KSImageBuffer& source, const IntRect& tileRect, int k, float* rgb);
    // C becomes (1 − t) C + saturation × C × t with t = mask × radial (radial may be null)
    // × the hue weight; t of every column goes to weights.
    void correctRow(const float* mask, const float* radial, float* lch, float* weights, int count) const;
    // Float tiles take the values as they are; 2-byte tiles trunc(clamp(v × maximum)).
    static void writeTileRow(const float* rgb, KSImageBuffer& tile, int k);
    // The source's alpha into the tile's, or opaque when the source has none; nothing when the
    // tile has no alpha or is the source's own memory.
    static void copyAlphaRow(const KSImageBuffer& source, KSImageBuffer& tile, int k);
    // 1 where a value is above the edge threshold, else 0.
    void thresholdRow(float* row, int count) const;
    // (1 − w) + w × min(1, d² / (0.75 × halfDiagonal)²) for the columns from columnOffset of
    // row rowOffset, d the distance from (centreX, centreY).
    void radialWeightRow(float* row, int count, float centreX, float centreY, int columnOffset, int rowOffset,
                         float halfDiagonal) const;
    // Each value × √radius, clamped to 0 .. 1.
    void scaleMaskRow(float* row, int count) const;

private:
    enum class Pass
    {
        Dilated,
        Smooth,
        MaskImage
    };
    bool run(const KSImageBuffer& source, const IntRect& frame, KSImageBuffer& tile, Pass pass);
    // The rows of one processing run.
    struct RowScratch
    {
        std::vector<float> rgb, lch, weights, mask, radial, packedRadial;
        std::vector<int> picked;
        float centreX = 0.0f, centreY = 0.0f, halfDiagonal = 0.0f;
    };
    void correctTileRow(const KSImageBuffer& source, const IntRect& rect, int k, const float* mask, RowScratch& scratch,
                        KSImageBuffer& tile) const;
    bool diagnosticImage(SpatialFilterRB& filter, const KSImageBuffer& source, KSImageBuffer& tile) const;
    void addStandardRange(int index);
    // Radius and saturation from a size and a saturation at a scale; the activity they give.
    bool setRadiusAndSaturation(double size, double saturation, double scale);

    float edgeThreshold_ = 0.0f;
    QStringList colorNames_;
    float saturation_ = 0.0f;
    std::vector<LCHpod> colorRanges_;
    std::vector<DefringeHueZone> zones_;
    float radialWeight_ = 0.0f;
    float radius_ = 1.0f;
};
