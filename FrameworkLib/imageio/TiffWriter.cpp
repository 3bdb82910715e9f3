// The writing side of the TIFF member: encoding through libtiff onto a device, metadata added
// in memory (or into a finished temporary file for very large images), and an atomic replace
// of the destination.
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <exiv2/exiv2.hpp>

#include "FrameworkLib/color/ColorManager.h"
#include "FrameworkLib/core/ApplicationLog.h"
#include "FrameworkLib/imageio/ExportMetadata.h"
#include "FrameworkLib/imageio/TiffDevice.h"
#include "FrameworkLib/imageio/TiffImageIO2.h"
#include "FrameworkLib/mediaitems/MediaItem.h"
#include "FrameworkLib/metadata/MetaDataIO.h"
#include "FrameworkLib/render/ProgressAbortDelegate.h"
#include "FrameworkLib/settings/ShellServices.h"
#include "FrameworkLib/util/MediaFileType.h"
#include "kslib/KSImageBuffer.h"

namespace {

constexpr uint64_t kStripBytes = 31457280; // about 30 MiB of samples per compressed strip
constexpr uint64_t kFlushBytes = 100000000;

WriteImageResult result(int32_t code, int32_t reason = 0, int32_t info = 0)
{
    WriteImageResult r;
    r.code = code;
    r.failReason = reason;
    r.failInfo = info;
    return r;
}

bool aborted(const ProgressPtr& progress)
{
    return progress && progress->IsAborted();
}

void embedResourceThumbnails(Exiv2::Image* metadata, const QList<EmbeddedThumbnail>& thumbnails)
{
    QList<MetaDataIO::Thumbnail> converted;
    for (const EmbeddedThumbnail& t : thumbnails)
        converted.append({t.width, t.height, t.jpegBytes});
    MetaDataIO::embedThumbnails(metadata, converted, true);
}

// The first number of a present, non-empty Exif entry; 0 when there is none.
long exifNumber(const Exiv2::ExifData& exif, const char* key)
{
    const auto it = exif.findKey(Exiv2::ExifKey(key));
    return it != exif.end() && it->count() > 0 ? it->toLong(0) : 0;
}

// A temporary file beside the destination, created exclusively with the permissions a new file
// gets (or the destination's own), so that the rename that replaces the destination keeps them.
class SiblingTemporary
{
public:
    explicit SiblingTemporary(const QString& destination)
    {
        static std::atomic<unsigned> counter{0};
        const QByteArray target = QFile::encodeName(destination);
        struct stat existing = {};
        const bool exists = ::stat(target.constData(), &existing) == 0;
        for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
            path_ = QStringLiteral("%1.%2-%3.tmp").arg(destination).arg(::getpid()).arg(counter++);
            fd_ = ::open(QFile::encodeName(path_).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd_ < 0 && errno != EEXIST)
                break;
        }
        if (fd_ >= 0 && exists)
            ::fchmod(fd_, existing.st_mode & 07777);
        if (fd_ >= 0 && !file_.open(fd_, QIODevice::ReadWrite, QFileDevice::DontCloseHandle)) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~SiblingTemporary()
    {
        closeFile();
        if (!renamed_ && !path_.isEmpty() && created())
            ::unlink(QFile::encodeName(path_).constData());
    }
    SiblingTemporary(const SiblingTemporary&) = delete;
    SiblingTemporary& operator=(const SiblingTemporary&) = delete;

