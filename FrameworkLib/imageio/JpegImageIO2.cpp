#include "FrameworkLib/imageio/JpegImageIO2.h"

#include <QDir>
#include <QFile>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include <jpeglib.h>

#include "FrameworkLib/color/ColorManager.h"
#include "FrameworkLib/core/ApplicationLog.h"
#include "FrameworkLib/core/PathLock.h"
#include "FrameworkLib/imageio/EmbeddedPreviewReader.h"
#include "FrameworkLib/imageio/ExportMetadata.h"
#include "FrameworkLib/imageio/JpegWriter.h"
#include "FrameworkLib/mediaitems/MediaItem.h"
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

[[noreturn]] void throwingErrorExit(j_common_ptr)
{
    throw libjpegException();
}

// One decompressor whose errors throw; destroyed on every path out of its scope.
struct Decompressor
{
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};

    Decompressor()
    {
        info.err = jpeg_std_error(&errors);
        errors.error_exit = throwingErrorExit;
        jpeg_create_decompress(&info);
    }
    ~Decompressor() { jpeg_destroy_decompress(&info); }
    Decompressor(const Decompressor&) = delete;
    Decompressor& operator=(const Decompressor&) = delete;
};

struct FileCloser
{
    void operator()(FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

FilePtr openForReading(const QString& path)
{
    return FilePtr(std::fopen(QFile::encodeName(QDir::toNativeSeparators(path)).constData(), "rb"));
}

struct ScaleFactor
{
    unsigned num;
    unsigned denom;
};

// The decoder's DCT scaling factors, largest first.
constexpr std::array<ScaleFactor, 16> kScaleFactors = {{{2, 1},
                                                        {15, 8},
                                                        {7, 4},
                                                        {13, 8},
                                                        {3, 2},
                                                        {11, 8},
                                                        {5, 4},
                                                        {9, 8},
                                                        {1, 1},
                                                        {7, 8},
                                                        {3, 4},
                                                        {5, 8},
                                                        {1, 2},
                                                        {3, 8},
                                                        {1, 4},
                                                        {1, 8}}};

// The smallest listed factor that covers the request in both directions.
ScaleFactor chooseScale(int width, int heightAdjusted, unsigned storedWidth, unsigned storedHeight)
{
    const float ratio = std::max(float(heightAdjusted) / float(storedHeight), float(width) / float(storedWidth));
    for (size_t i = 1; i < kScaleFactors.size(); ++i) {
        if (float(kScaleFactors[i].num) / float(kScaleFactors[i].denom) < ratio)
            return kScaleFactors[i - 1];
    }
    return kScaleFactors.back();
}

struct FileMetadata
{
    int orientation = 0;
    int32_t colorSpace = kColorSpaceSRGB;
    bool failed = false; // the metadata library raised an error while reading
    bool fromDocument = false;
};

void readExifValues(const Exiv2::ExifData& exif, int requestedOrientation, FileMetadata& meta)
{
    if (exif.empty())
        return;
    if (requestedOrientation == 0) {
        const auto it = Exiv2::orientation(exif);
        meta.orientation = it != exif.end() && it->count() > 0 ? validOrientation(int(it->toLong(0))) : 0;
    }
    const auto cs = exif.findKey(Exiv2::ExifKey("Exif.Photo.ColorSpace"));
    if (cs != exif.end() && cs->count() > 0 && cs->toLong(0) == 2)
        meta.colorSpace = kColorSpaceAdobeRGB;
}

FileMetadata readFileMetadata(const ExivImagePtr& image, bool raisedError, int requestedOrientation)
{
    FileMetadata meta;
    meta.orientation = requestedOrientation;
    if (raisedError) {
        meta.failed = true;
        return meta;
    }
    if (!image)
        return meta;
    meta.fromDocument = true;
    try {
        readExifValues(image->exifData(), requestedOrientation, meta);
    } catch (const Exiv2::AnyError& e) {
        logMessage(QStringLiteral("JPEG metadata cannot be read: %1").arg(QString::fromUtf8(e.what())));
        meta.failed = true;
    } catch (const std::exception& e) {
        logMessage(QStringLiteral("JPEG metadata cannot be read: %1").arg(QString::fromUtf8(e.what())));
        meta.failed = true;
    }
    return meta;
}

// Without a metadata document (the library refuses a file whose profile chunks it cannot
// join), the Exif segment kept with the header still tells orientation and colour space.
void readExifFromMarkers(const jpeg_decompress_struct& info, int requestedOrientation, FileMetadata& meta)
{
    for (jpeg_saved_marker_ptr m = info.marker_list; m; m = m->next) {
        if (m->marker != JPEG_APP0 + 1 || m->data_length <= 6 || std::memcmp(m->data, "Exif\0\0", 6) != 0)
            continue;
        try {
            Exiv2::ExifData exif;
            Exiv2::ExifParser::decode(exif, m->data + 6, uint32_t(m->data_length - 6));
            readExifValues(exif, requestedOrientation, meta);
        } catch (const Exiv2::AnyError& e) {
            logMessage(QStringLiteral("JPEG Exif segment cannot be read: %1").arg(QString::fromUtf8(e.what())));
        } catch (const std::exception& e) {
            logMessage(QStringLiteral("JPEG Exif segment cannot be read: %1").arg(QString::fromUtf8(e.what())));
        }
        return;
    }
}

bool abortRequested(const ReadImageOptions& options)
{
    return options.progress && options.progress->IsAborted();
}

ReadImageResult decode(const QString* path, const QByteArray* bytes, ImageBufferPtr& out,
                       const ReadImageOptions& options, bool exactSize)
{
    // 1-2. Metadata: orientation and the Exif colour space.
    ExivImagePtr metadata;
    bool metadataError = false;
    if (path) {
        metadata = MetaDataIO::OpenExiv(*path, MetaDataIO::Access::Automatic, &metadataError);
    } else {
        if (bytes->isEmpty())
            return failure(ReadImageFailReason::DecodeError, ReadImageFailInfo::DecodeFailed);
        metadata = MetaDataIO::OpenExivFromMemory(reinterpret_cast<const unsigned char*>(bytes->constData()),
                                                  long(bytes->size()), &metadataError);
    }
    FileMetadata meta = readFileMetadata(metadata, metadataError, options.orientation);
    metadata.reset();
    if (meta.failed)
        return failure(ReadImageFailReason::DecodeError, ReadImageFailInfo::DecodeFailed);

    // 4-6. Decompressor, source and header.
    Decompressor jpeg;
    FilePtr file;
    try {
        if (path) {
            file = openForReading(*path);
            if (!file)
                return failure(ReadImageFailReason::DecodeError, ReadImageFailInfo::BadHeader);
            jpeg_stdio_src(&jpeg.info, file.get());
        } else {
            jpeg_mem_src(&jpeg.info, reinterpret_cast<const unsigned char*>(bytes->constData()),
                         static_cast<unsigned long>(bytes->size()));
        }
        jpeg_save_markers(&jpeg.info, JPEG_APP0 + 2, 0xFFFF);
        if (!meta.fromDocument)
            jpeg_save_markers(&jpeg.info, JPEG_APP0 + 1, 0xFFFF);
        if (jpeg_read_header(&jpeg.info, TRUE) != JPEG_HEADER_OK)
            return failure(ReadImageFailReason::DecodeError, ReadImageFailInfo::BadHeader);
    } catch (const libjpegException&) {
        return failure(ReadImageFailReason::DecodeError, ReadImageFailInfo::BadHeader);
    }

    // The library joins the kept chunks only between the header and the start of decompression.
    std::shared_ptr<std::vector<unsigned char>> icc;
    try {
        icc = std::make_shared<std::vector<unsigned char>>(readIccProfileFromMarkers(jpeg.info));
    } catch (const libjpegException&) {
        return failure(ReadImageFailReason::DecodeError, ReadImageFailInfo::BadHeader);
    }

    if (!meta.fromDocument)
        readExifFromMarkers(jpeg.info, options.orientation, meta);

    // 3. Callers ask in display orientation; the decoder works in stored orientation.
    int requestWidth = options.width;
    int requestHeight = options.height;
    if (isOrientationTransposed(meta.orientation))
        std::swap(requestWidth, requestHeight);
    // A one-pixel request counts one row more, which keeps such requests off the smallest scale.
    const int heightAdjusted = requestHeight + ((requestWidth == 1 || requestHeight == 1) ? 1 : 0);

    const unsigned storedWidth = jpeg.info.image_width;
    const unsigned storedHeight = jpeg.info.image_height;
    const bool fullSize = (requestWidth == -1 && heightAdjusted == -1)
        || (requestWidth == int(storedWidth) && heightAdjusted == int(storedHeight));

    // 7. Scale.
    ScaleFactor scale{1, 1};
    if (!fullSize && storedWidth > 0 && storedHeight > 0)
        scale = chooseScale(requestWidth, heightAdjusted, storedWidth, storedHeight);
    jpeg.info.scale_num = scale.num;
    jpeg.info.scale_denom = scale.denom;
    if (exactSize) {
        const float s = float(scale.num) / float(scale.denom);
        if (s > 1.0f || (int(float(storedHeight) * s) < heightAdjusted && int(float(storedWidth) * s) < requestWidth))
            return failure(ReadImageFailReason::BadDimensions, ReadImageFailInfo::SizeMismatch);
    }

    // 8-11. Colour layout and output size.
    if (jpeg.info.jpeg_color_space == JCS_CMYK || jpeg.info.jpeg_color_space == JCS_YCCK)
        return failure(ReadImageFailReason::Unsupported, ReadImageFailInfo::UnsupportedPixelFormat);
    try {
        jpeg_calc_output_dimensions(&jpeg.info);
    } catch (const libjpegException&) {
        return failure(ReadImageFailReason::DecodeError, ReadImageFailInfo::BadHeader);
    }
    if (jpeg.info.output_components > 3
        || (jpeg.info.out_color_space != JCS_GRAYSCALE && jpeg.info.out_color_space != JCS_RGB))
        return failure(ReadImageFailReason::Unsupported, ReadImageFailInfo::UnsupportedPixelFormat);
    const unsigned outWidth = jpeg.info.output_width;
    const unsigned outHeight = jpeg.info.output_height;
    if (outWidth == 0 || outHeight == 0)
        return failure(ReadImageFailReason::BadDimensions, ReadImageFailInfo::ZeroSize);
    jpeg.info.dct_method = fullSize ? JDCT_FLOAT : JDCT_IFAST;
    // Every decode's output, enlarged ones included, stays under the limit.
    if ((long long)outWidth * (long long)outHeight > kJpegPixelLimit)
        return failure(ReadImageFailReason::BadDimensions, ReadImageFailInfo::TooLarge);

    ReadImageResult result = failure();
    ImageBufferPtr buffer;
    try {
        // 12-14. Start, profile, buffer.
        jpeg_start_decompress(&jpeg.info);
        const bool grey = jpeg.info.out_color_space == JCS_GRAYSCALE;
        PixelOrganization org(grey ? ColorModelGray : ColorModelRGB, grey ? 1 : 3, false, meta.colorSpace);
        org.orientation = meta.orientation;
        if (!icc->empty() && ColorManager::isUsableIcc(icc)) {
            org.colorSpace = kColorSpaceICCProfile;
            org.iccProfile = std::move(icc);
        }
        try {
            buffer = std::make_shared<KSImageBuffer>(org, IntRect(0, 0, int(outWidth), int(outHeight)), 1, false);
        } catch (const std::bad_alloc&) {
            return failure(ReadImageFailReason::ReadError, ReadImageFailInfo::TooLarge);
        }

        // 15-16. Rows straight into the buffer.
        bool aborted = false;
        while (jpeg.info.output_scanline < jpeg.info.output_height) {
            JSAMPROW row = buffer->PixelAddress(0, int(jpeg.info.output_scanline));
            jpeg_read_scanlines(&jpeg.info, &row, 1);
            if (options.progress && jpeg.info.output_scanline % 100 == 0 && options.progress->IsAborted()) {
                aborted = true;
                break;
            }
        }
        result.code = GenericResultCode::SuccessWithInfo;
        result.successInfo = ReadImageSuccessInfo::Decoded;
        if (aborted) {
            result.code = GenericResultCode::Aborted;
            return result; // the decompressor is released unfinished
        }
        jpeg_finish_decompress(&jpeg.info);
    } catch (const libjpegException&) {
        return failure(ReadImageFailReason::DecodeError, ReadImageFailInfo::DecodeFailed);
    }
    out = std::move(buffer);
    return result;
}

} // namespace

std::vector<unsigned char> readIccProfileFromMarkers(jpeg_decompress_struct& decompressor)
{
    JOCTET* data = nullptr;
    unsigned int length = 0;
    // The library checks the chunk counts and sequence numbers (a missing or repeated chunk
    // gives no profile) and joins the chunks in sequence order.
    if (!jpeg_read_icc_profile(&decompressor, &data, &length) || !data)
        return {};
    std::vector<unsigned char> profile(data, data + length);
    std::free(data);
    return profile;
}

ReadImageResult decodeJpeg(const QVariant& source, ImageBufferPtr& out, const ReadImageOptions& options, bool exactSize)
{
    if (source.type() == QVariant::String) {
        const QString path = source.toString();
        return decode(&path, nullptr, out, options, exactSize);
    }
    const QByteArray bytes = source.toByteArray();
    return decode(nullptr, &bytes, out, options, exactSize);
}

ReadImageResult decodeJpegBytes(const QByteArray& bytes, ImageBufferPtr& out, const ReadImageOptions& options,
                                bool exactSize)
{
    return decode(nullptr, &bytes, out, options, exactSize);
}

ReadImageResult checkJpegDecodable(const QString& path, bool pixelLimit)
{
    ReadImageResult result;
    FilePtr file = openForReading(path);
    if (!file)
        return result; // Success: nothing read, nothing found wanting
    Decompressor jpeg;
    try {
        jpeg_stdio_src(&jpeg.info, file.get());
        if (jpeg_read_header(&jpeg.info, TRUE) != JPEG_HEADER_OK)
            return failure(ReadImageFailReason::DecodeError, ReadImageFailInfo::BadHeader);
        if (jpeg.info.jpeg_color_space == JCS_CMYK || jpeg.info.jpeg_color_space == JCS_YCCK)
            return failure(ReadImageFailReason::Unsupported, ReadImageFailInfo::UnsupportedPixelFormat);
        jpeg_calc_output_dimensions(&jpeg.info);
        if (jpeg.info.output_components >= 4)
            return failure(ReadImageFailReason::Unsupported, ReadImageFailInfo::UnsupportedPixelFormat);
    } catch (const libjpegException&) {
        return failure(ReadImageFailReason::DecodeError, ReadImageFailInfo::BadHeader);
    }
    if (pixelLimit && (long long)jpeg.info.image_width * (long long)jpeg.info.image_height > kJpegPixelLimit)
        return failure(ReadImageFailReason::Unsupported, ReadImageFailInfo::ProbeTooLarge);
    return result;
}

ReadImageResult JpegImageIO2::readImage(ImageBufferPtr& out, const ReadImageOptions& options)
{
    PathLock lock(path);
    lock.tryLock(-1);
    if (abortRequested(options)) {
        out.reset();
        return failure();
    }
    if (tryEmbeddedPreview_ && options.allowPreview && options.width != -1 && options.height != -1) {
        MetaDataIO io;
        if (readPreviewImage(io, path, out, options)) {
            ReadImageResult result;
            result.code = GenericResultCode::Success;
            return result;
        }
        out.reset();
    }
    ReadImageResult result = decodeJpeg(QVariant(path), out, options, false);
    if (result.code < GenericResultCode::Failure) {
        out = orientImageBuffer(out, out->bounds, options.renderMode, options.progress);
        if (!out)
            result.code = abortRequested(options) ? GenericResultCode::Aborted : GenericResultCode::Failure;
    }
    if (result.code >= GenericResultCode::Failure)
        out.reset();
    return result;
}

ReadImageResult JpegImageIO2::readMask(ImageBufferPtr& out, const ReadImageOptions& options)
{
    (void)options;
    out.reset();
    return failure();
}

ReadImageResult JpegImageIO2::readMaskImage(ImageBufferPtr& out, const ReadImageOptions& options)
{
    return readMask(out, options);
}

ReadImageResult JpegImageIO2::readImageSize(QSize& size, bool applyOrientation)
{
    size = QSize(0, 0);
    // Only the header is read, through the stdio source; the whole file never enters memory.
    FilePtr file = openForReading(path);
    if (!file)
        return failure();
    Decompressor jpeg;
    try {
        jpeg_stdio_src(&jpeg.info, file.get());
        if (jpeg_read_header(&jpeg.info, TRUE) != JPEG_HEADER_OK)
            return failure(ReadImageFailReason::DecodeError, ReadImageFailInfo::BadHeader);
    } catch (const libjpegException&) {
        return failure(ReadImageFailReason::DecodeError, ReadImageFailInfo::BadHeader);
    }
    ReadImageResult result;
    result.code = GenericResultCode::Success;
    size = QSize(int(jpeg.info.image_width), int(jpeg.info.image_height));
    if (!applyOrientation)
        return result;
    const ExivImagePtr image = MetaDataIO::OpenExiv(path);
    if (!image)
        return result;
    try {
        const Exiv2::ExifData& exif = image->exifData();
        const auto it = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
        if (!exif.empty() && it != exif.end() && it->count() > 0
            && isOrientationTransposed(validOrientation(int(it->toLong(0)))))
            size.transpose();
    } catch (const Exiv2::AnyError& e) {
        logMessage(QStringLiteral("Orientation of %1 cannot be read: %2").arg(path, QString::fromUtf8(e.what())));
    }
    return result;
}

namespace {

void embedExifThumbnail(Exiv2::Image* metadata, const QList<EmbeddedThumbnail>& thumbnails)
{
    QList<MetaDataIO::Thumbnail> converted;
    for (const EmbeddedThumbnail& t : thumbnails)
        converted.append({t.width, t.height, t.jpegBytes});
    MetaDataIO::embedThumbnails(metadata, converted, false);
}

} // namespace

WriteImageResult JpegImageIO2::writeImage(const ImageBufferPtr& image, const MediaItem& source,
                                          const QList<EmbeddedThumbnail>& thumbnails, const QString& destination,
                                          const ProgressPtr& progress)
{
    const ExivImagePtr metadata
        = MetaDataIO::openMetadataForItemExport(source, exportMetadataOptions(exportOptions_), false);
    embedExifThumbnail(metadata.get(), thumbnails);
    return writeJpegFile(image, destination, source.filePath().filePath(), metadata.get(), exportOptions_, progress);
}

WriteImageResult JpegImageIO2::writeImage(const ImageBufferPtr& image, const QString& destination,
                                          const ProgressPtr& progress)
{
    return writeJpegFile(image, destination, QString(), nullptr, exportOptions_, progress);
}

WriteImageResult JpegImageIO2::writeImage(const ImageBufferPtr& image, const QString& sourcePath,
                                          const QList<EmbeddedThumbnail>& thumbnails, const QString& destination,
                                          const ProgressPtr& progress)
{
    const FilePathString source(sourcePath);
    const ExivImagePtr metadata
        = MetaDataIO::openMetadataForExport(source, exportMetadataOptions(exportOptions_), false);
    embedExifThumbnail(metadata.get(), thumbnails);
    return writeJpegFile(image, destination, source.filePath(), metadata.get(), exportOptions_, progress);
}
