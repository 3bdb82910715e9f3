#pragma once

#include "FrameworkLib/imageio/ImageIO2.h"

namespace platform {
namespace dng {
class DngImage;
class DngRenderer;
struct DngFileInfo;
struct DngRawIfd;
} // namespace dng
} // namespace platform

// What the DNG reader needs of the raw decoder and the early raw pipeline, which live above
// this library; the raw library installs it through Service<DngRawServices>. Without one the
// raw road fails (code Failure).
class DngRawServices
{
public:
    virtual ~DngRawServices() = default;
    // Stage-1 pixels of the compressions the DNG layer does not decode itself (uncompressed,
    // lossless and lossy JPEG); throws when the decoder cannot deliver the parsed image.
    virtual platform::dng::DngImage readStage1(const QString& path, const platform::dng::DngRawIfd& ifd) = 0;
    // Develops the mosaic buffer with the file's pattern, default crop, linearisation and
    // opcode lists at the requested size (0 or less: full size). False: nothing came out.
    virtual bool develop(ImageBufferPtr& out, const ImageBufferPtr& mosaic, const platform::dng::DngFileInfo& info,
                         int requestedWidth, int requestedHeight, int renderMode, const ProgressPtr& progress)
        = 0;
};

// DNG files. A mosaic whose filter array is rectangular red, green and blue with three colour
// channels is read as sensor data and developed into linear 16-bit RGB carrying its develop
// record (the raw road); sized reads may take the embedded preview. Every other DNG (linear
// DNGs of 1 to 4 samples, other filter arrays and layouts, and one camera model whose files
// need it) is rendered whole into 16-bit ProPhoto RGB of the rendered size, without a develop
// record (the rendered road; platform/dng/DngRender.h gives its stage order and defaults).
// A render that would not fit the memory budget fails with ReadError and TooLarge. Answers
// the size after default crop and scale and the as-shot white point. Cannot write.
class ImageIODNG : public ImageIO2
{
public:
    explicit ImageIODNG(const QString& path) : ImageIO2(path) {}

    ReadImageResult readImage(ImageBufferPtr& out, const ReadImageOptions& options) override;
    // Always Failure: the preview cache then asks for the image at the size filled in, which
    // is left untouched when the file is no DNG.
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
    // The as-shot white point as CIE xy; (0.3457, 0.3585) and false when the file cannot say.
    bool readWhiteXY(double& x, double& y) override;

private:
    ExportOptions exportOptions_; // kept, never used: nothing is written
};

// A new buffer holding the image: 1 or 3 colour channels (2 planes count as 1), linear
// camera colour space, the orientation given, bounds from (0, 0), the image's sample size and
// range. Null for other plane counts or an empty image.
ImageBufferPtr bufferFromDngImage(const platform::dng::DngImage& image, int orientation);

// Renders the whole image of the renderer into out (16-bit RGB of the renderer's size), cut
// into tileCount near-square areas rendered at once; every count gives the same bits.
void renderDngAreas(const platform::dng::DngRenderer& renderer, KSImageBuffer& out, int tileCount);

// Replaces the bytes a rendered-road read may hold (0: half the physical memory); returns
// the budget it replaced. Tests lower it.
qint64 setDngRenderMemoryBudget(qint64 bytes);
