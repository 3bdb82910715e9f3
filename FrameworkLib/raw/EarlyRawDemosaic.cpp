#include "FrameworkLib/raw/EarlyRawDemosaic.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "FrameworkLib/raw/BayerDemosaic.h"
#include "FrameworkLib/raw/XTransDemosaic.h"
#include "kslib/KSImageBuffer.h"
#include "kslib/KSTypeDefinitions.h"

namespace {

bool fillMosaic(const KSImageBuffer& source, KSImageBuffer& tile, const CfaPattern& pattern, AbortTester* abort)
{
    const int n = int(pattern.size());
    if (n == 0 || source.sampleBytes != 2 || tile.sampleBytes != 2 || tile.organization.channelCount < 3)
        return false;
    for (const auto& row : pattern)
        if (int(row.size()) != n)
            return false;
    auto colourAt = [&](int x, int y) {
        const int c = pattern[size_t(((y % n) + n) % n)][size_t(((x % n) + n) % n)];
        return c == 3 ? 1 : c;
    };
    auto sampleAt = [&](int x, int y) { return *reinterpret_cast<const uint16_t*>(source.PixelAddress(x, y)); };

    const IntRect area = tile.bounds.Intersection(source.bounds);
    const IntRect& sb = source.bounds;
    for (int y = area.top; y < area.bottom; ++y) {
        for (int x = area.left; x < area.right; ++x) {
            uint32_t sum[3] = {0, 0, 0};
            uint32_t count[3] = {0, 0, 0};
            const int own = colourAt(x, y);
            for (int radius = 1; radius <= 2; ++radius) {
                for (int dy = -radius; dy <= radius; ++dy) {
                    const int yy = y + dy;
                    if (yy < sb.top || yy >= sb.bottom)
                        continue;
                    for (int dx = -radius; dx <= radius; ++dx) {
                        const int xx = x + dx;
                        if (xx < sb.left || xx >= sb.right || (radius == 2 && std::max(std::abs(dx), std::abs(dy)) < 2))
                            continue;
                        const int c = colourAt(xx, yy);
                        if (c < 0 || c > 2)
                            continue;
                        sum[c] += sampleAt(xx, yy);
                        ++count[c];
                    }
                }
                if (count[0] && count[1] && count[2])
                    break;
            }
            auto* out = reinterpret_cast<uint16_t*>(tile.PixelAddress(x, y));
            for (int c = 0; c < 3; ++c) {
                uint16_t v = 0;
                if (c == own)
                    v = sampleAt(x, y);
                else if (count[c])
                    v = uint16_t((sum[c] + count[c] / 2) / count[c]);
                *reinterpret_cast<uint16_t*>(reinterpret_cast<unsigned char*>(out) + c * tile.planeBytes) = v;
            }
        }
        if (abort && ((y - area.top) & 63) == 63)
            abort->CheckAbort();
    }
    return true;
}

} // namespace

bool demosaicPlainFill(const KSImageBuffer& source, KSImageBuffer& tile, const CfaPattern& pattern, AbortTester* abort)
{
    return fillMosaic(source, tile, pattern, abort);
}

bool demosaicFullResolution(const KSImageBuffer& source, KSImageBuffer& tile, const CfaPattern& pattern,
                            AbortTester* abort)
{
    const int rows = int(pattern.size());
    if (rows != 2 && rows != 6)
        return false;
    auto run = [&](KSImageBuffer& out) {
        return rows == 2 ? BayerDemosaic(source, out, pattern, abort) : XTransDemosaic(source, out, pattern, abort);
    };
    // The smallest working region either demosaic accepts.
    constexpr int kMinimum = 11;
    const IntRect& sb = source.bounds;
    if (sb.IsEmpty() || sb.Width() < kMinimum || sb.Height() < kMinimum || !tile.bounds.EnclosedBy(sb))
        return fillMosaic(source, tile, pattern, abort);
    const IntRect grown = tile.bounds.Expanded(kMinimum, kMinimum).Intersection(sb);
    const int margin = rows == 2 ? kBayerTileMargin : kXTransTileMargin;
    const IntRect region = tile.bounds.Expanded(margin, margin).Intersection(sb);
    if (region.Width() >= kMinimum && region.Height() >= kMinimum)
        return run(tile);
    // A sliver at the mosaic's edge: demosaic a block around it (identical pixels, as every
    // tile equals the whole-image result) and copy the sliver out.
    KSImageBuffer block(tile.organization, grown, 2, false);
    if (!run(block))
        return false;
    return tile.CopyFrom(tile.bounds, block);
}
