#pragma once

#include <QByteArray>
#include <QList>
#include <QSize>
#include <QString>

#include <memory>

#include "FrameworkLib/imageio/ExportOptions.h"
#include "FrameworkLib/imageio/ReadImageResult.h"
#include "FrameworkLib/util/MediaFileType.h"

class KSImageBuffer;
class MediaItem;
class ProgressAbortDelegate;

using ImageBufferPtr = std::shared_ptr<KSImageBuffer>;
using ProgressPtr = std::shared_ptr<ProgressAbortDelegate>;

// The path markers under which the host document and its selection mask read like files.
extern const QString kHostDocumentMaskPath;

// What a read is asked for. Copied whole when a reader forwards a request.
struct ReadImageOptions
{
    int width = -1; // -1: full size
    int height = -1;
    int renderMode = 1; // handed to the orientation step after decoding
    int orientation = 0; // Exif orientation to record; 0 takes the file's
    ProgressPtr progress;
    bool allowPreview = false; // with a width and height, a preview stored in the file may answer
    bool allowTiffPreview = false;
    double extraValue = -1.0; // carried along, read by no reader here
    QString extraText;
};

// A JPEG thumbnail to embed in a written file.
struct EmbeddedThumbnail
{
    int width = 0;
    int height = 0;
    QByteArray jpegBytes;
};

// Which member of the reader and writer family serves a path or a kind.
enum class ImageIOMember
{
    None,
    QImage, // PNG files and ":/" resources
    HostDocument, // the host document and its mask in plug-in mode
    Raw,
    DNG,
    PSD,
    JPEG,
    TIFF,
};

ImageIOMember imageIOMemberForPath(const QString& path);
ImageIOMember imageIOMemberForKind(int kind);

// One reader and writer of image files, made for one path (or for one kind when writing),
// used for one file on one thread and dropped. Holds no open file between calls.
class ImageIO2
{
public:
    explicit ImageIO2(const QString& path) : path(path) {}
    virtual ~ImageIO2();
    ImageIO2(const ImageIO2&) = delete;
    ImageIO2& operator=(const ImageIO2&) = delete;

    // The entry callers use; the base reads the image.
    virtual ReadImageResult read(ImageBufferPtr& out, const ReadImageOptions& options);
    virtual ReadImageResult readImage(ImageBufferPtr& out, const ReadImageOptions& options) = 0;
    virtual ReadImageResult readMask(ImageBufferPtr& out, const ReadImageOptions& options);
    virtual ReadImageResult readMaskImage(ImageBufferPtr& out, const ReadImageOptions& options);
    virtual ReadImageResult readImageSize(QSize& size, bool applyOrientation) = 0;
    // With the metadata of the item's file and the thumbnails.
    virtual WriteImageResult writeImage(const ImageBufferPtr& image, const MediaItem& source,
                                        const QList<EmbeddedThumbnail>& thumbnails, const QString& destination,
                                        const ProgressPtr& progress)
        = 0;
    // Without metadata.
    virtual WriteImageResult writeImage(const ImageBufferPtr& image, const QString& destination,
                                        const ProgressPtr& progress)
        = 0;
    // With the metadata of the source file and the thumbnails.
    virtual WriteImageResult writeImage(const ImageBufferPtr& image, const QString& sourcePath,
                                        const QList<EmbeddedThumbnail>& thumbnails, const QString& destination,
                                        const ProgressPtr& progress)
        = 0;
    virtual bool hasMask() { return false; }
    virtual void setExportOptions(const ExportOptions& options) { (void)options; }
    virtual bool readWhiteXY(double& x, double& y)
    {
        (void)x;
        (void)y;
        return false;
    }

    // A new member for the path, or null when no member reads it.
    static std::shared_ptr<ImageIO2> createReaderForPath(const QString& path);
    // A new member with an empty path that writes files of the kind, or null.
    static std::shared_ptr<ImageIO2> createReaderForKind(int kind);

    const QString path;
};

// Reads the image at path at full size with the file's orientation; out is empty unless the
// result succeeded.
ReadImageResult readImage(const QString& path, ImageBufferPtr& out);
