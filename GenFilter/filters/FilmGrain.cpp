#include "GenFilter/filters/FilmGrain.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "FrameworkLib/mediaitems/EditParamReader.h"
#include "FrameworkLib/mediaitems/MediaParams.h"
#include "FrameworkLib/render/RenderParameters.h"
#include "FrameworkLib/settings/ParameterKey.h"
#include "GenFilter/filters/FilmLookPredicates.h"
#include "kslib/KSImageBuffer.h"
#include "kslib/KSTypeDefinitions.h"
#include "kslib/RandomGenerator.h"

namespace {

// Sizes and amounts come from edits, presets and sidecars: the ranges keep cells and loops
// bounded.
constexpr ParamRange CGst{paramKey("CGst"), 0.0, 0.0, 200.0};
constexpr ParamRange CGsh{paramKey("CGsh"), 25.0, -100.0, 100.0};
constexpr ParamRange CGmi{paramKey("CGmi"), 35.0, -100.0, 100.0};
constexpr ParamRange CGhi{paramKey("CGhi"), 10.0, -100.0, 100.0};
constexpr ParamRange CGgo{paramKey("CGgo"), 50.0, 0.0, 100.0};
constexpr ParamRange CGsr{paramKey("CGsr"), 1.0, 0.1, 10.0};
constexpr ParamRange CGsa{paramKey("CGsa"), 1.5, 0.1, 100.0};
constexpr ParamRange GrMi{paramKey("GrMi"), 0.5, 0.0, 2.0};
constexpr ParamRange GrHi{paramKey("GrHi"), 1.0, 0.0, 2.0};

constexpr float kOffsetX[5] = {0.0f, 23.1f, 57.5f, 117.4f, 202.2f};
constexpr float kOffsetY[5] = {0.0f, 32.3f, 69.2f, 138.6f, 277.7f};

inline int floorToInt(float v)
{
    return int(std::floor(v));
}

} // namespace

// ---- lattice noise -----------------------------------------------------------------------

NewField::NewField(int seed, bool isPeriodic, int width, int height)
    : periodic(isPeriodic), periodWidth(width), periodHeight(height)
{
    RandomGenerator random(seed);
    for (int i = 0; i < 4096; ++i) {
        permutation[i] = i;
        valueIndex[i] = i % 256;
    }
    for (int i = 0; i < 4096; ++i) {
        const int j = random.nextInt(4096);
        std::swap(permutation[i], permutation[j]);
        std::swap(valueIndex[i], valueIndex[j]);
    }
    ready = true;
}

template <typename T>
NoiseField<T>::NoiseField(int seed, bool isPeriodic, int width, int height, bool useQuintic, float featureX,
                          float featureY, float level, float scale)
    : NewField(seed, isPeriodic, width, height), values(new T[258])
{
    valueCount = tableSize + 2;
    initialize(seed, useQuintic, featureX, featureY, level, scale);
}

template <typename T>
void NoiseField<T>::initialize(int seed, bool useQuintic, float featureX, float featureY, float level, float scale)
{
    quintic = useQuintic;
    clampLevel = T(level);
    RandomGenerator random(seed);
    const double c2 = 2.0 * double(level);
    for (int k = 0; k < 258; ++k)
        values[k] = (T(float(c2 * (k / 257.0))) - T(level)) * T(1.2);
    for (int i = 0; i < 258; ++i)
        std::swap(values[i], values[random.nextInt(258)]);
    float cx = featureX, cy = featureY;
    if (periodic) {
        cellCountX = std::max(1, int(float(periodWidth) / featureX + 0.5f));
        cellCountY = std::max(1, int(float(periodHeight) / featureY + 0.5f));
        cx = float(periodWidth) / float(cellCountX);
        cy = float(periodHeight) / float(cellCountY);
    }
    cellSizeX = T(cx / scale);
    cellSizeY = T(cy / scale);
    frequencyX = T(1) / cellSizeX;
    frequencyY = T(1) / cellSizeY;
}

namespace {

inline int positiveMod(int v, int m)
{
    if (m <= 0)
        return v;
    const int r = v % m;
    return r < 0 ? r + m : r;
}

} // namespace

template <typename T> T NoiseField<T>::noise(T x, T y, int px, int py) const
{
    const T fxFloor = std::floor(x), fyFloor = std::floor(y);
    // Coordinates beyond the int range fold onto the lattice instead of converting undefinedly.
    const int ix = int(int64_t(fxFloor) & 0x7fffffff), iy = int(int64_t(fyFloor) & 0x7fffffff);
    const T fx = x - fxFloor, fy = y - fyFloor;
    auto fade
        = [this](T t) { return quintic ? ((T(6) * t - T(15)) * t + T(10)) * t * t * t : (T(3) - T(2) * t) * t * t; };
    const T sx = fade(fx), sy = fade(fy);
    // The next lattice line wraps past the int range as it always has, without signed overflow.
    int x0 = ix, x1 = int(uint32_t(ix) + 1u), y0 = iy, y1 = int(uint32_t(iy) + 1u);
    if (periodic) {
        x0 = positiveMod(x0, px);
        x1 = positiveMod(x1, px);
        y0 = positiveMod(y0, py);
        y1 = positiveMod(y1, py);
    }
    auto corner = [this](int cx, int cy, T dx, T dy) {
        const int h = valueIndex[permutation[cx & 4095] ^ (cy & 4095)];
        return values[h] * T(0.5) + values[h + 1] * dx + values[h + 2] * dy;
    };
    return (1 - sx) * (1 - sy) * corner(x0, y0, fx, fy) + sx * (1 - sy) * corner(x1, y0, fx - 1, fy)
        + (1 - sx) * sy * corner(x0, y1, fx, fy - 1) + sx * sy * corner(x1, y1, fx - 1, fy - 1);
}

