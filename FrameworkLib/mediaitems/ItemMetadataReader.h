#pragma once

class MediaItem;

// What item loading needs of the metadata reader, which lives above this library.
// Start-up installs the reader through Service<ItemMetadataReader>; without one no
// metadata is read and a loaded item counts as invalid.
class ItemMetadataReader
{
public:
    virtual ~ItemMetadataReader() = default;
    // Reads the image file's metadata (and its sidecar) into the item; may set the item's
    // validity (3 for a file it does not support). True when the metadata was read.
    virtual bool read(const MediaItem& item) = 0;
};
