#pragma once

#include <QString>

#include "kslib/KSRect.h"

class AbortTester;
class KSImageBuffer;
class MediaParams;
class ProgressUpdateSink;
struct RenderParameters;
template <typename T> class NoiseField;

// The vignette of the film looks: reads the vignette settings, builds the two distortion
// fields and the record that the vignette kernels take, and picks one of the four kernels.

// (x, y) in 0..1 units of the full image from an "x y" text: exactly two blank-separated parts
// (a part that is not a number reads as 0); anything else gives the middle (0.5, 0.5).
void parseCenterPoint(const QString& text, float& x, float& y);

struct VignetteRecord
{
    int centerX = 0;
    int centerY = 0;
    float inverseHalfWidth = 0.0f;
    float inverseHalfHeight = 0.0f;
    float zero = 0.0f;
    float one = 1.0f;
    float softness = 0.0f;
    float amount = 0.0f;
    float roundness = 0.0f;
};

enum class VignetteKernel
{
    DarkenWithAlpha,
    LightenWithAlpha,
    Darken,
    Lighten
};

// The arguments of one kernel call; the pointers are valid for the call only.
struct VignetteCall
{
    VignetteKernel kernel = VignetteKernel::Lighten;
    IntRect fullImage;
    const KSImageBuffer* source = nullptr;
    KSImageBuffer* destination = nullptr;
    const NoiseField<float>* noise1 = nullptr;
    const NoiseField<float>* noise2 = nullptr;
    VignetteRecord record;
    bool distortion = false;
    int colorChannels = 0;
    float darkenExtra = 0.0f; // the darkening kernels' extra value
    float lightenFactor = 1.0f; // 1 - burn, for the lightening kernels
    ProgressUpdateSink* progress = nullptr;
    AbortTester* abortTester = nullptr;
};

// The per-pixel vignette kernels, installed as Service<VignetteKernelSet> by whoever provides
// them (the finishing stages' vignette operator); each writes the vignetted pixels of the
// overlap of source and destination.
class VignetteKernelSet
{
public:
    virtual ~VignetteKernelSet() = default;
    virtual void run(const VignetteCall& call) = 0;
};

// g = 1 / max(1e-7, size x k + 1), k 0.008 for a positive size, else 0.005.
float vignetteSizeFactor(int size);
// The record for the current layer's settings over the full image in render pixels.
VignetteRecord makeVignetteRecord(const MediaParams& params, const IntRect& fullImage, float centerX, float centerY);

// Applies the vignette to the destination over the overlap of the two images (the first-pixel
// tasks pass their working strip as both). Sets the progress sink to 1 at the end.
void applyVignette(const RenderParameters& params, ProgressUpdateSink& progress, const KSImageBuffer& source,
                   KSImageBuffer& destination);
