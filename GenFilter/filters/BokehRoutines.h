#pragma once

#include "GenFilter/filters/BokehConvolution.h"
#include "GenFilter/filters/FilmGrain.h"

class AbortTester;
class KSImageBuffer;
class ProgressUpdateSink;

// Per-tile helpers of the bokeh stage: the highlight boost before the convolution, the
// softening of a selection edge after it, the recursive Gaussian that softening uses, the
// fractal grain of the blurred areas and the write-back of the linear planes into a tile.
// Each works on planes one task owns; shared inputs (the depth map) are only read.

// Brightens pixels whose luminance lies above threshold t (softened over a band s0 wide) by up
// to factor k, in proportion to 1 - depth. targets[c] := sources[c] x (1 + (k - 1) H); with
// weightOnly every target receives H itself. Only rows of sources[0] ∩ targets[0] ∩ depth.
void boostBokehHighlights(const BokehPlanes& sources, const BokehPlanes& targets,
                          const SingleChannelImage<float>& depthMap, bool weightOnly, float t, float s0, float k);

// The filter coefficient q of the recursive Gaussian for a deviation (in float).
float recursiveGaussianQ(double sigma);
// Gaussian blur in place at a cost independent of sigma: below 0.01 nothing, below 0.5 the
// direct 5 x 5 filter, else the third-order recursive filter along rows then columns (edge
// samples repeated beyond the image; images under 4 pixels wide or high are left alone).
// Throws RenderAbortException on cancellation and std::bad_alloc when the line buffers cannot
// be had or would be unreasonably long.
void recursiveGaussianBlur(SingleChannelImage<float>& image, AbortTester& abortTester, double sigma);
// The direct 5 x 5 filter over a mirrored copy: -1 - x below the left edge (edge sample
// repeated), 2W - 2 - x beyond the right (not repeated). True when it stopped on cancellation.
bool smallGaussianBlur(SingleChannelImage<float>& image, AbortTester& abortTester, double sigma);

// Blurs the targets a second time, gamma-encoded, in a band along the 0.5 level of the
// selection (blurred with sigma v / 2 first); the planes with sigma v.
void smoothSelectionEdge(const BokehPlanes& sources, const BokehPlanes& targets,
                         const SingleChannelImage<float>& selection, ProgressUpdateSink& progress,
                         AbortTester& abortTester, float v, float gamma);

// Five octaves of lattice noise, each at twice the frequency and period of the last, shifted
// by its own offset; the weighted sum is limited to [-c, c].
class FBMField : public NoiseField<float>
{
public:
    FBMField(int seed, bool periodic, int periodWidth, int periodHeight, bool quintic, float featureX, float featureY,
             float clampLevel, float scale);

    float valueAt(float x, float y) const override;
    float valueAtPixel(int x, int y) const override { return valueAt(float(x), float(y)); }
    virtual void valuesAt(const float* xs, const float* ys, float* out) const;
    virtual void valuesAtPixels(const int* xs, const int* ys, float* out) const;

    int octaves = 5;
    float weights[5] = {0.5266011f, 0.3422907f, 0.2224889f, 0.1446178f, 0.0940016f};
    float offsets[5][2] = {{0.0f, 0.0f}, {23.1f, 32.3f}, {57.5f, 69.2f}, {117.4f, 138.6f}, {202.2f, 277.7f}};
    float gain = 0.65f;
};

// Writes linear planes (red, green, blue, then alpha when alphaPlane; colour premultiplied by
// it) into the output tile gamma-encoded for the output's colour space: float outputs directly,
// 8- and 16-bit outputs through a float copy and the frame-buffer conversion. Only the
// channels the output has are written, at their places (alpha first or last).
void writeBokehTile(const BokehPlanes& planes, bool alphaPlane, KSImageBuffer& output);
// The float step: negative colour is written as 0 (a power of it would be NaN).
void writeBokehPlanes(const BokehPlanes& planes, bool alphaPlane, KSImageBuffer& floatOutput);
