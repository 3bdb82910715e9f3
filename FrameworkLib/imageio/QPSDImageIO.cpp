#include "FrameworkLib/imageio/QPSDImageIO.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <new>
#include <random>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <exiv2/exiv2.hpp>

#include "FrameworkLib/color/ColorManager.h"
#include "FrameworkLib/core/ApplicationLog.h"
#include "FrameworkLib/core/Service.h"
#include "FrameworkLib/imageio/ExportMetadata.h"
#include "FrameworkLib/imageio/JpegImageIO2.h"
#include "FrameworkLib/imageio/JpegWriter.h"
#include "FrameworkLib/mediaitems/MediaItem.h"
#include "FrameworkLib/metadata/MetaDataIO.h"
#include "FrameworkLib/render/ImageBufferOperations.h"
#include "FrameworkLib/render/ProgressAbortDelegate.h"
#include "FrameworkLib/settings/ShellServices.h"
#include "kslib/KSImageBuffer.h"
#include "platform/psd/PsdDocument.h"

namespace {

ReadImageResult readResult(int32_t code, int32_t reason = 0, int32_t info = 0)
{
    ReadImageResult r;
    r.code = code;
    r.failReason = reason;
    r.failInfo = info;
    return r;
}

WriteImageResult writeResult(int32_t code)
{
    WriteImageResult r;
    r.code = code;
    return r;
}

bool aborted(const ProgressPtr& progress)
{
    return progress && progress->IsAborted();
}

void report(const ProgressPtr& progress, double value)
{
    if (progress)
        progress->SetProgress(value);
}

ReadImageResult orientationFailure(const ReadImageOptions& options)
{
    return readResult(aborted(options.progress) ? GenericResultCode::Aborted : GenericResultCode::Failure);
}

// The document's bytes, mapped for the length of one read.
class MappedFile
{
public:
    explicit MappedFile(const QString& path) : file_(path)
    {
        if (!file_.open(QIODevice::ReadOnly) || file_.size() <= 0)
            return;
        data_ = file_.map(0, file_.size());
        if (data_)
            size_ = size_t(file_.size());
    }
    ~MappedFile()
    {
        if (data_)
            file_.unmap(data_);
    }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    const uint8_t* data() const { return data_; }
    size_t size() const { return size_; }

private:
    QFile file_;
    uchar* data_ = nullptr;
    size_t size_ = 0;
};

// The composite's first planes interleaved into out, 16-bit samples turned to native order.
ReadImageResult interleave(const psd::Document& document, int planes, KSImageBuffer& out,
                           const ReadImageOptions& options)
{
    const uint32_t width = document.header().width;
    const uint32_t height = document.header().height;
    const int sampleBytes = out.sampleBytes;
    std::vector<uint8_t> row(document.rowBytes());
    for (uint32_t y = 0; y < height; ++y) {
        unsigned char* target = out.PixelAddress(0, int(y));
        for (int p = 0; p < planes; ++p) {
            if (document.readRow(p, y, row.data()) != psd::Status::Ok)
                return readResult(GenericResultCode::Failure, ReadImageFailReason::ReadError);
            unsigned char* sample = target + p * sampleBytes;
            if (sampleBytes == 1) {
                for (uint32_t x = 0; x < width; ++x, sample += out.pixelBytes)
                    *sample = row[x];
            } else {
                for (uint32_t x = 0; x < width; ++x, sample += out.pixelBytes) {
                    const uint16_t v = uint16_t((uint32_t(row[2 * x]) << 8) | row[2 * x + 1]);
                    std::memcpy(sample, &v, 2);
                }
            }
        }
        if (options.progress && y % 64 == 0 && options.progress->IsAborted())
            return readResult(GenericResultCode::Aborted);
    }
    return readResult(GenericResultCode::SuccessWithInfo);
}

// The embedded thumbnail decoded and turned upright; false to go on with the composite.
bool readThumbnail(const psd::Resources& resources, ImageBufferPtr& out, const ReadImageOptions& options,
                   ReadImageResult& result)
{
    if (resources.thumbnailJpeg.isEmpty())
        return false;
    ImageBufferPtr thumbnail;
    const ReadImageResult decoded = decodeJpegBytes(resources.thumbnailJpeg, thumbnail, options, false);
    if (decoded.code >= GenericResultCode::Failure || !thumbnail)
        return false;
    result = decoded;
    result.successInfo = ReadImageSuccessInfo::EmbeddedPreview;
    out = orientImageBuffer(thumbnail, thumbnail->bounds, options.renderMode, options.progress);
    if (out)
        out->isEmbeddedPreview = true;
    else
        result = orientationFailure(options);
    return true;
}

// A temporary created exclusively beside the destination (so that rename(2) replaces it
// atomically), with the permissions a new file gets or the destination's own. Removed unless
// it was renamed.
class DocumentTemporary
{
public:
    explicit DocumentTemporary(const QString& destination)
    {
        static std::atomic<unsigned> counter{0};
        thread_local std::mt19937 random{std::random_device{}()};
        const QFileInfo target(destination);
        struct stat existing = {};
        const bool exists = ::stat(QFile::encodeName(destination).constData(), &existing) == 0;
        for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
            path_ = QStringLiteral("%1/.%2-%3%4.psd.temp")
                        .arg(target.absolutePath(), target.completeBaseName())
                        .arg(random() % 1000000000u)
                        .arg(counter++);
            fd_ = ::open(QFile::encodeName(path_).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd_ < 0 && errno != EEXIST)
                break;
        }
        if (fd_ < 0) {
            path_.clear();
            return;
        }
        if (exists)
            ::fchmod(fd_, existing.st_mode & 07777);
        if (!file_.open(fd_, QIODevice::WriteOnly, QFileDevice::DontCloseHandle)) {
            ::close(fd_);
            fd_ = -1;
            ::unlink(QFile::encodeName(path_).constData());
            path_.clear();
        }
    }
    ~DocumentTemporary()
    {
        close();
        if (!renamed_ && !path_.isEmpty())
            ::unlink(QFile::encodeName(path_).constData());
    }
    DocumentTemporary(const DocumentTemporary&) = delete;
    DocumentTemporary& operator=(const DocumentTemporary&) = delete;

