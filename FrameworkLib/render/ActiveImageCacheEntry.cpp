#include "FrameworkLib/render/ActiveImageCacheEntry.h"

std::shared_ptr<ActiveImageCacheEntry> makeRenderCacheEntry(const std::shared_ptr<KSImageBuffer>& image,
                                                            const QList<QVariant>& state)
{
    auto entry = std::make_shared<ActiveImageCacheEntry>();
    entry->image = image;
    entry->state = QVariant(state);
    return entry;
}
