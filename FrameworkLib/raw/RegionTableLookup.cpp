#include "FrameworkLib/raw/RegionTableLookup.h"

#include <cstring>

#include "kslib/KSImageBuffer.h"

namespace {

template <typename Sample>
void lookup(const KSImageBuffer& image, const IntRect& rect, uint32_t* destination, const uint32_t* table)
{
    size_t k = 0;
    for (int y = rect.top; y < rect.bottom; ++y) {
        const auto* row = reinterpret_cast<const Sample*>(image.PixelAddress(rect.left, y));
        for (int x = 0; x < rect.right - rect.left; ++x)
            std::memcpy(destination + k++, table + row[x], sizeof(uint32_t)); // bits as they are
    }
}

} // namespace

void lookupRegionInTable(const KSImageBuffer& image, const IntRect& rect, uint32_t* destination, const uint32_t* table,
                         int tableSize)
{
    if (!destination || !table || !image.data || image.pixelStride != 1 || image.organization.IsPlanar())
        return;
    // The rectangle is read unchecked below, so one reaching past the image is refused.
    if (rect.top >= rect.bottom || rect.left >= rect.right || rect.left < image.bounds.left
        || rect.top < image.bounds.top || rect.right > image.bounds.right || rect.bottom > image.bounds.bottom)
        return;
    if (image.sampleBytes == 1 && tableSize == 256)
        lookup<uint8_t>(image, rect, destination, table);
    else if (image.sampleBytes == 2 && tableSize == 65536)
        lookup<uint16_t>(image, rect, destination, table);
}