    bool created() const { return !path_.isEmpty(); }
    const QString& path() const { return path_; }
    QFile& file() { return file_; }
    // Flushes to the disk and closes; false when the bytes did not all arrive.
    bool close()
    {
        if (fd_ < 0)
            return true;
        bool ok = file_.flush();
        file_.close();
        ok = ::fsync(fd_) == 0 && ok;
        ok = ::close(fd_) == 0 && ok;
        fd_ = -1;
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
    bool renamed_ = false;
};

// Grey (with or without alpha) spread to three equal channels; RGB as it is.
ImageBufferPtr asRgb(const ImageBufferPtr& image)
{
    const PixelOrganization& org = image->organization;
    if (org.colorModel == ColorModelRGB && org.colorChannels == 3)
        return image;
    PixelOrganization rgb(ColorModelRGB, 3, org.hasOpacity, org.colorSpace);
    // A grey profile cannot describe RGB samples; the equal channels are taken as sRGB.
    if (org.colorSpace == kColorSpaceICCProfile)
        rgb.colorSpace = kColorSpaceSRGB;
    else
        rgb.iccProfile = org.iccProfile;
    rgb.orientation = org.orientation;
    auto out = std::make_shared<KSImageBuffer>(rgb, image->bounds, image->sampleBytes, false);
    out->maxValue = image->maxValue;
    const int bytes = image->sampleBytes;
    const int grey = org.FirstColorIndex();
    const int alpha = org.OpacityIndex();
    for (int y = image->bounds.top; y < image->bounds.bottom; ++y) {
        const unsigned char* s = image->PixelAddress(image->bounds.left, y);
        unsigned char* d = out->PixelAddress(image->bounds.left, y);
        for (int x = image->bounds.left; x < image->bounds.right; ++x) {
            for (int c = 0; c < 3; ++c)
                std::memcpy(d + c * bytes, s + grey * bytes, size_t(bytes));
            if (org.hasOpacity)
                std::memcpy(d + 3 * bytes, s + alpha * bytes, size_t(bytes));
            s += image->pixelBytes;
            d += out->pixelBytes;
        }
    }
    return out;
}

// The image fitted into the thumbnail box (never enlarged) as JPEG bytes; empty when any step fails.
QByteArray thumbnailJpeg(const ImageBufferPtr& image, int& width, int& height)
{
    const int w = image->bounds.Width();
    const int h = image->bounds.Height();
    const double scale = std::min({1.0, double(kPsdThumbnailSize) / w, double(kPsdThumbnailSize) / h});
    width = std::max(1, int(std::lround(w * scale)));
    height = std::max(1, int(std::lround(h * scale)));
    const IntRect output(0, 0, width, height);
    ImageBufferPtr thumbnail = resizeImageBuffer(image, image->bounds, output, output, 1, nullptr);
    if (thumbnail && (thumbnail->sampleBytes > 1 || thumbnail->organization.hasOpacity)) {
        const PixelOrganization srgb(ColorModelRGB, 3, false, kColorSpaceSRGB);
        thumbnail = convertImageBuffer(thumbnail, thumbnail->bounds, 0, 255, srgb,
                                       ColorManager::instance().profileForColorSpace(srgb), 0, false);
    }
    QByteArray jpeg;
    if (!thumbnail || !encodeJpegToMemory(jpeg, thumbnail, 90).Succeeded())
        return QByteArray();
    return jpeg;
}

// The source's metadata, reduced by the export options, written into the finished temporary
// with the tags of the written image. True when there is no source to copy from; false when
// the metadata library fails on the temporary.
bool addMetadata(const QString& temporary, const QString& sourcePath, const KSImageBuffer& image,
                 const ExportOptions& options, const ProgressPtr& progress)
{
    if (sourcePath.isEmpty())
        return true;
    const ExivImagePtr source = MetaDataIO::OpenExiv(sourcePath);
    if (!source)
        return true;
    const QString software = exportSoftwareName();
    try {
        MetaDataIO::applyExportMetadataOptions(*source, exportMetadataOptions(options));
        const ExivImagePtr written = MetaDataIO::OpenExiv(temporary, MetaDataIO::Access::PlainFile);
        if (!written) {
            logMessage(QStringLiteral("The written document %1 does not open for its metadata").arg(temporary));
            return false;
        }
        Exiv2::IptcData& iptc = written->iptcData();
        for (const Exiv2::Iptcdatum& d : source->iptcData())
            iptc.add(d);
        report(progress, 0.8);
        Exiv2::ExifData& exif = written->exifData();
        for (const Exiv2::Exifdatum& d : source->exifData())
            exif.add(d);
        if (options.includeMetadata == 0) {
            exif["Exif.Image.ProcessingSoftware"] = software.toStdString();
            exif["Exif.Image.Software"] = software.toStdString();
        }
        exif["Exif.Image.Orientation"] = uint16_t(1);
        exif["Exif.Image.ImageWidth"] = uint32_t(image.bounds.Width());
        exif["Exif.Image.ImageLength"] = uint32_t(image.bounds.Height());
        const Exiv2::URational perUnit(uint32_t(std::max(options.resolution, 0)), 1);
        exif["Exif.Image.XResolution"] = perUnit;
        exif["Exif.Image.YResolution"] = perUnit;
        exif["Exif.Image.ResolutionUnit"] = uint16_t(options.resolutionUnit == 0 ? 2 : 3);
        report(progress, 0.9);
        Exiv2::XmpData& xmp = written->xmpData();
        for (const Exiv2::Xmpdatum& d : source->xmpData())
            xmp.add(d);
        if (options.includeMetadata == 0) {
            xmp["Xmp.xmp.CreatorTool"] = software.toStdString();
            xmp["Xmp.crs.AlreadyApplied"] = "True";
        }
        written->writeMetadata();
    } catch (const Exiv2::AnyError& e) {
        logMessage(
            QStringLiteral("Metadata cannot be written into %1: %2").arg(temporary, QString::fromUtf8(e.what())));
        return false;
    } catch (const std::exception& e) {
        logMessage(
            QStringLiteral("Metadata cannot be written into %1: %2").arg(temporary, QString::fromUtf8(e.what())));
        return false;
    }
    return true;
}

} // namespace

