#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

#include "FrameworkLib/imageio/ExportOptions.h"
#include "FrameworkLib/imageio/ImageIO2.h"

namespace Exiv2 {
class Image;
}
struct jpeg_compress_struct;

// JPEG output. Only 8-bit RGB buffers of three interleaved channels are written; callers convert
// other buffers first.

// Compresses the image with its colour profile and, when a metadata source is given, its metadata
// (changed here: tags of the written result, XMP trimmed to fit). With a JPEG source path and
// fileType 0 the source's compression tables and layout are kept. The destination is replaced
// atomically: a failed or aborted write leaves an existing file as it was.
WriteImageResult writeJpegFile(const ImageBufferPtr& image, const QString& destination, const QString& sourcePath,
                               Exiv2::Image* metadata, const ExportOptions& options, const ProgressPtr& progress);

// Compresses the image at the quality into out (replaced only on success), with the profile
// of its colour space unless that is unset.
WriteImageResult encodeJpegToMemory(QByteArray& out, const ImageBufferPtr& image, int quality);

// Embeds a profile in APP2 chunks after compression has started; false, writing nothing, for an
// empty profile or one too large for the chunk count.
bool writeIccProfileMarkers(const std::vector<unsigned char>& profile, jpeg_compress_struct& compressor);

// The most XMP a written JPEG carries: it travels in one APP1 segment.
constexpr size_t kMaxJpegXmpBytes = 60000;
// Trims the XMP of a metadata source to kMaxJpegXmpBytes: first the raw converters' settings
// (keeping "Xmp.crs.AlreadyApplied"), then the product's render parameters, then all of it.
void limitXmpForJpeg(Exiv2::Image& metadata);
