#include "GenFilter/filters/TileCopy.h"

#include <cstring>

#include "kslib/KSImageBuffer.h"

void CopyTile16(const KSImageBuffer& source, KSImageBuffer& destination, const IntRect& limit)
{
    if (source.sampleBytes != 2 || destination.sampleBytes != 2 || !source.data || !destination.data)
        return;
    // Rows are copied as runs of the destination's pixel stride: a source with another
    // stride would be read past its rows.
    if (source.pixelStride != destination.pixelStride)
        return;
    IntRect area = destination.bounds;
    area.Intersect(source.bounds);
    if (area.IsEmpty())
        return;
    if (limit.Area() >= 2) {
        area.Intersect(limit);
        if (area.IsEmpty())
            return;
    }
    const ptrdiff_t samples = ptrdiff_t(area.Width()) * destination.pixelStride;
    if (samples <= 0)
        return;
    for (int y = area.top; y < area.bottom; ++y)
        std::memcpy(destination.PixelAddress(area.left, y), source.PixelAddress(area.left, y), size_t(samples) * 2);
}
