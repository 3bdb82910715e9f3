#pragma once

#include "FrameworkLib/imageio/ImageIO2.h"

// The raw decoder as the raw reader sees it. The raw library installs it through
// Service<RawFileReader>; without one raw files decode to nothing (code Failure).
class RawFileReader
{
public:
    virtual ~RawFileReader() = default;
    // The decoder's result record; out holds the 16-bit image on success.
    virtual ReadImageResult readRawImage(const QString& path, ImageBufferPtr& out, const ReadImageOptions& options) = 0;
    virtual bool readRawImageSize(const QString& path, QSize& size) = 0;
    // The as-shot white point as CIE xy.
    virtual bool readRawWhiteXY(const QString& path, double& x, double& y) = 0;
};

// Camera raw files: sized reads answered from the embedded preview when allowed, everything
// else decoded by the raw decoder and turned upright. Cannot write.
class RawImageIO2 : public ImageIO2
{
public:
    explicit RawImageIO2(const QString& path) : ImageIO2(path) {}

    ReadImageResult readImage(ImageBufferPtr& out, const ReadImageOptions& options) override;
    ReadImageResult readImageSize(QSize& size, bool applyOrientation) override;
    WriteImageResult writeImage(const ImageBufferPtr& image, const MediaItem& source,
                                const QList<EmbeddedThumbnail>& thumbnails, const QString& destination,
                                const ProgressPtr& progress) override;
    WriteImageResult writeImage(const ImageBufferPtr& image, const QString& destination,
                                const ProgressPtr& progress) override;
    WriteImageResult writeImage(const ImageBufferPtr& image, const QString& sourcePath,
                                const QList<EmbeddedThumbnail>& thumbnails, const QString& destination,
                                const ProgressPtr& progress) override;
    bool readWhiteXY(double& x, double& y) override;

    bool useEmbeddedPreview = true;
};
