#pragma once

#include <QByteArray>

#include "FrameworkLib/imageio/ImageIO2.h"

// Decodes the first thumbnail of the image resource blocks that serves the request (the
// options' width and height; with exactSize only one at least that large) into out. False,
// for the caller to decode the image itself, when none serves or it does not decode; out is
// then untouched by malformed bytes and empty after a failed decode.
bool decodeThumbnailResource(const QByteArray& resources, ImageBufferPtr& out, const ReadImageOptions& options,
                             bool exactSize);
