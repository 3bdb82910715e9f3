#include "FrameworkLib/raw/MosaicContext.h"

#include <algorithm>
#include <limits>
#include <new>

#include "FrameworkLib/raw/LabFunctionTable.h"
#include "kslib/KSImageBuffer.h"

namespace {

bool allocatePixels(MosaicContext& c)
{
    const size_t samples = c.n == 6 ? 4 : 3;
    const size_t w = size_t(c.width);
    const size_t h = size_t(c.height);
    if (w != 0 && h > std::numeric_limits<size_t>::max() / w / samples / 2) {
        c.failed = 1;
        return false;
    }
    uint16_t* p = new (std::nothrow) uint16_t[w * h * samples + 1]();
    if (!p) {
        c.failed = 1;
        return false;
    }
    (c.n == 6 ? c.pixels4 : c.pixels3).reset(p);
    return true;
}

// Pattern entry (i, j) is the given entry at absolute (top + i, left + j), 3 folded into 1.
void rebasePattern(MosaicContext& c, const CfaPattern& given)
{
    c.pattern.assign(size_t(c.n), std::vector<int>(size_t(c.n), 0));
    for (int i = 0; i < c.n; ++i)
        for (int j = 0; j < c.n; ++j) {
            const int v = cfaColourAt(given, c.rect.left + j, c.rect.top + i);
            c.pattern[size_t(i)][size_t(j)] = v == 3 ? 1 : v;
        }
}

bool begin(MosaicContext& c, const IntRect& rect, const CfaPattern& pattern)
{
    c.failed = 0;
    c.pixels3.reset();
    c.pixels4.reset();
    c.pattern.clear();
    c.rect = rect;
    c.width = rect.IsEmpty() ? 0 : rect.Width();
    c.height = rect.IsEmpty() ? 0 : rect.Height();
    c.n = int(pattern.size());
    // A pattern whose rows are shorter than its row count cannot be indexed.
    if (!pattern.empty() && !isSquareCfa(pattern)) {
        c.failed = 1;
        return false;
    }
    return allocatePixels(c);
}

void finish(MosaicContext& c, const CfaPattern& pattern)
{
    if (c.n > 0)
        rebasePattern(c, pattern);
    FillLabFunctionTable(c.labTable);
}

} // namespace

void MosaicContext::fromImage(MosaicContext& c, const KSImageBuffer& image, const CfaPattern& pattern)
{
    // The copy records the image bounds so that the write-back finds its pixels again.
    if (!begin(c, image.bounds, pattern))
        return;
    if (image.sampleBytes != 2 || !image.data) {
        c.failed = 1;
        c.pixels3.reset();
        c.pixels4.reset();
        return;
    }
    const int samples = c.n == 6 ? 4 : 3;
    uint16_t* out = c.n == 6 ? c.pixels4.get() : c.pixels3.get();
    const bool mono = image.organization.channelCount < 3;
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) {
            uint16_t* o = out + (size_t(y) * size_t(c.width) + size_t(x)) * size_t(samples);
            const int ix = c.rect.left + x;
            const int iy = c.rect.top + y;
            for (int k = 0; k < 3; ++k)
                o[k] = *reinterpret_cast<const uint16_t*>(image.SampleAddress(ix, iy, mono ? 0 : k));
        }
    finish(c, pattern);
}

void MosaicContext::fromValues(MosaicContext& c, const float* values, const IntRect& rect, const CfaPattern& pattern)
{
    if (!begin(c, rect, pattern))
        return;
    const int samples = c.n == 6 ? 4 : 3;
    uint16_t* out = c.n == 6 ? c.pixels4.get() : c.pixels3.get();
    const size_t count = size_t(c.width) * size_t(c.height);
    for (size_t i = 0; i < count; ++i) {
        // Out-of-range values (and NaN) are clamped rather than converted undefined.
        const float f = values[i];
        const uint16_t v = f >= 65535.0f ? 65535 : (f > 0.0f ? uint16_t(f) : 0);
        for (int k = 0; k < 3; ++k)
            out[i * size_t(samples) + size_t(k)] = v;
    }
    finish(c, pattern);
}

void MosaicContext::toLab(const MosaicContext& c, const uint16_t* rgb, int16_t* lab)
{
    if (!rgb || !lab || c.labTable.size() < 65536)
        return;
    int32_t out[3];
    LabFromRgb16(c.labTable.data(), rgb[0], rgb[1], rgb[2], out);
    for (int k = 0; k < 3; ++k)
        lab[k] = int16_t(out[k]);
}

void fillXTransBorder(MosaicContext& c, int border)
{
    if (c.n != 6 || !c.pixels4 || c.pattern.size() != 6)
        return;
    const int w = c.width;
    const int h = c.height;
    const int b = std::min({border, w / 2, h / 2});
    if (h < 1 || b <= 0)
        return;
    uint16_t* px = c.pixels4.get();
    for (int row = 0; row < h; ++row) {
        for (int col = 0; col < w; ++col) {
            if (col == b && row >= b && row < h - b)
                col = w - b;
            unsigned sum[3] = {0, 0, 0};
            unsigned count[3] = {0, 0, 0};
            for (int y = row - 1; y <= row + 1; ++y) {
                if (y < 0 || y >= h)
                    continue;
                for (int x = col - 1; x <= col + 1; ++x) {
                    if (x < 0 || x >= w)
                        continue;
                    const int f = c.pattern[size_t(y % 6)][size_t(x % 6)];
                    if (f < 0 || f > 2)
                        continue;
                    sum[f] += px[(size_t(y) * size_t(w) + size_t(x)) * 4 + size_t(f)];
                    ++count[f];
                }
            }
            const int own = c.pattern[size_t(row % 6)][size_t(col % 6)];
            uint16_t* p = px + (size_t(row) * size_t(w) + size_t(col)) * 4;
            for (int k = 0; k < 3; ++k)
                if (k != own && count[k] > 0)
                    p[k] = uint16_t(sum[k] / count[k]);
        }
    }
}
