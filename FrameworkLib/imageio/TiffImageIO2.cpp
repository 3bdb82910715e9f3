#include "FrameworkLib/imageio/TiffImageIO2.h"

#include <QBuffer>
#include <QFileInfo>

#include <climits>
#include <cstring>
#include <new>
#include <vector>

#include "FrameworkLib/color/ColorManager.h"
#include "FrameworkLib/core/ApplicationLog.h"
#include "FrameworkLib/core/PathLock.h"
#include "FrameworkLib/imageio/EmbeddedPreviewReader.h"
#include "FrameworkLib/imageio/ThumbnailResource.h"
#include "FrameworkLib/imageio/TiffDevice.h"
#include "FrameworkLib/metadata/CameraIdentity.h"
#include "FrameworkLib/metadata/MetaDataIO.h"
#include "FrameworkLib/render/ImageBufferOperations.h"
#include "FrameworkLib/render/ProgressAbortDelegate.h"
#include "kslib/KSImageBuffer.h"

namespace {

ReadImageResult failure(int32_t reason = 0, int32_t info = 0)
{
    ReadImageResult result;
    result.code = GenericResultCode::Failure;
    result.failReason = reason;
    result.failInfo = info;
    return result;
}

ReadImageResult decoded(int32_t info)
{
    ReadImageResult result;
    result.code = GenericResultCode::SuccessWithInfo;
    result.successInfo = info;
    return result;
}

// Linear raw samples (DNG); libtiff has no name for the value.
constexpr uint16_t kPhotometricLinearRaw = 34892;

enum class DecodePath
{
    Scanlines,
    RGBA,
};

struct Layout
{
    int colorSamples = 0;
    bool alpha = false;
    bool repack = false; // keep the first three samples of each pixel
    DecodePath path = DecodePath::Scanlines;
};

// How a file's samples become buffer channels; false for photometric interpretations the
// program does not read.
bool chooseLayout(TIFF* tiff, uint16_t photometric, uint16_t samples, uint16_t bits, Layout& layout)
{
    const bool tiled = TIFFIsTiled(tiff) != 0;
    switch (photometric) {
    case PHOTOMETRIC_MINISBLACK:
        if (samples != 1)
            return false;
        layout.colorSamples = 1;
        layout.path = tiled ? DecodePath::RGBA : DecodePath::Scanlines;
        return true;
    case kPhotometricLinearRaw:
        layout.colorSamples = samples;
        layout.path = tiled ? DecodePath::RGBA : DecodePath::Scanlines;
        return true;
    case PHOTOMETRIC_RGB:
        if (samples < 4) {
            layout.colorSamples = samples;
            layout.path = (bits == 8 && samples != 3) || tiled ? DecodePath::RGBA : DecodePath::Scanlines;
            return true;
        }
        layout.colorSamples = 3;
        {
            uint16_t count = 0;
            uint16_t* kinds = nullptr;
            const bool unspecified = TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &count, &kinds) && count > 0 && kinds
                && kinds[0] == EXTRASAMPLE_UNSPECIFIED;
            layout.alpha = !unspecified;
            layout.repack = unspecified;
        }
        layout.path = samples == 4 && !tiled ? DecodePath::Scanlines : DecodePath::RGBA;
        return true;
    case PHOTOMETRIC_YCBCR:
        layout.colorSamples = 3;
        layout.path = DecodePath::RGBA;
        return true;
    default: return false;
    }
}

// A usable embedded profile, or none.
IccBytes usableProfile(TIFF* tiff)
{
    uint32_t count = 0;
    void* data = nullptr;
    if (!TIFFGetField(tiff, TIFFTAG_ICCPROFILE, &count, &data) || !data || count == 0)
        return nullptr;
    const auto* bytes = static_cast<const unsigned char*>(data);
    IccBytes icc = std::make_shared<const std::vector<unsigned char>>(bytes, bytes + count);
    return ColorManager::isUsableIcc(icc) ? icc : nullptr;
}

ReadImageResult readRgba(TIFF* tiff, KSImageBuffer& buffer, uint32_t width, uint32_t height)
{
    char message[1024] = {};
    if (!TIFFRGBAImageOK(tiff, message))
        return failure(ReadImageFailReason::DecodeError, ReadImageFailInfo::DecodeFailed);
    if (width == 0 || height == 0)
        return decoded(ReadImageSuccessInfo::Decoded);
    // Asking for the file's own orientation keeps the stored pixel order: the orientation is
    // applied once, by the orientation step, as on the scanline path.
    uint16_t stored = ORIENTATION_TOPLEFT;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &stored);
    if (stored < ORIENTATION_TOPLEFT || stored > ORIENTATION_LEFTBOT)
        stored = ORIENTATION_TOPLEFT;
    // Rows of four 1-byte samples are packed: the raster is the buffer's pixels.
    if (!TIFFReadRGBAImageOriented(tiff, width, height, reinterpret_cast<uint32_t*>(buffer.data), stored, 0))
        return failure(ReadImageFailReason::DecodeError, ReadImageFailInfo::DecodeFailed);
    return decoded(ReadImageSuccessInfo::Decoded);
}