ReadImageResult QPSDImageIO::readImage(ImageBufferPtr& out, const ReadImageOptions& options)
{
    out.reset();
    if (const std::shared_ptr<HostLaunchMode> host = Service<HostLaunchMode>::get()) {
        if (host->launchMode() == kExternalEditorLaunchMode)
            return readResult(GenericResultCode::Failure, ReadImageFailReason::ReadError,
                              ReadImageFailInfo::DocumentRefused);
    }
    const bool previewWish = options.allowPreview && options.width != -1 && options.height != -1;

    const MappedFile file(documentPath_);
    if (!file.data())
        return readResult(GenericResultCode::Failure, ReadImageFailReason::ReadError);
    psd::Document document;
    const psd::Status status = document.open(file.data(), file.size(), uint64_t(kPsdPixelLimit));
    if (status == psd::Status::TooLarge)
        return readResult(GenericResultCode::Failure, ReadImageFailReason::ReadError, ReadImageFailInfo::TooLarge);
    if (status != psd::Status::Ok) {
        logMessage(QStringLiteral("%1 is no readable Photoshop document").arg(documentPath_));
        return readResult(GenericResultCode::Failure, ReadImageFailReason::ReadError);
    }
    const psd::Header& header = document.header();
    if (header.depth != 8 && header.depth != 16)
        return readResult(GenericResultCode::Failure, ReadImageFailReason::ReadError);
    if (header.colorMode != psd::ModeRGB && header.colorMode != psd::ModeGrayscale)
        return readResult(GenericResultCode::Failure, ReadImageFailReason::Unsupported);
    const int colours = header.colorMode == psd::ModeRGB ? 3 : 1;
    if (header.channels < colours)
        return readResult(GenericResultCode::Failure, ReadImageFailReason::ReadError);

    IccBytes icc;
    if (document.hasResourceSection()) {
        const psd::Resources& resources = document.resources();
        ReadImageResult previewResult;
        if (previewWish && readThumbnail(resources, out, options, previewResult))
            return previewResult;
        if (document.hasLayerSection() && !resources.hasRealMergedData)
            return readResult(GenericResultCode::Failure, ReadImageFailReason::ReadError,
                              ReadImageFailInfo::UnsupportedDocument);
        if (!resources.iccProfile.isEmpty()) {
            const auto* bytes = reinterpret_cast<const unsigned char*>(resources.iccProfile.constData());
            icc = std::make_shared<const std::vector<unsigned char>>(bytes, bytes + resources.iccProfile.size());
            if (!ColorManager::isUsableIcc(icc))
                icc.reset();
        }
    }

    // A file that ends before its composite is taken as cut short, not as an empty image.
    if (!document.hasImageData())
        return readResult(GenericResultCode::Failure, ReadImageFailReason::ReadError);
    const bool alpha = document.layerCountNegative() && header.channels > colours;
    const int planes = colours + (alpha ? 1 : 0);
    const psd::Status prepared = document.prepareComposite(planes);
    if (prepared != psd::Status::Ok) {
        logMessage(QStringLiteral("The composite of %1 cannot be read").arg(documentPath_));
        return readResult(GenericResultCode::Failure,
                          prepared == psd::Status::UnsupportedCompression ? ReadImageFailReason::Unsupported
                                                                          : ReadImageFailReason::ReadError);
    }

    PixelOrganization org(colours == 3 ? ColorModelRGB : ColorModelGray, colours, alpha, kColorSpaceSRGB);
    org.orientation = options.orientation;
    if (icc) {
        org.colorSpace = kColorSpaceICCProfile;
        org.iccProfile = std::move(icc);
    }
    ImageBufferPtr buffer;
    try {
        buffer = std::make_shared<KSImageBuffer>(org, IntRect(0, 0, int(header.width), int(header.height)),
                                                 header.depth / 8, false);
    } catch (const std::bad_alloc&) {
        return readResult(GenericResultCode::Failure, ReadImageFailReason::ReadError, ReadImageFailInfo::TooLarge);
    }
    buffer->maxValue = header.depth == 8 ? 255 : 65535;
    ReadImageResult result = interleave(document, planes, *buffer, options);
    if (!result.Succeeded()) {
        if (result.code == GenericResultCode::Failure)
            logMessage(QStringLiteral("A composite row of %1 cannot be decoded").arg(documentPath_));
        return result;
    }
    out = orientImageBuffer(buffer, buffer->bounds, options.renderMode, options.progress);
    if (!out)
        return orientationFailure(options);
    return result;
}