    bool created() const { return createdOnce_ || fd_ >= 0; }
    QFile& file() { return file_; }
    const QString& path() const { return path_; }
    // Flushes and closes; false when the bytes did not all reach the file.
    bool closeFile()
    {
        if (fd_ < 0)
            return true;
        bool ok = file_.flush();
        file_.close();
        ok = ::fsync(fd_) == 0 && ok;
        ok = ::close(fd_) == 0 && ok;
        fd_ = -1;
        createdOnce_ = true;
        return ok;
    }
    bool renameTo(const QString& destination)
    {
        renamed_ = ::rename(QFile::encodeName(path_).constData(), QFile::encodeName(destination).constData()) == 0;
        return renamed_;
    }

private:
    QString path_;
    QFile file_;
    int fd_ = -1;
    bool createdOnce_ = false;
    bool renamed_ = false;
};

// The result tags of the written file, set in the metadata source (steps that describe the
// written image rather than its source). Library errors propagate.
void setResultTags(Exiv2::Image& metadata, uint32_t width, uint32_t height, const ExportOptions& options,
                   const QString& software)
{
    Exiv2::ExifData& exif = metadata.exifData();
    exif["Exif.Image.Orientation"] = "1";
    exif["Exif.Image.ImageWidth"] = std::to_string(width);
    exif["Exif.Image.ImageLength"] = std::to_string(height);
    const Exiv2::URational perUnit(uint32_t(std::max(options.resolution, 0)), 1);
    exif["Exif.Image.XResolution"] = perUnit;
    exif["Exif.Image.YResolution"] = perUnit;
    exif["Exif.Image.ResolutionUnit"] = options.resolutionUnit == 0 ? "2" : "3";
    if (options.includeMetadata == 0) {
        // The metadata library rewrites the file's first directory from this Exif: the software
        // tag set through libtiff survives only when it is here too.
        exif["Exif.Image.Software"] = software.toStdString();
        Exiv2::XmpData& xmp = metadata.xmpData();
        xmp["Xmp.xmp.CreatorTool"] = software.toStdString();
        xmp["Xmp.crs.AlreadyApplied"] = "True";
    }
}

// Sets every tag of the file; false when libtiff refuses one.
bool setTiffTags(TIFF* tiff, const KSImageBuffer& image, int compression, uint32_t rowsPerStrip, const IccBytes& icc,
                 const ExportOptions& options, const QString& software)
{
    const PixelOrganization& org = image.organization;
    bool ok = true;
    if (icc && !icc->empty())
        ok = TIFFSetField(tiff, TIFFTAG_ICCPROFILE, uint32_t(icc->size()), icc->data()) && ok;
    ok = TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, uint16_t(8 * image.sampleBytes)) && ok;
    ok = TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, uint16_t(org.channelCount)) && ok;
    ok = TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, org.colorChannels == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB)
        && ok;
    ok = TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT) && ok;
    if (org.hasOpacity) {
        const uint16_t associated = EXTRASAMPLE_ASSOCALPHA;
        ok = TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, uint16_t(1), &associated) && ok;
    }
    ok = TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(image.bounds.Width())) && ok;
    ok = TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(image.bounds.Height())) && ok;
    ok = TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, rowsPerStrip) && ok;
    ok = TIFFSetField(tiff, TIFFTAG_XRESOLUTION, double(options.resolution)) && ok;
    ok = TIFFSetField(tiff, TIFFTAG_YRESOLUTION, double(options.resolution)) && ok;
    ok = TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, options.resolutionUnit == 0 ? RESUNIT_INCH : RESUNIT_CENTIMETER)
        && ok;
    ok = TIFFSetField(tiff, TIFFTAG_COMPRESSION, uint16_t(compression)) && ok;
    ok = TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) && ok;
    if (options.includeMetadata == 0)
        ok = TIFFSetField(tiff, TIFFTAG_SOFTWARE, software.toUtf8().constData()) && ok;
    return ok;
}

enum class RowsOutcome
{
    Written,
    Aborted,
    Failed,
};

RowsOutcome writeRows(TIFF* tiff, const KSImageBuffer& image, bool compressed, const ProgressPtr& progress)
{
    const uint32_t height = uint32_t(image.bounds.Height());
    const uint64_t flushEvery = tiffFlushInterval(uint64_t(image.bounds.Width()));
    for (uint32_t i = 0; i < height; ++i) {
        if (TIFFWriteScanline(tiff, image.PixelAddress(image.bounds.left, image.bounds.top + int(i)), i, 0) < 0)
            return RowsOutcome::Failed;
        if (progress && i % 100 == 0 && progress->IsAborted())
            return RowsOutcome::Aborted;
        if (!compressed && i > 0 && i % flushEvery == 0)
            TIFFFlushData(tiff);
    }
    return RowsOutcome::Written;
}

