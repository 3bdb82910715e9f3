#pragma once

#include <QString>

#include "FrameworkLib/imageio/ReadImageResult.h"

class KSImageBuffer;

// Writes any buffer (interleaved or planar, 1-, 2- or 4-byte samples, any channel count) into a
// file of the kind (MediaFileType) without metadata: TIFF gets 16-bit samples on 0..65535 with
// at least three channels, every other kind 8-bit RGB. The buffer is only read; one that already
// has the target layout is handed to the writer as it is. Code 2 for kinds no writer writes,
// 8-byte samples and buffers whose maximum is not positive.
WriteImageResult writeImage(const KSImageBuffer& image, const QString& path, int kind);
