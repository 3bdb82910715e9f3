#include "FrameworkLib/rawdevelop/RawDevelopUtils.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "FrameworkLib/raw/CameraColorModel.h"
#include "FrameworkLib/raw/LibRawAdapter.h"
#include "FrameworkLib/rawdevelop/RawReaderContext.h"
#include "kslib/KSImageBuffer.h"

namespace {

bool isRgb(const KSImageBuffer& image)
{
    return (image.sampleBytes == 1 || image.sampleBytes == 2) && image.data && image.pixelBytes >= 3 * image.sampleBytes
        && image.planeBytes == image.sampleBytes;
}

// Sample c of the pixel at (column, row) counted from the image's top-left corner.
double sampleAt(const KSImageBuffer& image, int column, int row, int c)
{
    const unsigned char* p = image.PixelAddress(image.bounds.left + column, image.bounds.top + row);
    return image.sampleBytes == 1 ? double(p[c]) : double(reinterpret_cast<const uint16_t*>(p)[c]);
}

void copyPixel(const KSImageBuffer& source, int sx, int sy, const KSImageBuffer& destination, int dx, int dy)
{
    std::memcpy(destination.PixelAddress(destination.bounds.left + dx, destination.bounds.top + dy),
                source.PixelAddress(source.bounds.left + sx, source.bounds.top + sy), size_t(3 * source.sampleBytes));
}

void swapPixels(KSImageBuffer& image, int x1, int y1, int x2, int y2)
{
    unsigned char tmp[6];
    const size_t n = size_t(3 * image.sampleBytes);
    unsigned char* a = image.PixelAddress(image.bounds.left + x1, image.bounds.top + y1);
    unsigned char* b = image.PixelAddress(image.bounds.left + x2, image.bounds.top + y2);
    std::memcpy(tmp, a, n);
    std::memcpy(a, b, n);
    std::memcpy(b, tmp, n);
}

QString cameraName(const LibRawFacts& decoder)
{
    return QStringLiteral("%1 %2").arg(decoder.make, decoder.model);
}

void fujiRotate(const KSImageBuffer& source, KSImageBuffer& destination, int w0)
{
    if (!isRgb(source) || !isRgb(destination) || source.sampleBytes != destination.sampleBytes)
        return;
    const float step = 0.70710677f;
    const int sw = source.bounds.Width(), sh = source.bounds.Height();
    const bool wide = destination.sampleBytes == 2;
    for (int row = 0; row < destination.bounds.Height(); ++row)
        for (int col = 0; col < destination.bounds.Width(); ++col) {
            const float r = float(w0) + float(row - col) * step;
            const float c = float(row + col) * step;
            if (r < 0.f || r > float(sh - 2) || c > float(sw - 2))
                continue;
            const int r0 = int(std::floor(r)), c0 = int(std::floor(c));
            const float fr = r - float(r0), fc = c - float(c0);
            unsigned char* out = destination.PixelAddress(destination.bounds.left + col, destination.bounds.top + row);
            for (int k = 0; k < 3; ++k) {
                const float v
                    = (float(sampleAt(source, c0, r0, k)) * (1.f - fc) + float(sampleAt(source, c0 + 1, r0, k)) * fc)
                        * (1.f - fr)
                    + (float(sampleAt(source, c0, r0 + 1, k)) * (1.f - fc)
                       + float(sampleAt(source, c0 + 1, r0 + 1, k)) * fc)
                        * fr;
                if (wide)
                    reinterpret_cast<uint16_t*>(out)[k] = uint16_t(std::min(65535.f, std::max(0.f, std::trunc(v))));
                else
                    out[k] = static_cast<unsigned char>(std::min(255.f, std::max(0.f, std::floor(v + 0.5f))));
            }
        }
}

} // namespace

void AdjustRectToAspect(const RawReaderContext& record, IntRect& rect)
{
    if (record.aspectWidth <= 0 || record.aspectHeight <= 0 || rect.IsEmpty())
        return;
    // The aspect follows the rectangle's own orientation.
    double aw = record.aspectWidth, ah = record.aspectHeight;
    if ((rect.Width() >= rect.Height()) != (aw >= ah))
        std::swap(aw, ah);
    const double w = rect.Width(), h = rect.Height();
    if (w / h > aw / ah) {
        const int width = int(std::lround(h * aw / ah));
        rect.left += (rect.Width() - width) / 2;
        rect.right = rect.left + width;
    } else {
        const int height = int(std::lround(w * ah / aw));
        rect.top += (rect.Height() - height) / 2;
        rect.bottom = rect.top + height;
    }
}

void ApplyModelCropQuirks(const RawReaderContext& record, const LibRawFacts& decoder, int& first, int& second,
                          IntRect& rect)
{
    const QString name = cameraName(decoder);
    if (name.contains(QLatin1String("Panasonic DMC-FZ100")) || name.contains(QLatin1String("Panasonic DMC-FZ200"))
        || name.contains(QLatin1String("Panasonic DMC-GF2"))) {
        first = 0;
        second = 0;
        AdjustRectToAspect(record, rect);
    } else if (name.contains(QLatin1String("Sony ILCE-7S"))) {
        AdjustRectToAspect(record, rect);
    }
}

