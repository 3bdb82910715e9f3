#include "GenFilter/filters/RawColourSteps.h"

#include <algorithm>
#include <cmath>

#include "GenFilter/filters/CfaPlanes.h"
#include "GenFilter/filters/RawKernelSupport.h"
#include "kslib/KSImageBuffer.h"

using namespace rawkernel;

namespace {

constexpr int kTableSize = 65536;

bool isRgb8(const KSImageBuffer& image)
{
    return image.sampleBytes == 1 && !image.organization.IsPlanar() && image.pixelStride >= 3 && image.data;
}

// The perceptual tone polynomial of the raw path, clamped to [0, 1].
double toneCurve(double x)
{
    const double y = x < 0.196078 ? 14.841116 * x * x + x - 46.038177 * x * x * x
                                  : 0.996283 * x * x * x - 2.829453 * x * x + 2.87626 * x - 0.0430912;
    return std::min(1.0, std::max(0.0, y));
}

template <typename F>
const std::vector<int32_t>& fullTable(const std::vector<int32_t>& given, std::vector<int32_t>& built, F f)
{
    if (given.size() >= size_t(kTableSize))
        return given;
    built.resize(kTableSize);
    for (int i = 0; i < kTableSize; ++i)
        built[size_t(i)] = int32_t(std::floor(f(double(i) / 65535.0) * 65535.0));
    return built;
}

int32_t clampTable(int32_t v)
{
    return std::min<int32_t>(65535, std::max<int32_t>(0, v));
}

// Calls f(r, g, b) -> new (r, g, b) in float sample units for every pixel of a 16-bit or
// 8-bit three-channel image and stores the clamped result.
template <typename F> void forEachPixel(KSImageBuffer& image, F f)
{
    const IntRect& b = image.bounds;
    if (isRgb16(image)) {
        for (int y = b.top; y < b.bottom; ++y) {
            uint16_t* p = pixel16(image, b.left, y);
            for (int x = b.left; x < b.right; ++x, p += image.pixelStride) {
                float v[3] = {float(p[0]), float(p[1]), float(p[2])};
                f(v);
                for (int c = 0; c < 3; ++c)
                    p[c] = uint16_t(clamp16(int64_t(std::trunc(std::min(v[c], 1e9f)))));
            }
        }
    } else if (isRgb8(image)) {
        for (int y = b.top; y < b.bottom; ++y) {
            unsigned char* p = image.PixelAddress(b.left, y);
            for (int x = b.left; x < b.right; ++x, p += image.pixelBytes) {
                float v[3] = {float(p[0]), float(p[1]), float(p[2])};
                f(v);
                for (int c = 0; c < 3; ++c)
                    p[c] = static_cast<unsigned char>(std::min(255.f, std::max(0.f, std::floor(v[c] + 0.5f))));
            }
        }
    }
}

} // namespace