// The encoded bytes with the source's metadata written in; false when they do not open as a
// metadata document.
bool addMetadataInMemory(const QByteArray& encoded, Exiv2::Image* metadata, QByteArray& file)
{
    const ExivImagePtr written = MetaDataIO::OpenExivFromMemory(
        reinterpret_cast<const unsigned char*>(encoded.constData()), long(encoded.size()));
    if (!written) {
        logMessage(QStringLiteral("An encoded TIFF does not open for its metadata"));
        return false;
    }
    try {
        if (metadata && metadata->good()) {
            written->setMetadata(*metadata);
            written->writeMetadata();
        }
    } catch (const Exiv2::AnyError& e) {
        logMessage(QStringLiteral("Metadata cannot be written into a TIFF: %1").arg(QString::fromUtf8(e.what())));
    } catch (const std::exception& e) {
        logMessage(QStringLiteral("Metadata cannot be written into a TIFF: %1").arg(QString::fromUtf8(e.what())));
    }
    try {
        Exiv2::BasicIo& io = written->io();
        io.open();
        const Exiv2::DataBuf bytes = io.read(long(io.size()));
        io.close();
        file = QByteArray(reinterpret_cast<const char*>(bytes.pData_), int(bytes.size_));
    } catch (const Exiv2::AnyError& e) {
        logMessage(QStringLiteral("An encoded TIFF cannot be read back: %1").arg(QString::fromUtf8(e.what())));
        return false;
    }
    return !file.isEmpty();
}

// The source's metadata written into a finished file in place; errors leave it as it is.
void addMetadataToFile(const QString& path, Exiv2::Image* metadata)
{
    const ExivImagePtr written = MetaDataIO::OpenExiv(path, MetaDataIO::Access::PlainFile);
    if (!written)
        return;
    try {
        written->setMetadata(*metadata);
        written->writeMetadata();
    } catch (const Exiv2::AnyError& e) {
        logMessage(QStringLiteral("Metadata cannot be written into %1: %2").arg(path, QString::fromUtf8(e.what())));
    } catch (const std::exception& e) {
        logMessage(QStringLiteral("Metadata cannot be written into %1: %2").arg(path, QString::fromUtf8(e.what())));
    }
}

WriteImageResult saveBytes(const QString& destination, const QByteArray& bytes)
{
    QSaveFile file(destination);
    if (!file.open(QIODevice::WriteOnly)) {
        logMessage(QStringLiteral("%1 cannot be written: %2").arg(destination, file.errorString()));
        return result(GenericResultCode::Failure, WriteImageFailReason::FileError,
                      file.error() == QFileDevice::OpenError ? WriteImageFailInfo::NoDetail
                                                             : WriteImageFailInfo::WriteFailed);
    }
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        logMessage(QStringLiteral("%1 cannot be written: %2").arg(destination, file.errorString()));
        file.cancelWriting();
        return result(GenericResultCode::Failure, WriteImageFailReason::FileError, WriteImageFailInfo::WriteFailed);
    }
    return result(GenericResultCode::Success);
}

} // namespace

uint32_t tiffRowsPerStrip(uint64_t width, uint64_t height, int channels, int sampleBytes, bool compressed)
{
    const uint64_t rowBytes = width * uint64_t(std::max(channels, 0)) * uint64_t(std::max(sampleBytes, 0));
    // An empty row (no width) makes one strip, as an uncompressed image does.
    const uint64_t rows = compressed && rowBytes > 0 ? std::max<uint64_t>(1, kStripBytes / rowBytes) : height;
    return uint32_t(std::clamp<uint64_t>(rows, 1, UINT32_MAX));
}

uint64_t tiffFlushInterval(uint64_t width)
{
    return width == 0 ? 1000 : std::max<uint64_t>(1, kFlushBytes / width);
}

int tiffCompressionFor(const QString& text, int sourceCompression, int sampleBytes)
{
    const bool original = text.compare(QLatin1String("ORIGINAL"), Qt::CaseInsensitive) == 0;
    if (!original)
        return text.compare(QLatin1String("ZIP"), Qt::CaseInsensitive) == 0 ? COMPRESSION_DEFLATE : COMPRESSION_NONE;
    // Only what libtiff writes for these samples: 6 (old JPEG) cannot be written at all and
    // JPEG takes 8-bit samples only.
    switch (sourceCompression) {
    case COMPRESSION_NONE:
    case COMPRESSION_LZW:
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_PACKBITS:
    case COMPRESSION_DEFLATE:
        if (TIFFIsCODECConfigured(uint16_t(sourceCompression)))
            return sourceCompression;
        break;
    case COMPRESSION_JPEG:
        if (sampleBytes == 1 && TIFFIsCODECConfigured(COMPRESSION_JPEG))
            return sourceCompression;
        break;
    default: break;
    }
    return COMPRESSION_DEFLATE;
}

