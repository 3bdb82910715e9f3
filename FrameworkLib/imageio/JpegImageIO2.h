#pragma once

#include <QByteArray>
#include <QVariant>

#include <exception>
#include <memory>
#include <vector>

#include "FrameworkLib/imageio/ImageIO2.h"

struct jpeg_decompress_struct;

// Raised by the error exit of every JPEG decompressor and compressor of the program; caught
// by the operation that made the (de)compressor, never beyond it.
class libjpegException : public std::exception
{};

// JPEG files: decoded at full size or DCT-scaled to cover a request, answered from an
// embedded preview when the options allow it. Written by the JPEG writer.
class JpegImageIO2 : public ImageIO2
{
public:
    explicit JpegImageIO2(const QString& path) : ImageIO2(path) {}

    ReadImageResult readImage(ImageBufferPtr& out, const ReadImageOptions& options) override;
    ReadImageResult readMask(ImageBufferPtr& out, const ReadImageOptions& options) override;
    ReadImageResult readMaskImage(ImageBufferPtr& out, const ReadImageOptions& options) override;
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
    bool tryEmbeddedPreview() const { return tryEmbeddedPreview_; }

private:
    ExportOptions exportOptions_;
    const bool tryEmbeddedPreview_ = true;
};

// Full images refuse decodes whose output would exceed this many pixels.
constexpr long long kJpegPixelLimit = 600000000LL;

// Decodes a JPEG file (source holds a QString path) or JPEG bytes (any other variant) into an
// 8-bit grey or RGB buffer that covers options' width and height (display orientation; -1 for
// full size), recording orientation, colour space and a usable embedded profile. With
// exactSize, a decode that cannot reach the request without enlarging fails with (35, 57).
// out holds the buffer only when the result succeeded.
ReadImageResult decodeJpeg(const QVariant& source, ImageBufferPtr& out, const ReadImageOptions& options,
                           bool exactSize);
ReadImageResult decodeJpegBytes(const QByteArray& bytes, ImageBufferPtr& out, const ReadImageOptions& options,
                                bool exactSize);

// A cheap check that a JPEG file opens: Success for a missing file (the probe reports only what
// it has read and found wanting), (33, 49) for a bad header, (32, 48) for CMYK, YCCK or more than
// three components, and with pixelLimit (32, 58) above kJpegPixelLimit pixels.
ReadImageResult checkJpegDecodable(const QString& path, bool pixelLimit);

// The ICC profile of the APP2 chunks the decompressor kept while it read the header; empty
// when a chunk is missing, repeated or inconsistent.
std::vector<unsigned char> readIccProfileFromMarkers(jpeg_decompress_struct& decompressor);