void ConvertRawTile(const RawKernelContext&, KSImageBuffer& tile, int, int, int mode, const CfaPattern&, float level,
                    float toneParameter, const std::vector<float>& channelLevels, const CameraMatrix3x4& cameraMatrix,
                    int outputColorSpace, bool, const std::vector<int32_t>& gammaTable,
                    const std::vector<int32_t>& toneTableA, const std::vector<int32_t>&, float, float, float)
{
    if (mode < -2 || mode > 1 || !isRgb16(tile))
        return;
    const bool identity = mode == -2;
    CameraMatrix3x4 m = cameraMatrix;
    float white[4] = {1.f, 1.f, 1.f, 1.f};
    float black = level;
    if (identity) {
        m = {{{1.f, 0.f, 0.f, 0.f}, {0.f, 1.f, 0.f, 0.f}, {0.f, 0.f, 1.f, 0.f}}};
        black = 0.f;
    } else {
        for (size_t c = 0; c < 4 && c < channelLevels.size(); ++c)
            white[c] = channelLevels[c];
    }
    std::vector<int32_t> builtGamma, builtToneA;
    const double gamma = outputColorSpace == 1003 ? 1.8 : 2.2;
    const std::vector<int32_t>& gammaLut
        = fullTable(gammaTable, builtGamma, [gamma](double x) { return std::pow(x, 1.0 / gamma); });
    const std::vector<int32_t>& toneA = fullTable(toneTableA, builtToneA, toneCurve);
    const bool tone = (mode == -1 || mode == 0) && toneParameter != 0.f;

    float scale[4];
    for (int c = 0; c < 4; ++c) {
        const float span = white[c] * 65535.f - black;
        scale[c] = span > 0.f ? 1.f / span : 0.f;
    }
    const IntRect& b = tile.bounds;
    for (int y = b.top; y < b.bottom; ++y) {
        uint16_t* p = pixel16(tile, b.left, y);
        for (int x = b.left; x < b.right; ++x, p += tile.pixelStride) {
            const float camera[4] = {(float(p[0]) - black) * scale[0], (float(p[1]) - black) * scale[1],
                                     (float(p[2]) - black) * scale[2], (float(p[1]) - black) * scale[3]};
            for (int i = 0; i < 3; ++i) {
                float v = 0.f;
                for (int k = 0; k < 4; ++k)
                    v += m[size_t(i)][size_t(k)] * std::min(1.f, std::max(0.f, camera[k]));
                int32_t index = int32_t(std::min(1.f, std::max(0.f, v)) * 65535.f);
                if (tone)
                    index = clampTable(toneA[size_t(index)]);
                p[i] = uint16_t(clampTable(gammaLut[size_t(index)]));
            }
        }
    }
}

void ConvertDirectTile(const RawKernelContext&, KSImageBuffer& image, const float values[3],
                       const CameraMatrix3x4& matrix, float level)
{
    if (!isRgb16(image))
        return;
    float knee[3];
    for (int c = 0; c < 3; ++c)
        knee[c] = values[c] - 0.02f + level / 65535.f;
    const auto rollOff = [](float x, float k) { return x <= k ? x : k + 0.02f * (1.f - std::exp(-(x - k) / 0.02f)); };
    const IntRect& b = image.bounds;
    for (int y = b.top; y < b.bottom; ++y) {
        uint16_t* p = pixel16(image, b.left, y);
        for (int x = b.left; x < b.right; ++x, p += image.pixelStride) {
            const float r = rollOff(float(p[0]) / 65535.f, knee[0]);
            const float g = rollOff(float(p[1]) / 65535.f, knee[1]);
            const float bl = rollOff(float(p[2]) / 65535.f, knee[2]);
            const float camera[4] = {r, g, bl, g};
            for (size_t i = 0; i < 3; ++i) {
                float v = 0.f;
                for (size_t k = 0; k < 4; ++k)
                    v += matrix[i][k] * camera[k];
                p[i] = uint16_t(clamp16(int64_t(std::trunc(std::min(v * 65535.f, 1e9f)))));
            }
        }
    }
}

void ApplyColourMatrix(const RawKernelContext&, KSImageBuffer& image, const ColourMatrix3x3& matrix,
                       const float offset[3], float amount)
{
    forEachPixel(image, [&](float v[3]) {
        float out[3];
        for (size_t i = 0; i < 3; ++i) {
            const float mixed = matrix[i][0] * v[0] + matrix[i][1] * v[1] + matrix[i][2] * v[2] + offset[i];
            out[i] = v[i] * (1.f - amount) + mixed * amount;
        }
        for (int i = 0; i < 3; ++i)
            v[i] = out[i];
    });
}

void AdjustLuma(const RawKernelContext&, KSImageBuffer& image, const float values[3])
{
    forEachPixel(image, [&](float v[3]) {
        const float y = 0.299f * v[0] + 0.587f * v[1] + 0.114f * v[2];
        const float u = -0.147f * v[0] - 0.289f * v[1] + 0.436f * v[2];
        const float w = 0.615f * v[0] - 0.515f * v[1] - 0.1f * v[2];
        const float luma = y * values[0] + values[1];
        // The inverse of the matrix above.
        v[0] = luma + 1.13983f * w;
        v[1] = luma - 0.39465f * u - 0.5806f * w;
        v[2] = luma + 2.03211f * u;
    });
}

