#pragma once

#include <memory>

#include "kslib/KSRect.h"

class KSImageBuffer;
class MediaParams;
struct RenderParameters;

// Film grain and the lattice noise fields of the film looks. Every field is a pure function of
// its seed and of absolute pixel positions, so tiles rendered on different threads join
// without seams. Fields are built per task and only read afterwards.

// S(t) = (3 - 2t) t^2.
inline float smoothStep(float t)
{
    return (3.0f - 2.0f * t) * t * t;
}

// 0 below a, 1 above b, S((v - a) / (b - a)) between. With b <= a there is no between: a step
// that is 1 at or above a (instead of 0 / 0).
inline float smoothRamp(float v, float a, float b)
{
    if (!(b > a))
        return v >= a ? 1.0f : 0.0f;
    if (v < a)
        return 0.0f;
    if (v > b)
        return 1.0f;
    return smoothStep((v - a) / (b - a));
}

// Base tables of the lattice noise: a shuffled permutation of 0..4095 and, shuffled with it,
// indexes into the value table (i mod 256).
class NewField
{
public:
    NewField(int seed, bool periodic, int periodWidth, int periodHeight);
    virtual ~NewField() = default;

    bool periodic = false;
    int periodWidth = 0;
    int periodHeight = 0;
    int tableSize = 256;
    bool ready = false;
    int permutation[4096];
    int valueIndex[4096];
};

// Value-and-gradient lattice noise over 258 evenly spaced values from -1.2c to 1.2c.
template <typename T> class NoiseField : public NewField
{
public:
    NoiseField(int seed, bool periodic, int periodWidth, int periodHeight, bool quintic, float featureX, float featureY,
               float clampLevel, float scale);
    ~NoiseField() override = default;

    void initialize(int seed, bool quintic, float featureX, float featureY, float clampLevel, float scale);
    // The raw noise at a point in lattice units; cell counts are used by periodic fields.
    T noise(T x, T y, int cellCountX, int cellCountY) const;
    // The noise at (x, y) x frequency, limited to [-c, c] (rawValueAt without the limit).
    virtual T valueAt(T x, T y) const;
    virtual T rawValueAt(T x, T y) const;
    virtual T valueAtPixel(int x, int y) const { return valueAt(T(x), T(y)); }
    virtual T rawValueAtPixel(int x, int y) const { return rawValueAt(T(x), T(y)); }

    T clampLevel = 0;
    T cellSizeX = 1, cellSizeY = 1;
    T frequencyX = 1, frequencyY = 1;
    int cellCountX = 0, cellCountY = 0;
    int valueCount = 258;
    bool quintic = false;
    std::unique_ptr<T[]> values;
};

extern template class NoiseField<float>;

// The octave noise of the film grain: up to five octaves of lattice noise over 8192-entry
// tables, each corner a plane (two slopes and a base).
class GrainNoiseField
{
public:
    // The shuffled position and gradient tables of a seed (built before initialize).
    void buildPermutation(int seed);
    // Value tables and octave weights; octaves below 1 picks the count from the weights.
    void initialize(int seed, int octaves, float sizeX, float sizeY, float amplitude, float persistence, float divisor);
    // One value per pixel of the row starting at (x0, y), limited to +-amplitude.
    void sampleRow(int x0, int y, float* out, int n) const;

    int octaveCount = 0;
    float weights[5] = {};
    float amplitude = 1.0f;
    float cellX = 1.0f, cellY = 1.0f;
    float frequencyX = 1.0f, frequencyY = 1.0f;
    float persistence = 0.5f;
    int valueCount = 516;
    int position[8192];
    int gradient[8192];
    float slopeX[516];
    float slopeY[516];
    float base[516];
};

void sampleGreyGrainNoiseRow(const GrainNoiseField& field, int x0, int y, float* out, int n);

float grainStrength(const MediaParams& params);
float grainRoughness(const MediaParams& params);
// The grain cell in render pixels (at least 1); fraction gets the part of a pixel (at most 1)
// that a smaller cell would cover, by which the caller scales the amounts.
float grainSize(const MediaParams& params, float& fraction, const IntRect& fullResolution, double renderScale);
// The full-resolution image rectangle of a render (its source bounds, or the full image in
// render pixels times the scale when the source bounds are not set).
IntRect fullResolutionRect(const RenderParameters& params);
// The render scale (full-resolution pixels per render pixel); 1 when unusable.
double renderScaleOf(const RenderParameters& params);

// Adds the tone-weighted grain to channel 0 of a float image in place. The seed is 'RndS' plus
// seedOffset, wrapping as unsigned.
void applyBlackAndWhiteGrain(const RenderParameters& params, int seedOffset, KSImageBuffer& image);