ReadImageResult readScanlines(TIFF* tiff, KSImageBuffer& buffer, const Layout& layout, uint16_t samples,
                              const ReadImageOptions& options)
{
    const int height = buffer.bounds.Height();
    const int width = buffer.bounds.Width();
    const size_t sampleBytes = size_t(buffer.sampleBytes);
    const uint64_t scanline = TIFFScanlineSize64(tiff);
    if (!layout.repack && scanline > uint64_t(buffer.rowBytes))
        return failure(ReadImageFailReason::Unsupported, ReadImageFailInfo::UnsupportedSampleLayout);
    if (layout.repack && scanline < uint64_t(width) * samples * sampleBytes)
        return failure(ReadImageFailReason::Unsupported, ReadImageFailInfo::UnsupportedSampleLayout);
    try {
        std::vector<unsigned char> scratch(layout.repack ? size_t(scanline) : 0);
        for (int y = 0; y < height; ++y) {
            unsigned char* row = buffer.PixelAddress(0, y);
            if (TIFFReadScanline(tiff, layout.repack ? scratch.data() : row, uint32_t(y), 0) < 0)
                return failure(ReadImageFailReason::DecodeError, ReadImageFailInfo::DecodeFailed);
            if (layout.repack) {
                const size_t keep = 3 * sampleBytes;
                for (int x = 0; x < width; ++x)
                    std::memcpy(row + size_t(x) * keep, scratch.data() + size_t(x) * samples * sampleBytes, keep);
            }
            if (options.progress && y % 2 == 0 && options.progress->IsAborted()) {
                ReadImageResult aborted = failure();
                aborted.code = GenericResultCode::Aborted;
                return aborted;
            }
        }
    } catch (const std::bad_alloc&) {
        logMessage(QStringLiteral("A TIFF scanline cannot be allocated"));
        return failure(ReadImageFailReason::DecodeError, ReadImageFailInfo::DecodeFailed);
    }
    return decoded(ReadImageSuccessInfo::Decoded);
}

ReadImageResult decodeTiff(TIFF* tiff, ImageBufferPtr& out, const ReadImageOptions& options)
{
    uint32_t width = 0;
    uint32_t height = 0;
    if (!TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height))
        return failure(ReadImageFailReason::ReadError, ReadImageFailInfo::BadHeader);

    if (options.allowPreview) {
        uint32_t count = 0;
        void* data = nullptr;
        if (TIFFGetField(tiff, TIFFTAG_PHOTOSHOP, &count, &data) && data && count > 0) {
            const bool exactSize
                = options.width == -1 || options.height == -1 || (options.width > 512 && options.height > 512);
            const QByteArray resources(static_cast<const char*>(data), int(std::min<uint32_t>(count, INT_MAX)));
            ImageBufferPtr thumbnail;
            if (decodeThumbnailResource(resources, thumbnail, options, exactSize)) {
                thumbnail->isEmbeddedPreview = true;
                out = std::move(thumbnail);
                return decoded(ReadImageSuccessInfo::EmbeddedPreview);
            }
        }
    }

    uint16_t bits = 0;
    if (!TIFFGetField(tiff, TIFFTAG_BITSPERSAMPLE, &bits))
        return failure(ReadImageFailReason::ReadError, ReadImageFailInfo::BadHeader);
    if (bits != 8 && bits != 16)
        return failure(ReadImageFailReason::Unsupported, ReadImageFailInfo::UnsupportedSampleLayout);
    uint16_t samples = 0;
    if (!TIFFGetField(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples))
        return failure(ReadImageFailReason::ReadError, ReadImageFailInfo::BadHeader);
    int orientation = options.orientation;
    if (orientation == 0) {
        uint16_t tag = ORIENTATION_TOPLEFT;
        TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &tag);
        orientation = validOrientation(tag);
    }
    uint16_t photometric = 0;
    if (!TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric))
        return failure(ReadImageFailReason::ReadError, ReadImageFailInfo::BadHeader);
    // The white value divides later: only a value the samples can hold replaces the default.
    const int fullScale = (1 << bits) - 1;
    uint16_t maxSample = uint16_t(fullScale);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_MAXSAMPLEVALUE, &maxSample);
    const int whiteValue = maxSample >= 1 && maxSample <= fullScale ? int(maxSample) : fullScale;
    uint16_t planar = PLANARCONFIG_CONTIG;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
    if (planar == PLANARCONFIG_SEPARATE)
        return failure(ReadImageFailReason::Unsupported);

    Layout layout;
    if (samples == 0 || !chooseLayout(tiff, photometric, samples, bits, layout))
        return failure(ReadImageFailReason::Unsupported, ReadImageFailInfo::UnsupportedPixelFormat);

    // Sizes come from the file: checked in 64 bits before they size anything.
    if (width > uint32_t(INT_MAX) || height > uint32_t(INT_MAX) || uint64_t(width) * height > kTiffPixelLimit)
        return failure(ReadImageFailReason::ReadError, ReadImageFailInfo::TooLarge);

    const bool rgba = layout.path == DecodePath::RGBA;
    PixelOrganization org = rgba ? PixelOrganization(ColorModelRGB, 3, true, kColorSpaceSRGB)
                                 : PixelOrganization(layout.colorSamples == 1 ? ColorModelGray : ColorModelRGB,
                                                     layout.colorSamples, layout.alpha, kColorSpaceSRGB);
    org.orientation = orientation;
    if (IccBytes icc = usableProfile(tiff)) {
        org.colorSpace = kColorSpaceICCProfile;
        org.iccProfile = std::move(icc);
    }
    ImageBufferPtr buffer;
    try {
        buffer
            = std::make_shared<KSImageBuffer>(org, IntRect(0, 0, int(width), int(height)), rgba ? 1 : bits / 8, false);
    } catch (const std::bad_alloc&) {
        return failure(ReadImageFailReason::ReadError, ReadImageFailInfo::TooLarge);
    }
    buffer->maxValue = rgba ? 255 : whiteValue;

    ReadImageResult result;
    if (rgba) {
        result = readRgba(tiff, *buffer, width, height);
        uint16_t compression = COMPRESSION_NONE;
        TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
        if (result.Succeeded() && photometric == PHOTOMETRIC_YCBCR && compression == COMPRESSION_JPEG) {
            result.successInfo = ReadImageSuccessInfo::DecodedAsPreview;
            buffer->isEmbeddedPreview = true;
        }
    } else {
        result = readScanlines(tiff, *buffer, layout, samples, options);
    }
    if (result.Succeeded())
        out = std::move(buffer);
    return result;
}

