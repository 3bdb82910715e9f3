// The metadata that goes into written files: the source's document with its sidecar merged,
// a virtual copy's own values, the export filter, and the embedded thumbnail.
#include <exiv2/exiv2.hpp>

#include "FrameworkLib/core/ApplicationLog.h"
#include "FrameworkLib/mediaitems/ImageMediaItem.h"
#include "FrameworkLib/mediaitems/MediaParamsHistory.h"
#include "FrameworkLib/metadata/CameraIdentity.h"
#include "FrameworkLib/metadata/ImageResourceBlocks.h"
#include "FrameworkLib/metadata/KSXmpPathInfo.h"
#include "FrameworkLib/metadata/MetaDataIO.h"
#include "FrameworkLib/metadata/MetadataKeyTables.h"

using P = MediaItemPropertyID;

namespace {

void logCopyFailure(const QString& what, const char* why)
{
    logMessage(QStringLiteral("Metadata for %1 cannot be prepared: %2").arg(what, QString::fromUtf8(why)));
}

// Sidecars that describe only the product's values; the image file's own entries complete them.
bool completedByMediaFile(KSXmpVersion version)
{
    return version == XmpMigration || version == XmpFileName || version == XmpBaseName;
}

// Appends one thumbnail block per thumbnail to the image resources the document already has.
void embedThumbnailResources(Exiv2::Image& image, const QList<MetaDataIO::Thumbnail>& thumbnails)
{
    Exiv2::ExifData& exif = image.exifData();
    const Exiv2::ExifKey key("Exif.Image.ImageResources");
    QByteArray resources;
    const auto it = exif.findKey(key);
    if (it != exif.end() && it->size() != 0) {
        resources.resize(int(it->size()));
        it->copy(reinterpret_cast<Exiv2::byte*>(resources.data()), Exiv2::bigEndian);
    }
    for (const MetaDataIO::Thumbnail& t : thumbnails)
        encodeThumbnailResource(t.jpegBytes, t.width, t.height, resources);
    if (resources.isEmpty())
        return;
    const Exiv2::DataValue value(reinterpret_cast<const Exiv2::byte*>(resources.constData()), long(resources.size()),
                                 Exiv2::invalidByteOrder, Exiv2::undefined);
    if (it != exif.end())
        exif.erase(exif.findKey(key));
    exif.add(key, &value);
}

void writeCopyValues(Exiv2::Image& document, const MediaItem& item)
{
    Exiv2::XmpData& xmp = document.xmpData();
    Exiv2::ExifData& exif = document.exifData();
    Exiv2::IptcData& iptc = document.iptcData();
    const ImageMediaItem::ImageData* image = ImageMediaItem::imageData(item);

    MetaDataIO::setName(xmp, item.name());
    MetaDataIO::setLinkedText(xmp, exif, iptc, MetadataField_Title, item.property(P::MPR_Title).toString());
    MetaDataIO::setLinkedText(xmp, exif, iptc, MetadataField_Description, item.property(P::MPR_Description).toString());
    MetaDataIO::setLabel(xmp, item.property(P::MPR_ColorLabel).toString());
    MetaDataIO::setPickFlag(xmp, item.property(P::MPR_PickFlag).toInt());
    MetaDataIO::setRating(xmp, exif, iptc, item.property(P::MPR_StarRating).toInt());
    MetaDataIO::setEditedCaptureTime(xmp, image->payload.editedCaptureTime);
    MetaDataIO::setContactName(xmp, exif, iptc, item.property(P::MPR_ContactName).toString());
    MetaDataIO::setContactEMail(xmp, item.property(P::MPR_ContactEMail).toString());
    MetaDataIO::setContactAddress(xmp, item.property(P::MPR_ContactAddress).toString());
    MetaDataIO::setCopyright(xmp, exif, iptc, item.property(P::MPR_CopyrightString).toString());
    // A copy without a history writes what an empty history serialises to, as the sidecar does.
    const MediaParamsHistory::Serialized history = item.history().serialize(true);
    MetaDataIO::setRenderParams(xmp, history.renderParams);
    MetaDataIO::setRenderParamsHistory(xmp, history.history);
    MetaDataIO::setLinkedNumber(xmp, exif, iptc, MetadataField_Orientation,
                                validOrientation(image->payload.originalOrientation));
    MetaDataIO::setKeywordsAndVirtualPaths(iptc, xmp, item.virtualPaths());
}

void prepareForExport(Exiv2::Image& document, const MetaDataIO::ExportMetadataOptions& options, bool removeTag935C)
{
    copyLensToExifLensModel(document.xmpData(), document.exifData());
    MetaDataIO::applyExportMetadataOptions(document, options);
    if (removeTag935C)
        removeExifTag935C(document.exifData());
}

} // namespace

