#pragma once

#include <QImage>

#include "FrameworkLib/imageio/ImageIO2.h"

// PNG files and compiled-in resources (":/" paths), read and written through Qt's image
// formats. Reads give an 8-bit grey or RGB(A) buffer in sRGB, turned upright.
class QImageIO2 : public ImageIO2
{
public:
    explicit QImageIO2(const QString& path) : ImageIO2(path) {}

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
};

// The buffer as a QImage for display and saving, or null when it has none: 8-bit RGB(A) and
// 8-bit grey wrap the buffer's pixels (the image keeps the buffer alive and must travel
// between threads with it); 16-bit grey becomes an 8-bit copy scaled by the buffer's maximum.
std::shared_ptr<QImage> imageBufferToQImage(const ImageBufferPtr& buffer);
