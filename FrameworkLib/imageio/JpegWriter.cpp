#include "FrameworkLib/imageio/JpegWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <unistd.h>

#include <exiv2/exiv2.hpp>
#include <jpeglib.h>

#include "FrameworkLib/color/ColorManager.h"
#include "FrameworkLib/core/ApplicationLog.h"
#include "FrameworkLib/imageio/ExportMetadata.h"
#include "FrameworkLib/imageio/JpegImageIO2.h"
#include "FrameworkLib/metadata/MetaDataIO.h"
#include "FrameworkLib/render/ProgressAbortDelegate.h"
#include "FrameworkLib/settings/ShellServices.h"
#include "FrameworkLib/util/MediaFileType.h"
#include "kslib/KSImageBuffer.h"

namespace {

constexpr size_t kIccChunkBytes = 65519;
constexpr size_t kMaxIccChunks = 255;

WriteImageResult result(int32_t code, int32_t reason = 0, int32_t info = 0)
{
    WriteImageResult r;
    r.code = code;
    r.failReason = reason;
    r.failInfo = info;
    return r;
}

[[noreturn]] void throwingErrorExit(j_common_ptr)
{
    throw libjpegException();
}

// A destination that grows a vector: nothing leaks when compression is abandoned half-way.
struct VectorDestination
{
    jpeg_destination_mgr manager{};
    std::vector<JOCTET> bytes;

    static VectorDestination& of(j_compress_ptr info) { return *reinterpret_cast<VectorDestination*>(info->dest); }
    static void init(j_compress_ptr info)
    {
        VectorDestination& d = of(info);
        d.bytes.resize(1 << 16);
        d.manager.next_output_byte = d.bytes.data();
        d.manager.free_in_buffer = d.bytes.size();
    }
    static boolean grow(j_compress_ptr info)
    {
        VectorDestination& d = of(info);
        const size_t used = d.bytes.size();
        d.bytes.resize(used * 2);
        d.manager.next_output_byte = d.bytes.data() + used;
        d.manager.free_in_buffer = d.bytes.size() - used;
        return TRUE;
    }
    static void term(j_compress_ptr info)
    {
        VectorDestination& d = of(info);
        d.bytes.resize(d.bytes.size() - d.manager.free_in_buffer);
    }
};

struct Compressor
{
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    VectorDestination destination;