void ApplyFinishing(const RawKernelContext&, KSImageBuffer& image, const int32_t sliders[5])
{
    bool any = false;
    for (int i = 0; i < 5; ++i)
        any = any || sliders[i] != 0;
    if (!any)
        return;
    const float full = image.sampleBytes == 1 ? 255.f : 65535.f;
    const auto factor = [&](int i) { return float(std::max(sliders[i], -99) + 100) / 100.f; };
    forEachPixel(image, [&](float v[3]) {
        float r = v[0] / full, g = v[1] / full, bl = v[2] / full;
        if (sliders[0] != 0) {
            const float f = factor(0);
            r *= f;
            g *= f;
            bl *= f;
        }
        if (sliders[1] != 0) {
            const float f = factor(1);
            r = 0.5f + (r - 0.5f) * f;
            g = 0.5f + (g - 0.5f) * f;
            bl = 0.5f + (bl - 0.5f) * f;
        }
        if (sliders[2] != 0) {
            const float o = float(sliders[2]) / 200.f;
            r += o;
            g += o;
            bl += o;
        }
        if (sliders[3] != 0) {
            const float f = factor(3);
            const float y = 0.299f * r + 0.587f * g + 0.114f * bl;
            r = y + (r - y) * f;
            g = y + (g - y) * f;
            bl = y + (bl - y) * f;
        }
        if (sliders[4] != 0) {
            const float e = 1.f / factor(4);
            r = std::pow(std::max(r, 0.f), e);
            g = std::pow(std::max(g, 0.f), e);
            bl = std::pow(std::max(bl, 0.f), e);
        }
        v[0] = r * full;
        v[1] = g * full;
        v[2] = bl * full;
    });
}

bool SplitFourColourPlanes(const RawKernelContext&, const KSImageBuffer& image, KSImageBuffer* planes[4],
                           const CfaPattern& pattern)
{
    if (image.sampleBytes != 2 || pattern.size() != 8 || !isSquare(pattern))
        return false;
    for (int i = 0; i < 4; ++i)
        if (!planes[i] || planes[i]->sampleBytes != 2 || !image.bounds.EnclosedBy(planes[i]->bounds))
            return false;
    const std::shared_ptr<KSImageBuffer> view = KSImageBuffer::borrowedView(image, image.bounds);
    SplitCfaPlanesKernel(*view, *planes[0], *planes[1], *planes[2], *planes[3], pattern);
    for (int c = 0; c < 4; ++c)
        FillPlaneRowsKernel(*planes[c], pattern, c);
    return true;
}

void MergeFourColourPlanes(const RawKernelContext&, KSImageBuffer* const planes[4], KSImageBuffer& destination,
                           const float values[3], const CameraMatrix3x4& matrix)
{
    if (!isRgb16(destination))
        return;
    for (int i = 0; i < 4; ++i)
        if (!planes[i] || planes[i]->sampleBytes != 2 || !destination.bounds.EnclosedBy(planes[i]->bounds))
            return;
    const float level[4] = {values[0], values[1], values[2], values[1]};
    float scale[4];
    for (int c = 0; c < 4; ++c)
        scale[c] = level[c] > 0.f ? 1.f / (level[c] * 65535.f) : 0.f;
    const IntRect& b = destination.bounds;
    for (int y = b.top; y < b.bottom; ++y) {
        uint16_t* p = pixel16(destination, b.left, y);
        for (int x = b.left; x < b.right; ++x, p += destination.pixelStride) {
            float camera[4];
            for (int c = 0; c < 4; ++c)
                camera[c] = float(*reinterpret_cast<const uint16_t*>(planes[c]->PixelAddress(x, y))) * scale[c];
            for (size_t i = 0; i < 3; ++i) {
                float v = 0.f;
                for (size_t k = 0; k < 4; ++k)
                    v += matrix[i][k] * camera[k];
                p[i] = uint16_t(clamp16(int64_t(std::trunc(std::min(v * 65535.f, 1e9f)))));
            }
        }
    }
}