template <typename T> T NoiseField<T>::rawValueAt(T x, T y) const
{
    if (!std::isfinite(x) || !std::isfinite(y))
        return T(0);
    return noise(x * frequencyX, y * frequencyY, cellCountX, cellCountY);
}

template <typename T> T NoiseField<T>::valueAt(T x, T y) const
{
    const T v = rawValueAt(x, y);
    if (v < -clampLevel)
        return -clampLevel;
    return std::min(clampLevel, v);
}

template class NoiseField<float>;

// ---- grain field -------------------------------------------------------------------------

void GrainNoiseField::buildPermutation(int seed)
{
    for (int i = 0; i < 8192; ++i) {
        position[i] = i;
        gradient[i] = i % 512;
    }
    RandomGenerator random(seed);
    for (int i = 0; i < 8192; ++i) {
        const int j = random.nextInt(8192);
        std::swap(position[i], position[j]);
        std::swap(gradient[i], gradient[j]);
    }
}

void GrainNoiseField::initialize(int seed, int octaves, float sizeX, float sizeY, float a, float p, float divisor)
{
    RandomGenerator random(seed);
    amplitude = a;
    persistence = p;
    for (int i = 0; i < 258; ++i) {
        const float t1 = float(random.nextDoubleTo(1.0) * 6.283185308);
        const float t2 = float(random.nextDoubleTo(1.0) * 6.283185308);
        const float t3 = float(random.nextDoubleTo(1.0) * 6.283185308);
        slopeX[2 * i] = a * std::cos(t1);
        slopeX[2 * i + 1] = a * std::sin(t1);
        slopeY[2 * i] = a * std::cos(t2);
        slopeY[2 * i + 1] = a * std::sin(t2);
        base[2 * i] = 0.5f * a * std::cos(t3);
        base[2 * i + 1] = 0.5f * a * std::sin(t3);
    }
    for (int i = 0; i < 516; ++i) {
        std::swap(slopeX[i], slopeX[random.nextInt(515)]);
        std::swap(slopeY[i], slopeY[random.nextInt(515)]);
        std::swap(base[i], base[random.nextInt(515)]);
    }
    cellX = sizeX / divisor;
    cellY = sizeY / divisor;
    frequencyX = 1.0f / cellX;
    frequencyY = 1.0f / cellY;

    float all[5];
    float sum = 0.0f, w = 1.0f;
    const float norm = 1.0f + p + p * p + p * p * p + p * p * p * p;
    for (int k = 0; k < 5; ++k, w *= p)
        all[k] = w / norm;
    if (octaves < 1) {
        octaveCount = 0;
        while (octaveCount < 5 && all[octaveCount] >= 0.03f)
            ++octaveCount;
    } else {
        octaveCount = std::min(octaves, 5);
    }
    for (int k = 0; k < octaveCount; ++k)
        sum += all[k];
    for (int k = 0; k < 5; ++k)
        weights[k] = k < octaveCount && sum > 0.0f ? all[k] / sum * 1.33f : 0.0f;
}

void GrainNoiseField::sampleRow(int x0, int y, float* out, int n) const
{
    for (int i = 0; i < n; ++i)
        out[i] = 0.0f;
    for (int k = 0; k < octaveCount; ++k) {
        const float octave = float(1 << k);
        const float Y = kOffsetY[k] + float(y) * frequencyY * octave;
        const int iy = floorToInt(Y);
        const float fy = Y - float(iy);
        const float sy = smoothStep(fy);
        for (int i = 0; i < n; ++i) {
            const float X = kOffsetX[k] + float(x0 + i) * frequencyX * octave;
            const int ix = floorToInt(X);
            const float fx = X - float(ix);
            const float sx = smoothStep(fx);
            auto corner = [this](int cx, int cy, float dx, float dy) {
                const int g = gradient[position[cx & 8191] ^ (cy & 8191)];
                return slopeX[g] * dx + slopeY[g] * dy + base[g];
            };
            const float v = corner(ix, iy, fx, fy) * (1 - sx) * (1 - sy)
                + corner(ix + 1, iy, fx - 1, fy) * sx * (1 - sy) + corner(ix, iy + 1, fx, fy - 1) * (1 - sx) * sy
                + corner(ix + 1, iy + 1, fx - 1, fy - 1) * sx * sy;
            out[i] += weights[k] * v;
        }
    }
    for (int i = 0; i < n; ++i)
        out[i] = std::clamp(out[i], -amplitude, amplitude);
}