ReadImageResult QPSDImageIO::readMask(ImageBufferPtr& out, const ReadImageOptions& options)
{
    (void)out;
    (void)options;
    return readResult(GenericResultCode::SuccessWithInfo);
}

ReadImageResult QPSDImageIO::readMaskImage(ImageBufferPtr& out, const ReadImageOptions& options)
{
    return readMask(out, options);
}

ReadImageResult QPSDImageIO::readImageSize(QSize& size, bool applyOrientation)
{
    (void)applyOrientation;
    QFile file(documentPath_);
    psd::Header header;
    if (!file.open(QIODevice::ReadOnly))
        return readResult(GenericResultCode::Failure, ReadImageFailReason::ReadError);
    const QByteArray bytes = file.read(qint64(psd::kHeaderBytes));
    if (!psd::parseHeader(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()), header))
        return readResult(GenericResultCode::Failure, ReadImageFailReason::ReadError);
    size = QSize(int(header.width), int(header.height));
    return readResult(GenericResultCode::SuccessWithInfo);
}

WriteImageResult QPSDImageIO::writeImage(const ImageBufferPtr& image, const MediaItem& source,
                                         const QList<EmbeddedThumbnail>& thumbnails, const QString& destination,
                                         const ProgressPtr& progress)
{
    return writeImage(image, source.filePath().filePath(), thumbnails, destination, progress);
}

