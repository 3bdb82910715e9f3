#include "FrameworkLib/previewcache/MediaCache.h"

#include <atomic>

namespace {
std::atomic<MediaCache*> replacement{nullptr};
}

MediaCache& MediaCache::instance()
{
    static MediaCache cache;
    MediaCache* other = replacement.load();
    return other ? *other : cache;
}

void MediaCache::setInstance(MediaCache* cache)
{
    replacement.store(cache);
}

void MediaCache::invalidateItem(const MediaItem&)
{
    // Nothing is cached yet.
}