// Decodes an opened handle; the reasons libtiff gave go to the log when the decode fails.
ReadImageResult decodeOpened(TIFF* tiff, const TiffMessages& messages, ImageBufferPtr& out,
                             const ReadImageOptions& options, const QString& what)
{
    ImageBufferPtr decodedImage;
    const ReadImageResult result = decodeTiff(tiff, decodedImage, options);
    if (result.Succeeded())
        out = std::move(decodedImage);
    else if (messages.errorCount > 0)
        logMessage(QStringLiteral("TIFF %1 cannot be read: %2").arg(what, messages.firstError));
    return result;
}

} // namespace

ReadImageResult TiffImageIO2::readTiffData(const QByteArray& bytes, ImageBufferPtr& out,
                                           const ReadImageOptions& options)
{
    QByteArray data = bytes; // shared, never written
    QBuffer device(&data);
    if (!device.open(QIODevice::ReadOnly))
        return failure(ReadImageFailReason::ReadError);
    TiffMessages messages;
    const TiffPtr tiff = openTiffDevice(device, "rm", messages);
    if (!tiff)
        return failure(ReadImageFailReason::ReadError);
    return decodeOpened(tiff.get(), messages, out, options, QStringLiteral("data"));
}

ReadImageResult TiffImageIO2::readImage(ImageBufferPtr& out, const ReadImageOptions& options)
{
    PathLock lock(path);
    lock.tryLock(-1);
    if (options.allowPreview && options.width != -1 && options.height != -1) {
        ReadImageOptions previewOptions = options;
        previewOptions.allowTiffPreview = true;
        MetaDataIO io;
        if (readPreviewImage(io, path, out, previewOptions))
            return decoded(ReadImageSuccessInfo::EmbeddedPreview);
        out.reset();
    }
    if (!QFileInfo::exists(path)) {
        out.reset();
        return failure(ReadImageFailReason::ReadError, ReadImageFailInfo::FileMissing);
    }
    ReadImageResult result = failure(ReadImageFailReason::ReadError);
    {
        TiffMessages messages;
        const TiffPtr tiff = openTiffFile(path, "rm", messages);
        if (tiff)
            result = decodeOpened(tiff.get(), messages, out, options, path);
        else
            logMessage(QStringLiteral("TIFF %1 cannot be opened: %2").arg(path, messages.firstError));
    }
    if (result.Succeeded()) {
        out = orientImageBuffer(out, out->bounds, options.renderMode, options.progress);
        if (!out)
            result.code = options.progress && options.progress->IsAborted() ? GenericResultCode::Aborted
                                                                            : GenericResultCode::Failure;
    }
    if (!result.Succeeded())
        out.reset();
    return result;
}

ReadImageResult TiffImageIO2::readMask(ImageBufferPtr& out, const ReadImageOptions& options)
{
    (void)options;
    out.reset();
    return failure();
}

ReadImageResult TiffImageIO2::readMaskImage(ImageBufferPtr& out, const ReadImageOptions& options)
{
    return readMask(out, options);
}

ReadImageResult TiffImageIO2::readImageSize(QSize& size, bool applyOrientation)
{
    (void)applyOrientation;
    TiffMessages messages;
    const TiffPtr tiff = openTiffFile(path, "rm", messages);
    if (!tiff)
        return failure(ReadImageFailReason::ReadError);
    uint32_t width = 0;
    uint32_t height = 0;
    if (!TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height)
        || width > uint32_t(INT_MAX) || height > uint32_t(INT_MAX))
        return failure(ReadImageFailReason::ReadError);
    size = QSize(int(width), int(height));
    ReadImageResult result;
    result.code = GenericResultCode::Success;
    return result;
}
