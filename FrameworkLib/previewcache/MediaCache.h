#pragma once

class MediaItem;

// The process-wide cache of decoded previews and thumbnails. Media items only drop
// an item's cached images through it; the memory lanes, the disk cache and the
// pre-read cache fill it in with the preview cache itself.
class MediaCache
{
public:
    virtual ~MediaCache() = default;

    // The cache in use, created on first use.
    static MediaCache& instance();
    // Puts another cache in place (a test's recording cache); nullptr restores the
    // process-wide one. The caller keeps ownership.
    static void setInstance(MediaCache* cache);

    // Drops every cached image of the item, found by its id. Synchronous; no failure.
    virtual void invalidateItem(const MediaItem& item);
};
