#include "FrameworkLib/metadata/SidecarWriter.h"

#include <QDir>
#include <QSaveFile>
#include <QThread>

#include <exiv2/exiv2.hpp>

#include "FrameworkLib/core/ApplicationLog.h"
#include "FrameworkLib/core/PathLock.h"
#include "FrameworkLib/mediaitems/ImageMediaItem.h"
#include "FrameworkLib/mediaitems/ItemCropConversions.h"
#include "FrameworkLib/mediaitems/MediaParams.h"
#include "FrameworkLib/mediaitems/MediaParamsHistory.h"
#include "FrameworkLib/metadata/CameraIdentity.h"
#include "FrameworkLib/metadata/KSXmpPathInfo.h"
#include "FrameworkLib/metadata/MetaDataIO.h"
#include "FrameworkLib/metadata/MetadataKeyTables.h"
#include "FrameworkLib/metadata/VirtualCopyFields.h"
#include "FrameworkLib/settings/ParameterKey.h"
#include "FrameworkLib/util/ValueConversions.h"

using P = MediaItemPropertyID;

namespace {

constexpr int kWriteAttempts = 17;
constexpr unsigned long kRetrySleepMs = 500;

ExivImagePtr openIfExists(const QString& path)
{
    if (!QFileInfo::exists(path))
        return nullptr;
    return MetaDataIO::OpenExiv(QFileInfo(path).absoluteFilePath());
}

void setPlain(Exiv2::XmpData& xmp, const char* key, const std::string& text)
{
    Exiv2::XmpTextValue value;
    value.value_ = text;
    xmp[key].setValue(&value);
}

std::string timeText(const QDateTime& time)
{
    return time.isNull() ? std::string() : time.toString(Qt::ISODate).toStdString();
}

// The crop of the current edit in the file's stored orientation, as the raw converters' keys;
// no crop erases them.
void setCropKeys(Exiv2::XmpData& xmp, const MediaItem& item)
{
    setPlain(xmp, "Xmp.crs.AlreadyApplied", "False");
    QString text = item.history().currentMediaParams().value(paramKey("CrRt")).toString();
    const CropAndRotationParameters crop = cropFromText(text, true);
    if (!hasCrop(crop)) {
        for (const char* key : {"Xmp.crs.CropTop", "Xmp.crs.CropLeft", "Xmp.crs.CropBottom", "Xmp.crs.CropRight",
                                "Xmp.crs.CropAngle", "Xmp.crs.HasCrop"}) {
            const Exiv2::XmpKey k(key);
            for (auto it = xmp.findKey(k); it != xmp.end(); it = xmp.findKey(k))
                xmp.erase(it);
        }
        return;
    }
    const CropAndRotationParameters stored = cropDisplayedToStored(crop, item);
    setPlain(xmp, "Xmp.crs.CropTop", MetaDataIO::numberText(stored.top));
    setPlain(xmp, "Xmp.crs.CropLeft", MetaDataIO::numberText(stored.left));
    setPlain(xmp, "Xmp.crs.CropBottom", MetaDataIO::numberText(stored.bottom));
    setPlain(xmp, "Xmp.crs.CropRight", MetaDataIO::numberText(stored.right));
    setPlain(xmp, "Xmp.crs.CropAngle", MetaDataIO::numberText(-stored.angle));
}

void setItemKeys(Exiv2::Image& document, const MediaItemWithCopies& group)
{
    Exiv2::XmpData& xmp = document.xmpData();
    Exiv2::ExifData& exif = document.exifData();
    Exiv2::IptcData& iptc = document.iptcData();
    const MediaItem& item = group.item;
    const ImageMediaItem::ImageData* image = ImageMediaItem::imageData(item);
    const ImageMediaItem::Data empty;
    const ImageMediaItem::Data& facts = image ? image->payload : empty;

    setPlain(xmp, kImageHashKey, item.mediaFile().hash().toString().toStdString());
    MetaDataIO::setName(xmp, item.name());
    MetaDataIO::setLabel(xmp, item.property(P::MPR_ColorLabel).toString());
    MetaDataIO::setPickFlag(xmp, item.property(P::MPR_PickFlag).toInt());
    MetaDataIO::setLensName(xmp, facts.lensName);
    MetaDataIO::setCameraSerial(xmp, facts.cameraSerial);
    MetaDataIO::setCaptureTime(xmp, facts.captureTime);
    MetaDataIO::setEditedCaptureTime(xmp, facts.editedCaptureTime);
    MetaDataIO::setFocusDistance(xmp, facts.focusDistance);
    MetaDataIO::setBrightness(xmp, facts.brightness);
    MetaDataIO::setKeywordsAndVirtualPaths(iptc, xmp, item.virtualPaths());
    MetaDataIO::setRating(xmp, exif, iptc, item.property(P::MPR_StarRating).toInt());
    MetaDataIO::setLinkedText(xmp, exif, iptc, MetadataField_Title, item.property(P::MPR_Title).toString());
    MetaDataIO::setLinkedText(xmp, exif, iptc, MetadataField_Description, item.property(P::MPR_Description).toString());
    writeVirtualCopies(xmp, group.virtualCopies);
    setPlain(xmp, "Xmp.xmp.MetadataDate", timeText(QDateTime::currentDateTimeUtc()));
    for (const char* key : {"Xmp.exif.DateTimeOriginal", "Xmp.exif.DateTimeDigitized", "Xmp.tiff.DateTime"})
        setPlain(xmp, key, timeText(facts.captureTime));
    MetaDataIO::setWhiteXY(xmp, facts.whitePoint.value.x, facts.whitePoint.value.y, facts.whitePoint.state != 0);
    MetaDataIO::setContactName(xmp, exif, iptc, item.property(P::MPR_ContactName).toString());
    MetaDataIO::setContactEMail(xmp, item.property(P::MPR_ContactEMail).toString());
    MetaDataIO::setContactAddress(xmp, item.property(P::MPR_ContactAddress).toString());
    MetaDataIO::setCopyright(xmp, exif, iptc, item.property(P::MPR_CopyrightString).toString());
    // An item without a history writes the default one: what an empty history serialises to.
    const MediaParamsHistory::Serialized history = item.history().serialize(true);
    MetaDataIO::setRenderParams(xmp, history.renderParams);
    MetaDataIO::setRenderParamsHistory(xmp, history.history);
    setCropKeys(xmp, item);
    const int orientation = validOrientation(facts.originalOrientation);
    const std::pair<int, int> stored
        = sizeForOrientation({facts.uncroppedDimensions.width(), facts.uncroppedDimensions.height()}, orientation);
    MetaDataIO::setLinkedNumber(xmp, exif, iptc, MetadataField_Orientation, orientation);
    MetaDataIO::setLinkedNumber(xmp, exif, iptc, MetadataField_Width, stored.first);
    MetaDataIO::setLinkedNumber(xmp, exif, iptc, MetadataField_Length, stored.second);
    setPlain(xmp, "Xmp.kessrowstrovan.ks_version", "20190901");
}

} // namespace