WriteImageResult QPSDImageIO::writeImage(const ImageBufferPtr& image, const QString& destination,
                                         const ProgressPtr& progress)
{
    return writeImage(image, QString(), QList<EmbeddedThumbnail>(), destination, progress);
}

WriteImageResult QPSDImageIO::writeImage(const ImageBufferPtr& original, const QString& sourcePath,
                                         const QList<EmbeddedThumbnail>& thumbnails, const QString& destination,
                                         const ProgressPtr& progress)
{
    (void)thumbnails; // the document carries its own thumbnail
    const WriteImageResult failed = writeResult(GenericResultCode::Failure);
    if (!original || !original->data || original->bounds.IsEmpty() || original->organization.IsPlanar()
        || (original->sampleBytes != 1 && original->sampleBytes != 2))
        return failed;
    const PixelOrganization& given = original->organization;
    const bool rgb = given.colorModel == ColorModelRGB && given.colorChannels == 3;
    const bool grey = given.colorModel == ColorModelGray && given.colorChannels == 1;
    if ((!rgb && !grey) || given.channelCount != given.colorChannels + (given.hasOpacity ? 1 : 0)
        || uint32_t(original->bounds.Width()) > psd::kMaxDimension
        || uint32_t(original->bounds.Height()) > psd::kMaxDimension) {
        logMessage(QStringLiteral("%1: only grey or RGB images of at most %2 pixels a side are written as documents")
                       .arg(destination)
                       .arg(psd::kMaxDimension));
        return failed;
    }
    ImageBufferPtr image;
    try {
        image = asRgb(original);
    } catch (const std::bad_alloc&) {
        logMessage(QStringLiteral("%1: no memory for the RGB copy of a grey image").arg(destination));
        return failed;
    }

    DocumentTemporary temporary(destination);
    if (!temporary.created()) {
        logMessage(QStringLiteral("%1: no temporary file can be created beside it").arg(destination));
        return failed;
    }

    const PixelOrganization& org = image->organization;
    const int sampleBytes = image->sampleBytes;
    psd::WriteSpec spec;
    spec.width = uint32_t(image->bounds.Width());
    spec.height = uint32_t(image->bounds.Height());
    spec.depth = 8 * sampleBytes;
    spec.layerChannels = org.hasOpacity ? 4 : 3;
    // 8-bit composites carry no transparency, 16-bit ones do: the merged image then matches the layer.
    spec.compositeChannels = org.hasOpacity && sampleBytes == 2 ? 4 : 3;
    spec.layerName = QStringLiteral("Base Layer");
    spec.writerName = exportSoftwareName();
    if (const IccBytes icc = ColorManager::iccDataFor(org); icc && !icc->empty())
        spec.iccProfile = QByteArray(reinterpret_cast<const char*>(icc->data()), int(icc->size()));
    int thumbnailWidth = 0;
    int thumbnailHeight = 0;
    spec.thumbnailJpeg = thumbnailJpeg(image, thumbnailWidth, thumbnailHeight);
    spec.thumbnailWidth = uint32_t(thumbnailWidth);
    spec.thumbnailHeight = uint32_t(thumbnailHeight);

    const int first = org.FirstColorIndex();
    const int opacity = org.OpacityIndex();
    const psd::RowSource rows = [&](int channel, uint32_t y, uint8_t* row) {
        const int index = channel == 3 ? opacity : first + channel;
        const unsigned char* s
            = image->PixelAddress(image->bounds.left, image->bounds.top + int(y)) + index * sampleBytes;
        for (uint32_t x = 0; x < spec.width; ++x, s += image->pixelBytes) {
            if (sampleBytes == 1) {
                row[x] = *s;
            } else {
                uint16_t v = 0;
                std::memcpy(&v, s, 2);
                row[2 * x] = uint8_t(v >> 8);
                row[2 * x + 1] = uint8_t(v);
            }
        }
    };
    // Packing the channels is most of the work: 0.15, 0.3 and 0.45 after red, green and blue.
    const psd::ChannelDone done = [&](int channel) {
        if (channel < 3)
            report(progress, 0.15 * (channel + 1));
        return !aborted(progress);
    };
    QString error;
    bool written = false;
    try {
        written = psd::writeDocument(temporary.file(), spec, rows, done, &error);
    } catch (const std::bad_alloc&) {
        error = QStringLiteral("no memory for the packed channels");
    }
    if (aborted(progress))
        return writeResult(GenericResultCode::Aborted);
    if (!written || !temporary.close()) {
        logMessage(QStringLiteral("%1 cannot be written: %2").arg(temporary.path(), error));
        return failed;
    }
    report(progress, 0.7);

    if (!addMetadata(temporary.path(), sourcePath, *image, exportOptions_, progress))
        return failed;
    if (aborted(progress))
        return writeResult(GenericResultCode::Aborted);
    if (!temporary.renameTo(destination)) {
        logMessage(
            QStringLiteral("%1 cannot be replaced: %2").arg(destination, QString::fromLocal8Bit(strerror(errno))));
        return failed;
    }
    report(progress, 1.0);
    return writeResult(GenericResultCode::Success);
}