    Compressor()
    {
        info.err = jpeg_std_error(&errors);
        errors.error_exit = throwingErrorExit;
        jpeg_create_compress(&info);
        destination.manager.init_destination = VectorDestination::init;
        destination.manager.empty_output_buffer = VectorDestination::grow;
        destination.manager.term_destination = VectorDestination::term;
        info.dest = &destination.manager;
        info.in_color_space = JCS_RGB;
    }
    ~Compressor() { jpeg_destroy_compress(&info); }
    Compressor(const Compressor&) = delete;
    Compressor& operator=(const Compressor&) = delete;
};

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

// The compressor compresses rows straight from the buffer: anything but packed 8-bit RGB
// would be compressed as garbage.
bool isWritableRgb(const KSImageBuffer& image)
{
    const PixelOrganization& org = image.organization;
    return org.colorModel == ColorModelRGB && org.colorChannels == 3 && !org.hasOpacity && image.sampleBytes == 1
        && image.pixelBytes == 3 && image.data != nullptr && image.bounds.Width() > 0 && image.bounds.Height() > 0;
}

// The source's tables, sampling and colour space, read from its header only. False when the
// source cannot be read; the compressor then keeps its defaults.
bool copySourceLayout(const QString& sourcePath, jpeg_compress_struct& compressor)
{
    std::FILE* file = std::fopen(QFile::encodeName(QDir::toNativeSeparators(sourcePath)).constData(), "rb");
    if (!file)
        return false;
    bool copied = false;
    try {
        Decompressor source;
        jpeg_stdio_src(&source.info, file);
        // Only layouts an RGB input converts into: a CMYK source's layout would fail to compress.
        if (jpeg_read_header(&source.info, TRUE) == JPEG_HEADER_OK
            && (source.info.jpeg_color_space == JCS_YCbCr || source.info.jpeg_color_space == JCS_GRAYSCALE)) {
            jpeg_copy_critical_parameters(&source.info, &compressor);
            copied = true;
        }
    } catch (const libjpegException&) {
        logMessage(
            QStringLiteral("The compression tables of %1 cannot be read; the default ones are used").arg(sourcePath));
    }
    std::fclose(file);
    return copied;
}

void compressRows(jpeg_compress_struct& compressor, const KSImageBuffer& image)
{
    const int left = image.bounds.left;
    for (int y = image.bounds.top; y < image.bounds.bottom; ++y) {
        JSAMPROW row = image.PixelAddress(left, y);
        jpeg_write_scanlines(&compressor, &row, 1);
    }
}

void embedProfile(jpeg_compress_struct& compressor, const PixelOrganization& organization)
{
    try {
        const IccBytes profile = ColorManager::iccDataFor(organization);
        if (profile)
            writeIccProfileMarkers(*profile, compressor);
    } catch (const libjpegException&) {
        logMessage(QStringLiteral("The colour profile cannot be embedded in a JPEG; it is written without"));
    }
}

// Tags that describe the written result rather than the source.
void setResultTags(Exiv2::Image& metadata, const KSImageBuffer& image, const ExportOptions& options)
{
    Exiv2::XmpData& xmp = metadata.xmpData();
    Exiv2::ExifData& exif = metadata.exifData();
    if (options.includeMetadata == 0) {
        const std::string software = exportSoftwareName().toStdString();
        xmp["Xmp.xmp.CreatorTool"] = software;
        xmp["Xmp.crs.AlreadyApplied"] = "True";
        xmp["Xmp.tiff.Software"] = software;
        exif["Exif.Image.ProcessingSoftware"] = software;
        exif["Exif.Image.Software"] = software;
    }
    exif["Exif.Image.Orientation"] = uint16_t(1);
    exif["Exif.Image.ImageWidth"] = uint32_t(image.bounds.Width());
    exif["Exif.Image.ImageLength"] = uint32_t(image.bounds.Height());
    const std::string resolution = std::to_string(options.resolution);
    xmp["Xmp.tiff.XResolution"] = resolution;
    xmp["Xmp.tiff.YResolution"] = resolution;
    const uint16_t unit = options.resolutionUnit == 0 ? 2 : 3;
    xmp["Xmp.tiff.ResolutionUnit"] = std::to_string(unit);
    exif["Exif.Image.ResolutionUnit"] = unit;
    const Exiv2::URational perUnit(uint32_t(std::max(options.resolution, 0)), 1);
    exif["Exif.Image.XResolution"] = perUnit;
    exif["Exif.Image.YResolution"] = perUnit;
}

size_t xmpSize(const Exiv2::Image& metadata)
{
    if (metadata.writeXmpFromPacket())
        return metadata.xmpPacket().size();
    std::string packet;
    Exiv2::XmpParser::encode(packet, metadata.xmpData(), Exiv2::XmpParser::useCompactFormat);
    return packet.size();
}

void eraseNonEmpty(Exiv2::XmpData& xmp, const Exiv2::XmpKey& key)
{
    const auto it = xmp.findKey(key);
    if (it != xmp.end() && it->size() != 0)
        xmp.erase(it);
}

// The encoded bytes with the metadata written in, or an empty array when the library fails.
bool addMetadata(const std::vector<JOCTET>& encoded, Exiv2::Image* metadata, QByteArray& file)
{
    const ExivImagePtr written = MetaDataIO::OpenExivFromMemory(encoded.data(), long(encoded.size()));
    if (!written)
        return false;
    try {
        if (metadata && metadata->good()) {
            limitXmpForJpeg(*metadata);
            // Everything but the source's colour profile: the pixels carry their own.
            written->setExifData(metadata->exifData());
            written->setIptcData(metadata->iptcData());
            written->setXmpData(metadata->xmpData());
            written->setComment(metadata->comment());
        }
        written->writeMetadata();
        Exiv2::BasicIo& io = written->io();
        io.open();
        const Exiv2::DataBuf bytes = io.read(long(io.size()));
        io.close();
        file = QByteArray(reinterpret_cast<const char*>(bytes.pData_), int(bytes.size_));
        return !file.isEmpty();
    } catch (const Exiv2::AnyError& e) {
        logMessage(QStringLiteral("Metadata cannot be written into a JPEG: %1").arg(QString::fromUtf8(e.what())));
    } catch (const std::length_error& e) {
        logMessage(QStringLiteral("Metadata cannot be written into a JPEG: %1").arg(QString::fromUtf8(e.what())));
    }
    return false;
}

bool folderRefusesWrites(const QString& destination)
{
    const QString folder = QFileInfo(destination).absolutePath();
    return QFileInfo::exists(folder) && ::access(QFile::encodeName(folder).constData(), W_OK) != 0;
}

WriteImageResult saveFile(const QString& destination, const QByteArray& bytes)
{
    QSaveFile file(destination);
    if (!file.open(QIODevice::WriteOnly)) {
        const bool denied = file.error() == QFileDevice::PermissionsError || folderRefusesWrites(destination);
        logMessage(QStringLiteral("%1 cannot be written: %2").arg(destination, file.errorString()));
        return result(GenericResultCode::Failure, WriteImageFailReason::FileError,
                      denied ? WriteImageFailInfo::WriteFailed : WriteImageFailInfo::NoDetail);
    }
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        logMessage(QStringLiteral("%1 cannot be written: %2").arg(destination, file.errorString()));
        file.cancelWriting();
        return result(GenericResultCode::Failure, WriteImageFailReason::FileError, WriteImageFailInfo::WriteFailed);
    }
    return result(GenericResultCode::Success);
}

} // namespace