WriteImageResult TiffImageIO2::writeTiff(const ImageBufferPtr& image, const QString& destination,
                                         const QString& sourcePath, Exiv2::Image* metadata,
                                         const ExportOptions& options, const ProgressPtr& progress,
                                         qint64 inMemoryLimit)
{
    if (!image || image->organization.IsPlanar() || (image->sampleBytes != 1 && image->sampleBytes != 2)
        || image->organization.channelCount < 1 || image->organization.channelCount > 0xFFFF
        || (image->data == nullptr && !image->bounds.IsEmpty()))
        return result(GenericResultCode::Failure);
    const QString software = exportSoftwareName();
    const uint64_t width = image->bounds.IsEmpty() ? 0 : uint64_t(image->bounds.Width());
    const uint64_t height = image->bounds.IsEmpty() ? 0 : uint64_t(image->bounds.Height());
    const int channels = image->organization.channelCount;
    const int sampleBytes = image->sampleBytes;
    const uint64_t pixelBytes = height * uint64_t(image->rowBytes);
    const bool usable = metadata && metadata->good();
    const bool inMemory = metadata && pixelBytes < uint64_t(std::max<qint64>(inMemoryLimit, 0));

    // The device libtiff writes to: memory, a temporary beside the destination that the metadata
    // library can reopen by path, or the destination's own save file.
    QByteArray encoded;
    QBuffer memory(&encoded);
    std::unique_ptr<SiblingTemporary> temporary;
    std::unique_ptr<QSaveFile> saveFile;
    QIODevice* device = nullptr;
    if (inMemory) {
        memory.open(QIODevice::ReadWrite);
        device = &memory;
    } else if (usable) {
        temporary = std::make_unique<SiblingTemporary>(destination);
        if (temporary->created())
            device = &temporary->file();
    } else {
        saveFile = std::make_unique<QSaveFile>(destination);
        if (saveFile->open(QIODevice::WriteOnly))
            device = saveFile.get();
    }
    if (!device) {
        logMessage(QStringLiteral("%1 cannot be opened for writing").arg(destination));
        return result(GenericResultCode::Failure);
    }
    const auto cancel = [&] {
        if (saveFile)
            saveFile->cancelWriting();
    };

    TiffMessages messages;
    TiffPtr tiff = openTiffDevice(*device, "wm", messages);
    if (!tiff) {
        logMessage(QStringLiteral("%1 cannot be opened for writing: %2").arg(destination, messages.firstError));
        cancel();
        return result(GenericResultCode::Failure);
    }

    int compression = COMPRESSION_NONE;
    uint32_t rowsPerStrip = 1;
    try {
        IccBytes icc = ColorManager::iccDataFor(image->organization);
        if ((!icc || icc->empty()) && usable) {
            const Exiv2::ExifData& exif = metadata->exifData();
            const auto it = exif.findKey(Exiv2::ExifKey("Exif.Image.InterColorProfile"));
            if (it != exif.end() && it->size() > 0) {
                auto bytes = std::make_shared<std::vector<unsigned char>>(size_t(it->size()));
                it->copy(bytes->data(), Exiv2::bigEndian);
                icc = std::move(bytes);
            }
        }
        if (usable)
            setResultTags(*metadata, uint32_t(width), uint32_t(height), options, software);
        const int sourceCompression = usable && mediaFileTypeFromPath(sourcePath) == MediaFileType_TIFF
            ? int(exifNumber(metadata->exifData(), "Exif.Image.Compression"))
            : 0;
        compression = tiffCompressionFor(options.tiffCompression, sourceCompression, sampleBytes);
        // Strips are sized for Deflate whenever the text asks for compression, whatever the
        // source's own turns out to be.
        const bool compressionAsked = tiffCompressionFor(options.tiffCompression, 0, sampleBytes) != COMPRESSION_NONE;
        rowsPerStrip = tiffRowsPerStrip(width, height, channels, sampleBytes, compressionAsked);
        if (compression == COMPRESSION_JPEG && rowsPerStrip < height)
            rowsPerStrip = std::max<uint32_t>(8, rowsPerStrip / 8 * 8); // JPEG strips hold whole blocks
        if (!setTiffTags(tiff.get(), *image, compression, rowsPerStrip, icc, options, software)) {
            logMessage(QStringLiteral("%1: TIFF tags refused: %2").arg(destination, messages.firstError));
            cancel();
            return result(GenericResultCode::Failure);
        }
    } catch (const Exiv2::AnyError& e) {
        logMessage(QStringLiteral("%1: tags of the written TIFF cannot be set: %2")
                       .arg(destination, QString::fromUtf8(e.what())));
        cancel();
        return result(GenericResultCode::Failure);
    }

    const RowsOutcome rows = writeRows(tiff.get(), *image, compression != COMPRESSION_NONE, progress);
    if (rows != RowsOutcome::Written) {
        tiff.reset();
        cancel();
        if (rows == RowsOutcome::Aborted)
            return result(GenericResultCode::Aborted);
        logMessage(QStringLiteral("%1: a TIFF row cannot be written: %2").arg(destination, messages.firstError));
        return result(GenericResultCode::Failure, WriteImageFailReason::EncodeError);
    }
    const int errorsBeforeClose = messages.errorCount;
    TIFFFlushData(tiff.get());
    tiff.reset();
    if (messages.errorCount != errorsBeforeClose) {
        logMessage(QStringLiteral("%1: the TIFF cannot be finished: %2").arg(destination, messages.firstError));
        cancel();
        return result(GenericResultCode::Failure, WriteImageFailReason::FileError, WriteImageFailInfo::WriteFailed);
    }

    if (saveFile) {
        if (aborted(progress)) {
            cancel();
            return result(GenericResultCode::Aborted);
        }
        if (!saveFile->commit()) {
            logMessage(QStringLiteral("%1 cannot be written: %2").arg(destination, saveFile->errorString()));
            return result(GenericResultCode::Failure, WriteImageFailReason::FileError, WriteImageFailInfo::WriteFailed);
        }
        return result(GenericResultCode::Success);
    }

    if (temporary) {
        if (!temporary->closeFile()) {
            logMessage(QStringLiteral("%1 cannot be written").arg(temporary->path()));
            return result(GenericResultCode::Failure, WriteImageFailReason::FileError, WriteImageFailInfo::WriteFailed);
        }
        addMetadataToFile(temporary->path(), metadata);
        if (aborted(progress))
            return result(GenericResultCode::Aborted);
        if (!temporary->renameTo(destination)) {
            logMessage(QStringLiteral("%1 cannot be replaced").arg(destination));
            return result(GenericResultCode::Failure, WriteImageFailReason::FileError, WriteImageFailInfo::WriteFailed);
        }
        return result(GenericResultCode::Success);
    }

    memory.close();
    QByteArray file;
    if (!addMetadataInMemory(encoded, metadata, file))
        return result(GenericResultCode::Failure);
    if (aborted(progress))
        return result(GenericResultCode::Aborted);
    return saveBytes(destination, file);
}

