#pragma once

class MediaItem;

// What the item handlers need of the preview cache, which lives above this library: the
// dropping of an item's cached images once its rendering changed. Start-up installs the
// preview cache through Service<ItemCacheInvalidator>; without one there is nothing to drop.
class ItemCacheInvalidator
{
public:
    virtual ~ItemCacheInvalidator() = default;
    // Drops every cached image of the item, found by its id. Synchronous; no failure.
    virtual void invalidateItem(const MediaItem& item) = 0;
};