QString currentSidecarPath(const MediaItem& item)
{
    return KSXmpPathInfo::sidecarPathFor(item.filePath(), XmpEdition5).filePath();
}

bool writeXmpFile(const Exiv2::Image* source, const QFileInfo& target, const SidecarObserverPtr& observer)
{
    const QString path = target.absoluteFilePath();
    if (observer)
        observer->willWriteSidecar(target);
    if (!QDir().mkpath(target.absolutePath()))
        return false;
    try {
        // The packet is made in memory (the library turns Exif and IPTC into XMP on the way) and
        // committed from a temporary file in the sidecar's own folder: no other image's write
        // can meet it, and the old sidecar stays until the new one is complete.
        Exiv2::Image::AutoPtr document = Exiv2::ImageFactory::create(Exiv2::ImageType::xmp);
        if (source && source->good())
            document->setMetadata(*source);
        document->writeMetadata();
        Exiv2::BasicIo& io = document->io();
        const long size = io.size();
        QByteArray bytes(int(size), '\0');
        io.seek(0, Exiv2::BasicIo::beg);
        if (size > 0 && io.read(reinterpret_cast<Exiv2::byte*>(bytes.data()), size) != size)
            return false;
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
            logMessage(QStringLiteral("Sidecar %1 not written: %2").arg(path, file.errorString()));
            return false;
        }
    } catch (const Exiv2::AnyError& e) {
        logMessage(QStringLiteral("Sidecar %1 not written: %2").arg(path, QString::fromUtf8(e.what())));
        return false;
    }
    if (observer)
        observer->didWriteSidecar(target);
    return true;
}

int createSidecar(const MediaItem& item, const SidecarObserverPtr& observer)
{
    return createSidecar(MediaItemWithCopies{item, {}}, observer);
}

int createSidecar(MediaItemWithCopies group, const SidecarObserverPtr& observer)
{
    const QString path = currentSidecarPath(group.item);
    return createSidecar(std::move(group), path, observer);
}

int createSidecar(MediaItemWithCopies group, const QString& sidecarPath, const SidecarObserverPtr& observer)
{
    group.detach();
    const MediaItem& item = group.item;
    if (item.id().isNull())
        return SidecarNoItemId;
    const QString mediaPath = item.filePath().filePath();
    if (!QFileInfo::exists(mediaPath))
        return SidecarNoMediaFile;
    if (!item.isValid())
        return SidecarInvalidItem;

    try {
        const KSXmpPathInfo info(item.filePath());
        ExivImagePtr document;
        if (info.IsFromAnyXmp()) {
            PathLock lock(info.metadataReadPath());
            lock.tryLock(-1);
            document = openIfExists(info.metadataReadPath());
        }
        if (!document) {
            document = openIfExists(mediaPath);
            if (!document && info.IsFromAnyXmp())
                return SidecarNoSource;
        }
        // Without a usable source the edits still go into a sidecar of their own.
        if (!document || !document->good())
            document.reset(Exiv2::ImageFactory::create(Exiv2::ImageType::xmp).release());
        setItemKeys(*document, group);

        PathLock lock(sidecarPath);
        lock.tryLock(-1);
        for (int attempt = 0; attempt < kWriteAttempts; ++attempt) {
            if (attempt)
                QThread::msleep(kRetrySleepMs);
            if (writeXmpFile(document.get(), QFileInfo(sidecarPath), observer))
                return SidecarDone;
        }
        return SidecarWriteFailed;
    } catch (const Exiv2::AnyError& e) {
        // Nothing was written: a failure, whichever library raised it.
        logMessage(QStringLiteral("Sidecar of %1 not written: %2").arg(mediaPath, QString::fromUtf8(e.what())));
        return SidecarException;
    } catch (const std::exception& e) {
        logMessage(QStringLiteral("Sidecar of %1 not written: %2").arg(mediaPath, QString::fromUtf8(e.what())));
        return SidecarException;
    }
}
