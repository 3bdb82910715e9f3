#pragma once

#include <memory>

#include "FrameworkLib/mediaitems/ItemMetadataReader.h"

class MediaItem;

// Reads an image file's metadata (and its sidecar) into the item; may set the item's
// validity (3 for a file it does not support). True when the metadata was read. Until
// the Exiv2 reader is built, it reads the pixel size of files that Qt's image readers
// know and nothing else.
bool PushMetaData(const MediaItem& item);

// The reader that item loading uses, over PushMetaData; start-up installs it.
std::shared_ptr<ItemMetadataReader> makeItemMetadataReader();