void ApplyNikonD1XQuirk(RawReaderContext& record, const LibRawFacts& decoder)
{
    if (record.size.heightDoubled || record.sizeFixed)
        return;
    if (cameraName(decoder).contains(QLatin1String("Nikon D1X"))) {
        record.size.heightDoubled = true;
        record.size.visibleHeight *= 2;
    }
}

bool CameraWhiteLevels(const LibRawFacts& decoder, const CfaPattern& pattern, float levels[4], float black)
{
    const size_t n = pattern.size();
    if (n == 0)
        return false;
    for (const auto& row : pattern)
        if (row.size() < n)
            return false;
    double sum[4] = {}, count[4] = {};
    for (size_t r = 0; r < 8; ++r)
        for (size_t c = 0; c < 8; ++c) {
            const float v = float(decoder.white[r][c]) - black;
            const int k = pattern[r % n][c % n];
            if (v > 0.f && k >= 0 && k < 4) {
                count[k] += 1.0;
                sum[k] += double(v);
            }
        }
    float mean[4] = {};
    for (int k = 0; k < 4; ++k)
        if (count[k] > 0.0)
            mean[k] = float(sum[k] / count[k]);
    if (!(mean[0] > 0.f && mean[1] > 0.f && mean[2] > 0.f))
        return false;
    levels[0] = mean[0];
    levels[1] = mean[1];
    levels[2] = mean[2];
    levels[3] = mean[3] == 0.f ? mean[1] : mean[3];
    return true;
}

void NeutralChannelLevels(const RawCameraMatrix& matrix, float levels[4], float high, float low)
{
    const float d = high - low;
    float s[3];
    for (size_t i = 0; i < 3; ++i)
        s[i] = d * (matrix[i][0] + matrix[i][1] + matrix[i][2]);
    const float m = (s[0] + s[1] + s[2]) / 3.f;
    const float deltas[3] = {s[0] - m, s[1] - m, s[2] - m};
    CameraColorModel::Matrix4x3 a = {};
    for (size_t i = 0; i < 3; ++i)
        for (size_t j = 0; j < 3; ++j)
            a[i][j] = matrix[i][j];
    const CameraColorModel::Matrix3x4 p = CameraColorModel::pseudoInverse(a, 3);
    for (size_t c = 0; c < 3; ++c) {
        float v = low;
        for (size_t j = 0; j < 3; ++j)
            v += p[c][j] * deltas[j];
        levels[c] = v;
    }
    levels[3] = levels[1];
    const float smallest = std::min(levels[0], std::min(levels[1], levels[2]));
    if (smallest < 0.f) {
        for (int c = 0; c < 3; ++c)
            levels[c] -= smallest;
        levels[3] = levels[1];
    }
}

int IsoNoiseFactors(int iso, float factors[2], float scale)
{
    const int used = iso >= 1 ? iso : 100;
    const float x = float(used) * (scale > 0.f ? scale : 1.f) / 100.f;
    factors[0] = 0.00002f * x;
    factors[1] = 0.00000045f * x;
    return used;
}

void BuildGammaCurve(int mode, int maximum, std::vector<int32_t>& curve, double power, double toeSlope)
{
    // g: power, toe slope, then the knee, the knee in the other domain and the offset that
    // join the linear toe smoothly to the power segment.
    double g[6] = {power, toeSlope, 0.0, 0.0, 0.0, 0.0};
    double bound[2] = {0.0, 0.0};
    bound[g[1] >= 1.0 ? 1 : 0] = 1.0;
    if (g[1] != 0.0 && (g[1] - 1.0) * (g[0] - 1.0) <= 0.0) {
        for (int i = 0; i < 48; ++i) {
            g[2] = (bound[0] + bound[1]) / 2.0;
            if (g[0] != 0.0)
                bound[(std::pow(g[2] / g[1], -g[0]) - 1.0) / g[0] - 1.0 / g[2] > -1.0 ? 1 : 0] = g[2];
            else
                bound[g[2] / std::exp(1.0 - 1.0 / g[2]) < g[1] ? 1 : 0] = g[2];
        }
        g[3] = g[2] / g[1];
        if (g[0] != 0.0)
            g[4] = g[2] * (1.0 / g[0] - 1.0);
    }
    if (mode < 1 || maximum <= 0)
        return;
    curve.assign(65536, 65535);
    const bool encode = mode >= 2;
    for (int i = 0; i < 65536; ++i) {
        const double r = double(i) / double(maximum);
        if (r >= 1.0)
            continue;
        double v;
        if (encode)
            v = r < g[3] ? r * g[1]
                         : (g[0] != 0.0 ? std::pow(r, g[0]) * (1.0 + g[4]) - g[4] : std::log(r) * g[2] + 1.0);
        else
            v = r < g[2] ? r / g[1]
                         : (g[0] != 0.0 ? std::pow((r + g[4]) / (1.0 + g[4]), 1.0 / g[0]) : std::exp((r - 1.0) / g[2]));
        curve[size_t(i)] = int32_t(65536.0 * v);
    }
}

