#pragma once

#include <QByteArray>

#include <cstdint>

#include "FrameworkLib/imageio/ImageIO2.h"

namespace Exiv2 {
class Image;
}

// Decodes larger than this many pixels are refused.
constexpr long long kTiffPixelLimit = 600000000LL;
// Images with a metadata source and fewer pixel bytes than this are encoded in memory and
// completed with their metadata there; larger ones are written to a file first.
constexpr qint64 kTiffInMemoryLimit = qint64(1) << 30;

// TIFF files: decoded through scanlines or libtiff's RGBA interface, answered from an embedded
// preview or the Photoshop thumbnail when the options allow it; written at 8 or 16 bits, plain
// or compressed, with profile, metadata and thumbnails.
class TiffImageIO2 : public ImageIO2
{
public:
    explicit TiffImageIO2(const QString& path) : ImageIO2(path) {}

    ReadImageResult readImage(ImageBufferPtr& out, const ReadImageOptions& options) override;
    ReadImageResult readMask(ImageBufferPtr& out, const ReadImageOptions& options) override;
    ReadImageResult readMaskImage(ImageBufferPtr& out, const ReadImageOptions& options) override;
    // The apply-orientation flag is ignored: the stored size is answered.
    ReadImageResult readImageSize(QSize& size, bool applyOrientation) override;
    WriteImageResult writeImage(const ImageBufferPtr& image, const MediaItem& source,
                                const QList<EmbeddedThumbnail>& thumbnails, const QString& destination,
                                const ProgressPtr& progress) override;
    WriteImageResult writeImage(const ImageBufferPtr& image, const QString& destination,
                                const ProgressPtr& progress) override;
    WriteImageResult writeImage(const ImageBufferPtr& image, const QString& sourcePath,
                                const QList<EmbeddedThumbnail>& thumbnails, const QString& destination,
                                const ProgressPtr& progress) override;
    void setExportOptions(const ExportOptions& options) override { exportOptions_ = options; }
    const ExportOptions& exportOptions() const { return exportOptions_; }

    // Decodes TIFF bytes (a preview stored in another file) without orienting the result.
    static ReadImageResult readTiffData(const QByteArray& bytes, ImageBufferPtr& out, const ReadImageOptions& options);

    // Writes an interleaved image of 1- or 2-byte samples as they are stored, with the metadata
    // source's entries (changed here: tags of the written result). The destination is replaced
    // atomically: a failed or aborted write leaves an existing file as it was.
    static WriteImageResult writeTiff(const ImageBufferPtr& image, const QString& destination,
                                      const QString& sourcePath, Exiv2::Image* metadata, const ExportOptions& options,
                                      const ProgressPtr& progress, qint64 inMemoryLimit = kTiffInMemoryLimit);

private:
    ExportOptions exportOptions_;
};

// Rows of one strip: about 30 MiB of samples when compressed, else all rows in one strip.
uint32_t tiffRowsPerStrip(uint64_t width, uint64_t height, int channels, int sampleBytes, bool compressed);
// Rows between flushes of uncompressed data, which bound libtiff's buffering.
uint64_t tiffFlushInterval(uint64_t width);
// The compression written for the export's text ("ZIP", "NONE", "ORIGINAL", any case) and,
// for "ORIGINAL", the source's own compression (0 when unknown) where it can be written.
int tiffCompressionFor(const QString& text, int sourceCompression, int sampleBytes);
