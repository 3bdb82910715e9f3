#pragma once

#include "FrameworkLib/imageio/ImageIO2.h"

// The host document and its selection mask, read and written like files under the two
// path markers, in plug-in mode. Holds no pixels: every call asks the plug-in session.
class PhotoshopPluginImageIO2 : public ImageIO2
{
public:
    explicit PhotoshopPluginImageIO2(const QString& path) : ImageIO2(path) {}

    ReadImageResult read(ImageBufferPtr& out, const ReadImageOptions& options) override;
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
    bool hasMask() override;

private:
    bool isMask() const { return path == kHostDocumentMaskPath; }
};