void sampleGreyGrainNoiseRow(const GrainNoiseField& field, int x0, int y, float* out, int n)
{
    field.sampleRow(x0, y, out, n);
}

// ---- grain parameters --------------------------------------------------------------------

float grainStrength(const MediaParams& params)
{
    return float(EditParams::readDouble(params, CGst) * 0.01);
}

float grainRoughness(const MediaParams& params)
{
    return std::clamp(float(EditParams::readInt(params, CGgo)) * 0.01f + 0.3f * pushProcessingAmount(params), 0.0f,
                      1.0f);
}

float grainSize(const MediaParams& params, float& fraction, const IntRect& fullResolution, double renderScale)
{
    float s;
    if (EditParams::readBool(params, paramKey("CGau"), true)) {
        const double m = double(std::min(fullResolution.Width(), fullResolution.Height()));
        const int format = EditParams::readCode(params, paramKey("CGff"), paramKey("fiF1"));
        const double film = format == paramKey("fiF3") ? 101.6 : format == paramKey("fiF2") ? 56.0 : 24.0;
        s = float(std::max(1.5, EditParams::readDouble(params, CGsr) * 2.5 * (m / film / 125.0)));
    } else {
        s = EditParams::readFloat(params, CGsa);
    }
    const float scale = renderScale > 0.0 && std::isfinite(renderScale) ? float(renderScale) : 1.0f;
    const float d = (pushProcessingAmount(params) * 0.39999998f + 1.0f) * s / scale;
    fraction = std::min(1.0f, d);
    return std::max(1.0f, d);
}

IntRect fullResolutionRect(const RenderParameters& params)
{
    if (!params.sourceBounds.IsEmpty())
        return params.sourceBounds;
    const double s = renderScaleOf(params);
    const IntRect& r = params.outputBounds;
    return IntRect(0, 0, int(r.Width() * s), int(r.Height() * s));
}

double renderScaleOf(const RenderParameters& params)
{
    const double s = params.inverseScale;
    return s > 0.0 && std::isfinite(s) ? s : 1.0;
}

// ---- black-and-white grain ---------------------------------------------------------------

void applyBlackAndWhiteGrain(const RenderParameters& render, int seedOffset, KSImageBuffer& image)
{
    const MediaParams& params = render.parameters;
    float f = 1.0f;
    const float size = grainSize(params, f, fullResolutionRect(render), renderScaleOf(render));
    const float push = 0.2f * pushProcessingAmount(params);
    auto band = [&](const ParamRange& r) {
        return f * grainStrength(params)
            * std::clamp(float(EditParams::readDouble(params, r)) / 100.0f + push, 0.0f, 1.0f);
    };
    const float W = band(CGsh), X = band(CGmi), Y = band(CGhi);
    if (W == 0.0f && X == 0.0f && Y == 0.0f)
        return;
    const float R = grainRoughness(params);
    const float Z = 0.3f / ((R * 0.29999998f + 0.35f) * 2.0f);
    const float h = 0.6f * R + 0.2f;
    const bool identity = std::fabs(h - 0.5f) < 0.00001f;
    const float H = identity ? 0.0f : 0.5f * h / (h - 0.5f);
    const float I = (H - 1.0f) * H;

    const int seed = int(uint32_t(seedOffset) + uint32_t(EditParams::readCode(params, paramKey("RndS"), 1)));
    auto field = std::make_unique<GrainNoiseField>();
    field->buildPermutation(seed);
    field->initialize(seed, 0, size, size, 1.0f, 0.5f, 1.0f);

    const IntRect& r = image.bounds;
    if (r.IsEmpty() || image.sampleBytes != 4)
        return;
    const float m1 = EditParams::readFloat(params, GrMi);
    const float m2 = EditParams::readFloat(params, GrHi);
    std::vector<float> noise(size_t(r.Width()));
    const int step = image.pixelStride;
    for (int y = r.top; y < r.bottom; ++y) {
        if (render.abortTester)
            render.abortTester->CheckAbort();
        sampleGreyGrainNoiseRow(*field, r.left, y, noise.data(), r.Width());
        float* p = reinterpret_cast<float*>(image.PixelAddress(r.left, y));
        for (int i = 0; i < r.Width(); ++i, p += step) {
            const float F = p[0];
            const float K = smoothRamp(F, -0.5f, 0.0f) - smoothRamp(F, 0.0f, m1);
            const float L = smoothRamp(F, 0.0f, m1) - smoothRamp(F, m1, m2);
            const float G = smoothRamp(F, m1, m2) - smoothRamp(F, 1.0f, 1.5f);
            float n = noise[size_t(i)];
            if (!identity) {
                const float a = std::clamp(I / (1.0f - std::fabs(n) - H) + H, 0.0f, 1.0f);
                n = n < 0.0f ? -a : (n > 0.0f ? a : 0.0f);
            }
            const float v = F + (K * W + L * X + G * Y) * Z * n;
            p[0] = v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; // NaN to 0
        }
    }
}