WriteImageResult TiffImageIO2::writeImage(const ImageBufferPtr& image, const MediaItem& source,
                                          const QList<EmbeddedThumbnail>& thumbnails, const QString& destination,
                                          const ProgressPtr& progress)
{
    const ExivImagePtr metadata
        = MetaDataIO::openMetadataForItemExport(source, exportMetadataOptions(exportOptions_), true);
    embedResourceThumbnails(metadata.get(), thumbnails);
    return writeTiff(image, destination, source.filePath().filePath(), metadata.get(), exportOptions_, progress);
}

WriteImageResult TiffImageIO2::writeImage(const ImageBufferPtr& image, const QString& destination,
                                          const ProgressPtr& progress)
{
    return writeTiff(image, destination, QString(), nullptr, exportOptions_, progress);
}

WriteImageResult TiffImageIO2::writeImage(const ImageBufferPtr& image, const QString& sourcePath,
                                          const QList<EmbeddedThumbnail>& thumbnails, const QString& destination,
                                          const ProgressPtr& progress)
{
    const FilePathString source(sourcePath);
    const ExivImagePtr metadata
        = MetaDataIO::openMetadataForExport(source, exportMetadataOptions(exportOptions_), true);
    embedResourceThumbnails(metadata.get(), thumbnails);
    return writeTiff(image, destination, source.filePath(), metadata.get(), exportOptions_, progress);
}