ExivImagePtr MetaDataIO::openMetadataForFile(const FilePathString& mediaFile)
{
    const KSXmpPathInfo pathInfo(mediaFile);
    const QString readPath = pathInfo.metadataReadPath();
    if (readPath.isEmpty())
        return nullptr;
    // The opener has read the metadata already: a second read would only cost time.
    ExivImagePtr document = OpenExiv(readPath);
    if (!document || !completedByMediaFile(pathInfo.xmpVersion()))
        return document;
    try {
        const ExivImagePtr media = OpenExiv(pathInfo.mediaPath().filePath());
        if (media && media->good()) {
            addMissingIptc(media->iptcData(), document->iptcData());
            addMissingXmp(media->xmpData(), document->xmpData());
            addMissingExif(media->exifData(), document->exifData());
        }
    } catch (const Exiv2::AnyError& e) {
        logCopyFailure(readPath, e.what());
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {
        logCopyFailure(readPath, e.what());
    }
    return document;
}

ExivImagePtr MetaDataIO::openMetadataForExport(const FilePathString& source, const ExportMetadataOptions& options,
                                               bool removeTag935C)
{
    ExivImagePtr document = openMetadataForFile(source);
    if (!document)
        return nullptr;
    try {
        prepareForExport(*document, options, removeTag935C);
    } catch (const Exiv2::AnyError& e) {
        // Half-filtered metadata could carry what the options leave out: none goes.
        logCopyFailure(source.filePath(), e.what());
        return nullptr;
    }
    return document;
}

ExivImagePtr MetaDataIO::openMetadataForItemExport(const MediaItem& item, const ExportMetadataOptions& options,
                                                   bool removeTag935C)
{
    ExivImagePtr document = openMetadataForFile(item.filePath());
    if (!document)
        return nullptr;
    try {
        // The master is described by its file and sidecar already; a copy's values are its own.
        if (!item.isMaster() && ImageMediaItem::imageData(item))
            writeCopyValues(*document, item);
        prepareForExport(*document, options, removeTag935C);
    } catch (const Exiv2::AnyError& e) {
        logCopyFailure(item.filePath().filePath(), e.what());
        return nullptr;
    }
    return document;
}

void MetaDataIO::embedThumbnails(Exiv2::Image* image, const QList<Thumbnail>& thumbnails, bool asResourceBlocks)
{
    if (!image)
        return;
    try {
        Exiv2::ExifThumb thumb(image->exifData());
        thumb.erase();
        if (thumbnails.isEmpty())
            return;
        if (asResourceBlocks) {
            embedThumbnailResources(*image, thumbnails);
            return;
        }
        const QByteArray& bytes = thumbnails.first().jpegBytes;
        thumb.setJpegThumbnail(reinterpret_cast<const Exiv2::byte*>(bytes.constData()), long(bytes.size()),
                               Exiv2::URational(300, 1), Exiv2::URational(300, 1), 2);
    } catch (const Exiv2::AnyError& e) {
        logMessage(QStringLiteral("The thumbnail cannot be embedded: %1").arg(QString::fromUtf8(e.what())));
    }
}
