#pragma once

#include <memory>

#include "FrameworkLib/mediaitems/ItemMetadataReader.h"

class MediaItem;

// Reads an image file's metadata (and its sidecar) into the item (MetaDataIO::PushMetaData);
// may set the item's validity. True when the item can be rendered.
bool PushMetaData(const MediaItem& item);

// The reader that item loading uses, over PushMetaData; start-up installs it.
std::shared_ptr<ItemMetadataReader> makeItemMetadataReader();