bool writeIccProfileMarkers(const std::vector<unsigned char>& profile, jpeg_compress_struct& compressor)
{
    if (profile.empty())
        return false;
    const size_t chunks = (profile.size() + kIccChunkBytes - 1) / kIccChunkBytes;
    if (chunks > kMaxIccChunks) {
        // The chunk count is one byte: a larger profile cannot be described.
        logMessage(QStringLiteral("A colour profile of %1 bytes is too large to embed in a JPEG").arg(profile.size()));
        return false;
    }
    jpeg_write_icc_profile(&compressor, profile.data(), unsigned(profile.size()));
    return true;
}

void limitXmpForJpeg(Exiv2::Image& metadata)
{
    if (xmpSize(metadata) <= kMaxJpegXmpBytes)
        return;
    metadata.writeXmpFromPacket(false);
    Exiv2::XmpData& xmp = metadata.xmpData();
    const Exiv2::XmpKey alreadyAppliedKey("Xmp.crs.AlreadyApplied");
    const auto applied = xmp.findKey(alreadyAppliedKey);
    const std::string alreadyApplied = applied == xmp.end() ? std::string() : applied->toString();
    std::vector<std::string> rawSettings;
    for (const Exiv2::Xmpdatum& datum : xmp) {
        if (datum.groupName() == "crs" && datum.size() != 0)
            rawSettings.push_back(datum.key());
    }
    for (const std::string& key : rawSettings)
        eraseNonEmpty(xmp, Exiv2::XmpKey(key));
    if (!alreadyApplied.empty())
        xmp["Xmp.crs.AlreadyApplied"] = alreadyApplied;
    if (xmpSize(metadata) <= kMaxJpegXmpBytes)
        return;
    eraseNonEmpty(xmp, Exiv2::XmpKey("Xmp.kessrowstrovan.renderparams"));
    if (xmpSize(metadata) <= kMaxJpegXmpBytes)
        return;
    xmp.clear();
}