void FujiRotateUpright(const KSImageBuffer& source, KSImageBuffer& destination, int fujiWidth, int shrink)
{
    const int s = std::max(shrink, 1);
    fujiRotate(source, destination, (fujiWidth + s - 1) / s);
}

void FujiRotateUpright(const KSImageBuffer& source, const std::shared_ptr<KSImageBuffer>& destination, int fujiWidth,
                       int shrink)
{
    if (destination)
        FujiRotateUpright(source, *destination, fujiWidth, shrink);
}

void FujiRotateUprightFloor(const KSImageBuffer& source, KSImageBuffer& destination, int fujiWidth, int shrink)
{
    fujiRotate(source, destination, fujiWidth / std::max(shrink, 1));
}

void FujiRotateUprightFloor(const KSImageBuffer& source, const std::shared_ptr<KSImageBuffer>& destination,
                            int fujiWidth, int shrink)
{
    if (destination)
        FujiRotateUprightFloor(source, *destination, fujiWidth, shrink);
}

void DoubleRows(const RawReaderContext& record, KSImageBuffer& image)
{
    if (!record.size.heightDoubled || !isRgb(image) || image.bounds.Height() < 2 || image.bounds.Width() < 1)
        return;
    const int half = image.bounds.Height() / 2;
    const size_t rowBytes = size_t(image.bounds.Width()) * size_t(image.pixelBytes);
    for (int n = half - 1; n >= 0; --n) {
        const unsigned char* from = image.PixelAddress(image.bounds.left, image.bounds.top + n);
        if (2 * n + 1 != n)
            std::memmove(image.PixelAddress(image.bounds.left, image.bounds.top + 2 * n + 1), from, rowBytes);
        if (2 * n != n)
            std::memmove(image.PixelAddress(image.bounds.left, image.bounds.top + 2 * n), from, rowBytes);
    }
}

void CopyHighBytes(const KSImageBuffer& source, KSImageBuffer& destination)
{
    if (!(source.bounds == destination.bounds) || destination.sampleBytes != 1 || source.sampleBytes != 2
        || !isRgb(source) || !isRgb(destination))
        return;
    const IntRect& b = source.bounds;
    for (int y = b.top; y < b.bottom; ++y)
        for (int x = b.left; x < b.right; ++x) {
            const auto* in = reinterpret_cast<const uint16_t*>(source.PixelAddress(x, y));
            unsigned char* out = destination.PixelAddress(x, y);
            for (int c = 0; c < 3; ++c)
                out[c] = static_cast<unsigned char>(in[c] >> 8);
        }
}

void CopyRgbBlock(const KSImageBuffer& source, KSImageBuffer& destination, int columnOffset, int rowOffset)
{
    if (source.sampleBytes != destination.sampleBytes || !isRgb(source) || !isRgb(destination) || columnOffset < 0
        || rowOffset < source.bounds.top)
        return;
    const int width = std::min(destination.bounds.Width(), source.bounds.Width() - columnOffset);
    const int height = std::min(destination.bounds.Height(), source.bounds.bottom - rowOffset);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            copyPixel(source, columnOffset + x, rowOffset - source.bounds.top + y, destination, x, y);
}

void CopyRgbBlock(const KSImageBuffer& source, const std::shared_ptr<KSImageBuffer>& destination, int columnOffset,
                  int rowOffset)
{
    if (destination)
        CopyRgbBlock(source, *destination, columnOffset, rowOffset);
}

void FlipImage(KSImageBuffer& image, int kind)
{
    if (!isRgb(image))
        return;
    const int w = image.bounds.Width(), h = image.bounds.Height();
    if ((kind == 1 || kind == 3) && w >= 2 && (kind == 1 || h >= 2))
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w / 2; ++x)
                swapPixels(image, x, y, w - 1 - x, y);
    if ((kind == 2 || kind == 3) && h >= 2 && w >= 1)
        for (int y = 0; y < h / 2; ++y)
            for (int x = 0; x < w; ++x)
                swapPixels(image, x, y, x, h - 1 - y);
}

void FlipImage(const std::shared_ptr<KSImageBuffer>& image, int kind)
{
    if (image)
        FlipImage(*image, kind);
}

void TransposeImage(const KSImageBuffer& source, KSImageBuffer& destination, int kind)
{
    if (kind < 4 || kind > 7 || source.sampleBytes != destination.sampleBytes || !isRgb(source) || !isRgb(destination)
        || destination.bounds.Width() != source.bounds.Height() || destination.bounds.Height() != source.bounds.Width())
        return;
    for (int i = 0; i < destination.bounds.Height(); ++i)
        for (int j = 0; j < destination.bounds.Width(); ++j)
            copyPixel(source, i, j, destination, j, i);
    if (kind > 4)
        FlipImage(destination, kind - 4);
}

void TransposeImage(const KSImageBuffer& source, const std::shared_ptr<KSImageBuffer>& destination, int kind)
{
    if (destination)
        TransposeImage(source, *destination, kind);
}
