#pragma once

#include "FrameworkLib/imageio/ImageIO2.h"

// What the Photoshop-document reader asks of the application shell: the launch mode of its
// host adapter. The shell installs it (Service<HostLaunchMode>); without one the program runs
// on its own.
class HostLaunchMode
{
public:
    virtual ~HostLaunchMode() = default;
    virtual int launchMode() const = 0;
};

// Documents are refused in this launch mode: the program then edits for another editor.
constexpr int kExternalEditorLaunchMode = 2;
// Decodes larger than this many pixels are refused.
constexpr long long kPsdPixelLimit = 600000000LL;
// The box that a written document's JPEG thumbnail is fitted into (the preview cache's
// thumbnail size at a device pixel ratio of 1).
constexpr int kPsdThumbnailSize = 300;

// Photoshop documents: the composite (merged) image is read, never the layers; a sized read
// may be answered from the embedded thumbnail. Written as one-layer RGB documents with the
// composite, profile, thumbnail and the source's metadata.
class QPSDImageIO : public ImageIO2
{
public:
    explicit QPSDImageIO(const QString& path) : ImageIO2(QString()), documentPath_(path) {}

    ReadImageResult readImage(ImageBufferPtr& out, const ReadImageOptions& options) override;
    ReadImageResult readMask(ImageBufferPtr& out, const ReadImageOptions& options) override;
    ReadImageResult readMaskImage(ImageBufferPtr& out, const ReadImageOptions& options) override;
    // The stored size from the header; the orientation flag is ignored.
    ReadImageResult readImageSize(QSize& size, bool applyOrientation) override;
    WriteImageResult writeImage(const ImageBufferPtr& image, const MediaItem& source,
                                const QList<EmbeddedThumbnail>& thumbnails, const QString& destination,
                                const ProgressPtr& progress) override;
    WriteImageResult writeImage(const ImageBufferPtr& image, const QString& destination,
                                const ProgressPtr& progress) override;
    // Grey images are written as RGB; other colour models and samples of other than 1 or 2
    // bytes are refused (callers convert). The destination is replaced atomically.
    WriteImageResult writeImage(const ImageBufferPtr& image, const QString& sourcePath,
                                const QList<EmbeddedThumbnail>& thumbnails, const QString& destination,
                                const ProgressPtr& progress) override;
    void setExportOptions(const ExportOptions& options) override { exportOptions_ = options; }

    const QString& documentPath() const { return documentPath_; }
    const ExportOptions& exportOptions() const { return exportOptions_; }

private:
    QString documentPath_;
    ExportOptions exportOptions_;
};