WriteImageResult writeJpegFile(const ImageBufferPtr& image, const QString& destination, const QString& sourcePath,
                               Exiv2::Image* metadata, const ExportOptions& options, const ProgressPtr& progress)
{
    if (!image || !isWritableRgb(*image))
        return result(GenericResultCode::Failure);
    std::vector<JOCTET> encoded;
    try {
        Compressor compressor;
        jpeg_compress_struct& info = compressor.info;
        const bool keepSourceLayout = options.fileType == 0 && !sourcePath.isEmpty()
            && mediaFileTypeFromPath(sourcePath) == MediaFileType_JPEG && copySourceLayout(sourcePath, info);
        if (!keepSourceLayout) {
            info.in_color_space = JCS_RGB;
            info.input_components = 3;
            jpeg_set_defaults(&info);
            jpeg_set_quality(&info, std::clamp(options.jpegCompressionLevel, 0, 100), TRUE);
        }
        info.image_width = JDIMENSION(image->bounds.Width());
        info.image_height = JDIMENSION(image->bounds.Height());
        info.input_components = 3;
        info.density_unit = options.resolutionUnit == 0 ? 1 : 2;
        info.X_density = UINT16(std::clamp(options.resolution, 0, 0xFFFF));
        info.Y_density = info.X_density;
        // A copied layout may describe grey output; the input stays the buffer's RGB.
        info.in_color_space = JCS_RGB;
        jpeg_start_compress(&info, TRUE);
        embedProfile(info, image->organization);
        if (metadata && metadata->good()) {
            try {
                setResultTags(*metadata, *image, options);
            } catch (const Exiv2::AnyError& e) {
                logMessage(QStringLiteral("Tags of a written JPEG cannot be set: %1").arg(QString::fromUtf8(e.what())));
            }
        }
        compressRows(info, *image);
        jpeg_finish_compress(&info);
        encoded = std::move(compressor.destination.bytes);
    } catch (const libjpegException&) {
        logMessage(QStringLiteral("%1: the JPEG compressor failed").arg(destination));
        return result(GenericResultCode::Failure, WriteImageFailReason::EncodeError,
                      WriteImageFailInfo::EncoderException);
    }
    if (progress && progress->IsAborted())
        return result(GenericResultCode::Aborted);
    QByteArray file;
    if (!addMetadata(encoded, metadata, file))
        return result(GenericResultCode::Failure);
    return saveFile(destination, file);
}

WriteImageResult encodeJpegToMemory(QByteArray& out, const ImageBufferPtr& image, int quality)
{
    if (!image || !isWritableRgb(*image))
        return result(GenericResultCode::Failure);
    try {
        Compressor compressor;
        jpeg_compress_struct& info = compressor.info;
        info.input_components = 3;
        jpeg_set_defaults(&info);
        jpeg_set_quality(&info, std::clamp(quality, 0, 100), TRUE);
        info.image_width = JDIMENSION(image->bounds.Width());
        info.image_height = JDIMENSION(image->bounds.Height());
        jpeg_start_compress(&info, TRUE);
        if (image->organization.colorSpace != kColorSpaceNone)
            embedProfile(info, image->organization);
        compressRows(info, *image);
        jpeg_finish_compress(&info);
        const std::vector<JOCTET>& bytes = compressor.destination.bytes;
        out = QByteArray(reinterpret_cast<const char*>(bytes.data()), int(bytes.size()));
    } catch (const libjpegException&) {
        out.clear();
        return result(GenericResultCode::Failure, WriteImageFailReason::EncodeError,
                      WriteImageFailInfo::EncoderException);
    }
    return result(GenericResultCode::Success);
}
