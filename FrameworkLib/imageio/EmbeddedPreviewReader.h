#pragma once

#include <QString>

#include "FrameworkLib/imageio/ImageIO2.h"

class MetaDataIO;

// Answers a sized read from a preview stored in the file (raw, DNG, JPEG or TIFF): a JPEG
// preview, or a TIFF one when the options allow TIFF previews. It takes the smallest preview of
// the image's shape that covers the request, else the largest one that needs less than five
// times enlargement; small previews only for small requests of files that carry one preview.
// The file's orientation is recorded on the buffer, which is marked as a preview and turned
// upright unless io.keepStoredOrientation is set. False, for the caller to decode the file
// itself, when no preview serves or anything fails.
bool readPreviewImage(const MetaDataIO& io, const QString& path, ImageBufferPtr& out, const ReadImageOptions& options);
