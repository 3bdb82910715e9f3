#pragma once

#include <functional>

class MediaItem;

// Reads an image file's metadata (and its sidecar) into the item; may set the item's
// validity (3 for a file it does not support). True when the metadata was read.
bool PushMetaData(const MediaItem& item);

// The metadata reader in use. Until the Exiv2 reader is built, the stand-in reads the
// pixel size of files that Qt's image readers know and nothing else; tests put a
// recording reader in place.
using MetaDataReader = std::function<bool(const MediaItem&)>;
void setMetaDataReader(MetaDataReader reader);
