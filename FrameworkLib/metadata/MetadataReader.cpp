#include <QFileInfo>

#include <cmath>
#include <limits>
#include <optional>

#include "FrameworkLib/core/ApplicationLog.h"
#include "FrameworkLib/core/PathLock.h"
#include "FrameworkLib/core/Service.h"
#include "FrameworkLib/mediaitems/DoubleVector2.h"
#include "FrameworkLib/mediaitems/ImageMediaItem.h"
#include "FrameworkLib/mediaitems/MediaItemValidity.h"
#include "FrameworkLib/mediaitems/MediaParamsHistory.h"
#include "FrameworkLib/metadata/CameraIdentity.h"
#include "FrameworkLib/metadata/KSXmpPathInfo.h"
#include "FrameworkLib/metadata/MetaDataIO.h"
#include "FrameworkLib/metadata/MetadataException.h"
#include "FrameworkLib/metadata/MetadataKeyTables.h"
#include "FrameworkLib/metadata/MetadataReaderChecks.h"
#include "FrameworkLib/metadata/PushMetaData.h"
#include "FrameworkLib/metadata/VirtualCopyFields.h"
#include "FrameworkLib/util/MediaFileType.h"
#include "FrameworkLib/util/ValueConversions.h"

using P = MediaItemPropertyID;

namespace {

constexpr int kCurrentParamsVersion = 20190901;
constexpr int kOrientationFromXmpSince = 20180901;
constexpr qint64 kPixelLimit = 600000000;

// --- entries ---------------------------------------------------------------------------------

template <typename Datum, typename Data, typename Key> const Datum* present(const Data& data, const std::string& key)
{
    if (data.empty())
        return nullptr;
    const auto it = data.findKey(Key(key));
    return it == data.end() ? nullptr : &*it;
}

const Exiv2::Exifdatum* exifPresent(const Exiv2::ExifData& exif, const std::string& key)
{
    return present<Exiv2::Exifdatum, Exiv2::ExifData, Exiv2::ExifKey>(exif, key);
}

const Exiv2::Xmpdatum* xmpPresent(const Exiv2::XmpData& xmp, const std::string& key)
{
    return present<Exiv2::Xmpdatum, Exiv2::XmpData, Exiv2::XmpKey>(xmp, key);
}

const Exiv2::Iptcdatum* iptcPresent(const Exiv2::IptcData& iptc, const std::string& key)
{
    return present<Exiv2::Iptcdatum, Exiv2::IptcData, Exiv2::IptcKey>(iptc, key);
}

template <typename Datum> const Datum* usable(const Datum* datum)
{
    return datum && datum->size() != 0 ? datum : nullptr;
}

const Exiv2::Exifdatum* exifUsable(const Exiv2::ExifData& exif, const std::string& key)
{
    return usable(exifPresent(exif, key));
}

const Exiv2::Xmpdatum* xmpUsable(const Exiv2::XmpData& xmp, const std::string& key)
{
    return usable(xmpPresent(xmp, key));
}

const Exiv2::Iptcdatum* iptcUsable(const Exiv2::IptcData& iptc, const std::string& key)
{
    return usable(iptcPresent(iptc, key));
}

const Exiv2::Exifdatum* easy(const Exiv2::ExifData& exif,
                             Exiv2::ExifData::const_iterator (*finder)(const Exiv2::ExifData&))
{
    if (exif.empty())
        return nullptr;
    const auto it = finder(exif);
    return it == exif.end() ? nullptr : usable(&*it);
}

QString text(const Exiv2::Metadatum& datum)
{
    return QString::fromUtf8(datum.toString().c_str());
}

// A whole number of the metadata as an int: out-of-range values are limited, not wrapped.
int clampedInt(long value)
{
    return int(std::max<long>(std::numeric_limits<int>::min(), std::min<long>(std::numeric_limits<int>::max(), value)));
}

// Metadata times: ISO texts and the Exif form "yyyy:MM:dd HH:mm:ss"; a time without zone is
// local. Invalid when neither parses.
QDateTime parseTime(const QString& value)
{
    QDateTime time = QDateTime::fromString(value, Qt::ISODate);
    if (!time.isValid() && value.size() >= 19 && value.at(4) == QLatin1Char(':') && value.at(7) == QLatin1Char(':')) {
        QString iso = value;
        iso[4] = QLatin1Char('-');
        iso[7] = QLatin1Char('-');
        iso[10] = QLatin1Char('T');
        time = QDateTime::fromString(iso, Qt::ISODate);
    }
    return time.isValid() ? time.toUTC() : QDateTime();
}

// The file's creation time where the file system keeps one, else its last change.
QDateTime creationTime(const QString& path)
{
    const QFileInfo info(path);
    const QDateTime birth = info.birthTime();
    return birth.isValid() ? birth : info.lastModified();
}

int ownVersion(const Exiv2::XmpData& xmp)
{
    const auto* d = xmpUsable(xmp, "Xmp.kessrowstrovan.ks_version");
    return d ? clampedInt(d->toLong(0)) : -1;
}

const Exiv2::Exifdatum* firstPresent(const Exiv2::ExifData& exif, const std::vector<std::string>& keys)
{
    for (const std::string& key : keys) {
        if (const auto* d = exifPresent(exif, key))
            return d;
    }
    return nullptr;
}

bool finiteFloat(const Exiv2::Metadatum& d, float& value)
{
    const float v = d.toFloat(0);
    if (!std::isfinite(v))
        return false;
    value = v;
    return true;
}

// --- the reading of one image --------------------------------------------------------------

class Reading
{
public:
    Reading(MediaItemWithCopies& group, const KSXmpPathInfo& pathInfo)
        : group(group), item(group.item), info(pathInfo), mediaPath(pathInfo.mediaPath().filePath()),
          readLock(pathInfo.metadataReadPath()), mediaLock(mediaPath)
    {}

    bool run();

private:
    bool openMetadata();
    void fallBackToImageFile(bool openedAtAll);
    void mergeImageFile(bool exifOnly);
    void sidecarBookkeeping();
    void supportChecks(const QString& make, const QString& model);
    bool storeDimensions();
    void readExifFields(const QString& make);
    void readXmpFields();
    void readCameraRawCrop();
    void restoreEditState();
    void setProperty(P id, const QVariant& value) { item.setProperty(id, value); }
    MediaFileInfo& fileInfo() { return item.data()->mediaFile.infoForWrite(); }
    MediaFileSidecar& sidecarInfo() { return item.data()->mediaFile.sidecarForWrite(); }
    void lockMedia()
    {
        // A plain XMP file read as an image is its own <base>.xmp sidecar: the read lock already
        // claims the path, and claiming it again would wait on this reading for ever.
        if (readLock.isHeld() && readLock.path() == mediaPath)
            return;
        if (!mediaLock.isHeld())
            mediaLock.tryLock(-1);
    }

    MediaItemWithCopies& group;
    MediaItem item;
    KSXmpPathInfo info;
    const QString mediaPath;
    ExivImagePtr image;
    // Both are released when the reading ends, however it ends.
    PathLock readLock;
    PathLock mediaLock;
    bool stale = false;
    bool canRender = true;
    std::shared_ptr<const CameraProfile> profile;
};

void Reading::fallBackToImageFile(bool openedAtAll)
{
    image.reset();
    if (!openedAtAll) {
        const QString suffix = MediaFileInfo::suffixOf(item.filePath().fileName).toLower();
        if (unsupportedMediaSuffixes().contains(suffix)) {
            item.setValidity(int(MIV_Unsupported));
            return;
        }
    }
    if (info.xmpVersion() == XmpNone) {
        item.setValidity(int(MIV_Invalid));
        return;
    }
    // A damaged sidecar never loses the image: its own metadata is read instead.
    lockMedia();
    image = MetaDataIO::OpenExiv(mediaPath);
    if (!image || !image->good()) {
        image.reset();
        item.setValidity(int(MIV_Invalid));
        return;
    }
    item.setValidity(int(MIV_CorruptedSidecar));
    info.setReadPath(mediaPath, XmpNone);
}

void Reading::mergeImageFile(bool exifOnly)
{
    try {
        const ExivImagePtr media = MetaDataIO::OpenExiv(mediaPath);
        if (!media || !media->good())
            return;
        if (!exifOnly) {
            MetaDataIO::addMissingIptc(media->iptcData(), image->iptcData());
            MetaDataIO::addMissingXmp(media->xmpData(), image->xmpData());
        }
        MetaDataIO::addMissingExif(media->exifData(), image->exifData());
    } catch (const Exiv2::AnyError& e) {
        // The sidecar is read as it is.
        logMessage(QStringLiteral("Metadata of %1 not merged: %2").arg(mediaPath, QString::fromUtf8(e.what())));
    }
}

bool Reading::openMetadata()
{
    bool openedAtAll = false;
    try {
        image = MetaDataIO::OpenExiv(info.metadataReadPath());
        openedAtAll = image != nullptr;
        if (image && image->good()) {
            if (info.xmpVersion() == XmpBaseName)
                mergeImageFile(false);
            return true;
        }
    } catch (const MetadataException&) {
        item.setValidity(int(MIV_Invalid));
        return false;
    } catch (const Exiv2::AnyError&) {
        if (info.xmpVersion() == XmpNone) {
            item.setValidity(int(MIV_Invalid));
            return false;
        }
    }
    fallBackToImageFile(openedAtAll);
    return image != nullptr;
}

void Reading::sidecarBookkeeping()
{
    MediaFileSidecar& sidecar = sidecarInfo();
    sidecar.sidecarLastModified = QDateTime();
    sidecar.sidecarState = 1;
    sidecar.sidecarKind = 0;
    const KSXmpVersion version = info.xmpVersion();
    if (version == XmpNone)
        return;
    sidecar.sidecarState = 0;
    sidecar.sidecarLastModified = QFileInfo(info.metadataReadPath()).lastModified().toUTC();
    if (version == XmpFileName) {
        sidecar.sidecarKind = 7;
    } else if (version == XmpBaseName || version == XmpMigration) {
        sidecar.sidecarKind = 1;
    } else {
        sidecar.sidecarKind = 10;
        sidecar.imageHash = MetaDataIO::readImageHash(image.get());
        if (sidecar.imageHash != item.hash())
            sidecar.sidecarState = 3;
    }
}

void Reading::supportChecks(const QString& make, const QString& model)
{
    const MediaFileType kind = mediaFileTypeFromPath(mediaPath);
    const auto checks = Service<MetadataReaderChecks>::get();
    if ((kind == MediaFileType_Raw || kind == MediaFileType_Raw2) && checks) {
        profile = checks->findCameraProfile(make, model);
        if (!profile) {
            item.setValidity(int(MIV_Unsupported));
            setProperty(P::MPR_CameraProfilesChecksum, checks->cameraProfilesChecksum());
            canRender = false;
        }
    } else if (kind == MediaFileType_TIFF && !image->exifData().empty()) {
        const Exiv2::ExifData& exif = image->exifData();
        if (const auto* d = exifUsable(exif, "Exif.Image.PhotometricInterpretation")) {
            const long photometric = d->toLong(0);
            if (photometric != 1 && photometric != 2 && photometric != 6) {
                item.setValidity(int(make.contains(QLatin1String("Kodak"), Qt::CaseInsensitive)
                                         ? MIV_Unsupported
                                         : MIV_UnsupportedColorModel));
                canRender = false;
            }
        }
        if (const auto* d = exifUsable(exif, "Exif.Image.PlanarConfiguration")) {
            if (d->toLong(0) != 1) {
                item.setValidity(int(MIV_UnsupportedPlanarLayout));
                canRender = false;
            }
        }
        if (const auto* d = exifUsable(exif, "Exif.Image.BitsPerSample")) {
            const long bits = d->toLong(0);
            if (bits != 8 && bits != 16) {
                item.setValidity(int(MIV_UnsupportedBitDepth));
                canRender = false;
            }
        }
    } else if (kind == MediaFileType_JPEG && checks) {
        const int validity = checks->jpegHeaderValidity(mediaPath);
        if (validity >= int(MIV_Invalid)) {
            item.setValidity(validity);
            canRender = false;
        }
    }
}

bool Reading::storeDimensions()
{
    const MetaDataIO::ImageSize size = MetaDataIO::readDimensions(*image, info, profile.get());
    if (size.width <= 0 || size.height <= 0) {
        item.setValidity(int(MIV_Invalid));
        return false;
    }
    if (qint64(size.width) * qint64(size.height) > kPixelLimit) {
        item.setValidity(int(MIV_TooLarge));
        canRender = false;
    }
    const QSize stored(size.width, size.height);
    ImageMediaItem::setUncroppedDimensions(item,
                                           isOrientationTransposed(size.orientation) ? stored.transposed() : stored);
    setProperty(P::MPR_Orientation, size.orientation);
    return true;
}

void Reading::readExifFields(const QString& make)
{
    const Exiv2::ExifData& exif = image->exifData();
    if (exif.empty()) {
        setProperty(P::MPR_CaptureTime, creationTime(mediaPath));
        return;
    }
    int flash = 0;
    if (MetaDataIO::readFlash(exif, flash))
        setProperty(P::MPR_Flash, flash);
    float value = 0;
    if (MetaDataIO::readFocusDistance(exif, value))
        setProperty(P::MPR_FocusDistance, value);
    if (MetaDataIO::readBrightness(exif, value))
        setProperty(P::MPR_Brightness, value);
    if (const auto* d = easy(exif, Exiv2::focalLength); d && finiteFloat(*d, value))
        setProperty(P::MPR_FocalLength, value);
    if (const auto* d = exifUsable(exif, "Exif.Photo.FocalLengthIn35mmFilm"); d && finiteFloat(*d, value))
        setProperty(P::MPR_35mmFocalLength, value);
    MetaDataIO::resolveLensName(*image, info, make, item);

    QDateTime captured;
    if (const auto* d = exifUsable(exif, "Exif.Photo.DateTimeOriginal"))
        captured = parseTime(text(*d));
    else if (const auto* o = exifUsable(exif, "Exif.Image.DateTimeOriginal"))
        captured = parseTime(text(*o));
    const bool haveCapture
        = exifUsable(exif, "Exif.Photo.DateTimeOriginal") || exifUsable(exif, "Exif.Image.DateTimeOriginal");
    if (haveCapture)
        setProperty(P::MPR_CaptureTime, captured);
    if (const auto* d = exifUsable(exif, "Exif.Image.DateTime")) {
        const QDateTime edited = parseTime(text(*d));
        setProperty(P::MPR_EditTime, edited);
        if (!haveCapture)
            setProperty(P::MPR_CaptureTime, edited);
    } else {
        setProperty(P::MPR_EditTime, QFileInfo(mediaPath).lastModified());
        if (!haveCapture)
            setProperty(P::MPR_CaptureTime, creationTime(mediaPath));
    }

    if (const auto* d = easy(exif, Exiv2::exposureTime)) {
        QString shown = QString::fromUtf8(d->print(&exif).c_str());
        bool ok = false;
        const float seconds = QString(shown).remove(QStringLiteral(" s")).toFloat(&ok);
        if (ok)
            shown = QString::number(double(seconds), 'f', 1) + QStringLiteral(" s");
        setExposureTimeProperty(item, shown);
    }
    if (const auto* d = easy(exif, Exiv2::isoSpeed))
        setProperty(P::MPR_ISO, QString::fromUtf8(d->print(&exif).c_str()).toInt());
    if (const auto* d = easy(exif, Exiv2::fNumber); d && finiteFloat(*d, value))
        setProperty(P::MPR_FStop, value);

    if (const auto* d = easy(exif, Exiv2::serialNumber)) {
        QString serial = text(*d);
        if (make == QLatin1String("Canon") && serial.contains(QLatin1Char(' ')))
            serial = serial.section(QLatin1Char(' '), 0, 0);
        setCameraSerialProperty(item, serial);
    } else if (const auto* b = exifUsable(exif, "Exif.Photo.BodySerialNumber")) {
        setCameraSerialProperty(item, text(*b));
    } else if (const auto* x = xmpUsable(image->xmpData(), "Xmp.aux.SerialNumber")) {
        setCameraSerialProperty(item, text(*x));
    }

    // Copyright: the Exif text, else the IPTC text, else the XMP rights.
    if (const auto* d = exifUsable(exif, "Exif.Image.Copyright"); d && !text(*d).isEmpty()) {
        setProperty(P::MPR_CopyrightString, text(*d));
        return;
    }
    if (const auto* d = iptcUsable(image->iptcData(), "Iptc.Application2.Copyright"); d && !text(*d).isEmpty()) {
        setProperty(P::MPR_CopyrightString, text(*d));
        return;
    }
    const Exiv2::XmpData& xmp = image->xmpData();
    if (const auto* d = xmpUsable(xmp, "Xmp.iptcExt.AOCopyrightNotice"))
        setProperty(P::MPR_CopyrightString, text(*d));
    else if (const auto* r = xmpUsable(xmp, "Xmp.dc.rights"))
        setProperty(P::MPR_CopyrightString, text(*r).remove(QStringLiteral("lang=\"x-default\"")).trimmed());
}

void Reading::readCameraRawCrop()
{
    const Exiv2::XmpData& xmp = image->xmpData();
    float values[5] = {};
    const char* const keys[5]
        = {"Xmp.crs.CropTop", "Xmp.crs.CropLeft", "Xmp.crs.CropBottom", "Xmp.crs.CropRight", "Xmp.crs.CropAngle"};
    for (int i = 0; i < 5; ++i) {
        const auto* d = xmpUsable(xmp, keys[i]);
        if (!d)
            return;
        values[i] = d->toFloat(0);
    }
    if (const auto* applied = xmpUsable(xmp, "Xmp.crs.AlreadyApplied");
        applied && text(*applied).compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return;
    const MediaFileType kind = mediaFileTypeFromPath(mediaPath);
    if (info.xmpVersion() == XmpBaseName && kind != MediaFileType_Raw && kind != MediaFileType_Raw2)
        return;
    CropAndRotationParameters crop;
    crop.angle = -values[4];
    crop.left = values[1];
    crop.top = values[0];
    crop.right = values[3];
    crop.bottom = values[2];
    crop.valid = true;
    // Only a crop that can be applied is taken: finite, inside the image, not empty.
    const QSize uncropped = ImageMediaItem(item).uncroppedDimensions();
    const int orientation = item.property(P::MPR_Orientation).toInt();
    const QSize storedSize = isOrientationTransposed(orientation) ? uncropped.transposed() : uncropped;
    if (!isCropUsable(crop, IntRect(0, 0, storedSize.width(), storedSize.height())))
        return;
    const CropAndRotationParameters shown
        = cropStoredToDisplayed(crop, orientation, storedSize.width(), storedSize.height());
    if (!hasCrop(shown))
        return;
    ImageMediaItem::setCropAspectRatio(item, QStringLiteral("Free"));
    ImageMediaItem::setCropRotate(item, cropToText(shown, true));
    ImageMediaItem::updateCroppedDimensions(item, 0);
}

void Reading::restoreEditState()
{
    const Exiv2::XmpData& xmp = image->xmpData();
    if (const auto* applied = xmpUsable(xmp, "Xmp.crs.AlreadyApplied");
        applied && text(*applied).compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return;
    const auto* params = xmpUsable(xmp, "Xmp.kessrowstrovan.renderparams");
    const auto* history = xmpUsable(xmp, "Xmp.kessrowstrovan.renderparamshistory");
    MediaParamsHistory restored;
    if (restored.deserialize(makeSerializedParamsHistory(
            history ? QByteArray(history->toString().c_str()) : QByteArray(), params ? text(*params) : QString(), 0)))
        setItemParamsHistory(item, restored);
}

void Reading::readXmpFields()
{
    const Exiv2::XmpData& xmp = image->xmpData();
    const Exiv2::IptcData& iptc = image->iptcData();

    if (const auto* d = xmpPresent(xmp, "Xmp.tiff.Orientation")) {
        const int version = ownVersion(xmp);
        if (!(info.xmpVersion() == XmpNone && version >= 0 && version < kOrientationFromXmpSince)) {
            const int o = validOrientation(clampedInt(d->toLong(0)));
            const int current = item.property(P::MPR_Orientation).toInt();
            if (o != current) {
                if (isOrientationTransposed(o) != isOrientationTransposed(current))
                    ImageMediaItem::setUncroppedDimensions(item,
                                                           ImageMediaItem(item).uncroppedDimensions().transposed());
                setProperty(P::MPR_Orientation, o);
            }
        }
    }
    if (const auto* d = xmpUsable(xmp, "Xmp.xmp.Rating")) {
        setProperty(P::MPR_StarRating, int(std::min(5L, std::max(0L, d->toLong(0)))));
    } else if (const auto* m = xmpUsable(xmp, "Xmp.MicrosoftPhoto.Rating")) {
        const float percent = m->toFloat(0);
        if (std::isfinite(percent)) {
            const float stars = std::min(5.0f, std::max(0.0f, std::trunc(percent / 20.0f + 0.5f)));
            setProperty(P::MPR_StarRating, int(stars));
        }
    }
    if (!stale) {
        float value = 0;
        if (MetaDataIO::readOwnFocusDistance(xmp, value))
            setProperty(P::MPR_FocusDistance, value);
        if (MetaDataIO::readOwnBrightness(xmp, value))
            setProperty(P::MPR_Brightness, value);
        if (const auto* d = xmpUsable(xmp, "Xmp.kessrowstrovan.lens"))
            setLensNameProperty(item, text(*d));
        if (const auto* d = xmpUsable(xmp, "Xmp.kessrowstrovan.camera_serial"))
            setCameraSerialProperty(item, text(*d));
        if (const auto* d = xmpUsable(xmp, "Xmp.kessrowstrovan.capture_time"))
            setProperty(P::MPR_CaptureTime, parseTime(text(*d)));
    }
    if (const auto* d = xmpUsable(xmp, "Xmp.kessrowstrovan.edited_capture_time"))
        setProperty(P::MPR_EditedCaptureTime, parseTime(text(*d)));
    QString value;
    if (MetaDataIO::readOwnName(xmp, value))
        setProperty(P::MPR_Name, value);
    if (readMetadataField(xmp, image->exifData(), iptc, MetadataField_Title, value))
        setProperty(P::MPR_Title, value);
    if (readMetadataField(xmp, image->exifData(), iptc, MetadataField_Description, value))
        setProperty(P::MPR_Description, value);
    if (const auto* d = xmpUsable(xmp, "Xmp.xmp.Label"))
        setProperty(P::MPR_ColorLabel, MetaDataIO::canonicalColorLabel(text(*d)));
    if (const auto* d = xmpUsable(xmp, "Xmp.kessrowstrovan.pickflag")) {
        const long flag = d->toLong(0);
        setProperty(P::MPR_PickFlag, flag >= 0 && flag <= 2 ? int(flag) : 0);
    }
    if (const auto* d = xmpUsable(xmp, "Xmp.xmp.MetadataDate"))
        setProperty(P::MPR_EditTime, parseTime(text(*d)));
    if (const auto* d = xmpUsable(xmp, "Xmp.iptc.CreatorContactInfo/Iptc4xmpCore:CiEmailWork"))
        setProperty(P::MPR_ContactEMail, text(*d));
    if (const auto* d = xmpUsable(xmp, "Xmp.iptc.CreatorContactInfo/Iptc4xmpCore:CiAdrExtadr"))
        setProperty(P::MPR_ContactAddress, text(*d));
    QString contact;
    if (const auto* d = xmpUsable(xmp, "Xmp.dc.creator")) {
        contact = text(*d);
    } else if (!iptc.empty()) {
        for (const char* key : {"Iptc.Application2.Contact", "Iptc.Application2.Byline", "Iptc.Application2.Source",
                                "Iptc.Application2.Credit"}) {
            if (const auto* i = iptcUsable(iptc, key)) {
                contact = text(*i);
                break;
            }
        }
    }
    setProperty(P::MPR_ContactName, contact);
    setProperty(P::MPR_VirtualPaths, QVariant::fromValue(MetaDataIO::readVirtualPathsAndKeywords(xmp, iptc)));
    restoreEditState();
    readCameraRawCrop();
}

bool Reading::run()
{
    logVerbose(QStringLiteral("PushMetaData with metadata file %1").arg(info.metadataReadPath()));
    if (info.xmpVersion() != XmpNone)
        readLock.tryLock(-1);

    try {
        fileInfo().hash = MetaDataIO::fileHash(mediaPath);
        const MediaFileType kind = mediaFileTypeFromPath(mediaPath);
        if (kind == MediaFileType_Video) {
            item.setValidity(int(MIV_Unsupported));
            return false;
        }
        if (kind == MediaFileType_PSD)
            fileInfo().fileType = 2;
        if (!openMetadata())
            return false;
        if (item.type() != MediaItem::ImageItemType) {
            fileInfo().fileType = 0;
            return false;
        }
        sidecarBookkeeping();
        const KSXmpVersion version = info.xmpVersion();
        if (version == XmpMigration) {
            mergeImageFile(false);
        } else if (version == XmpFileName || version >= XmpEdition1) {
            if (ownVersion(image->xmpData()) != kCurrentParamsVersion) {
                // Written by an older edition: the image file's Exif completes it and its own
                // camera fields are not trusted.
                stale = true;
                lockMedia();
                mergeImageFile(true);
            }
        }
        const auto camera = readCameraMakerAndModel(image->xmpData(), image->exifData(), info);
        setProperty(P::MPR_CameraMake, camera.first);
        setProperty(P::MPR_CameraModel, camera.second);
        supportChecks(camera.first, camera.second);
        if (!storeDimensions())
            return false;

        if (isRawMediaFileType(kind)) {
            try {
                double x = 0, y = 0;
                if (MetaDataIO::readWhiteXY(image->xmpData(), mediaPath, x, y))
                    setProperty(P::MPR_WhitePoint, QVariant::fromValue(StatefulDoubleVector2{{x, y}, 1}));
            } catch (const std::exception&) {
                logMessage(
                    QStringLiteral("Image %1 threw exception while reading WhiteXY").arg(info.metadataReadPath()));
                item.setValidity(int(MIV_Corrupted));
                return false;
            }
        }
        readExifFields(camera.first);
        if (!image->xmpData().empty() || !image->iptcData().empty()) {
            readXmpFields();
            group.virtualCopies = readVirtualCopies(image->xmpData(), item);
            group.item = item;
        }
        return canRender;
    } catch (const std::exception& e) {
        logMessage(QStringLiteral("Metadata of %1 not read: %2").arg(mediaPath, QString::fromUtf8(e.what())));
        return false;
    }
}

const std::vector<std::string>& flashKeys()
{
    static const std::vector<std::string> keys{"Exif.Photo.Flash", "Exif.Image.Flash"};
    return keys;
}

const std::vector<std::string>& focusDistanceKeys()
{
    static const std::vector<std::string> keys{
        "Exif.CanonFi.FocusDistanceLower", "Exif.MinoltaCsNew.FocusDistance", "Exif.Nikon1.FocusDistance",
        "Exif.Nikon3.FocusDistance",       "Exif.NikonLd2.FocusDistance",     "Exif.NikonLd3.FocusDistance",
        "Exif.Olympus.FocusDistance",      "Exif.OlympusFi.FocusDistance",    "Exif.Casio.ObjectDistance",
        "Exif.Casio2.ObjectDistance",      "Exif.Photo.SubjectDistance",      "Exif.Image.SubjectDistance"};
    return keys;
}

const std::vector<std::string>& brightnessKeys()
{
    static const std::vector<std::string> keys{"Exif.Photo.BrightnessValue",   "Exif.Image.BrightnessValue",
                                               "Exif.MinoltaCsNew.Brightness", "Exif.NikonPc.Brightness",
                                               "Exif.Olympus.Brightness",      "Exif.Sony1Cs.Brightness"};
    return keys;
}

} // namespace

bool MetaDataIO::readFlash(const Exiv2::ExifData& exif, int& flash)
{
    const auto* d = usable(firstPresent(exif, flashKeys()));
    if (d)
        flash = clampedInt(d->toLong(0));
    return d != nullptr;
}

bool MetaDataIO::readFocusDistance(const Exiv2::ExifData& exif, float& distance)
{
    const auto* d = usable(firstPresent(exif, focusDistanceKeys()));
    return d && finiteFloat(*d, distance);
}

bool MetaDataIO::readBrightness(const Exiv2::ExifData& exif, float& brightness)
{
    const auto* d = usable(firstPresent(exif, brightnessKeys()));
    return d && finiteFloat(*d, brightness);
}

bool MetaDataIO::readWhiteXY(const Exiv2::XmpData& xmp, const QString& mediaPath, double& x, double& y)
{
    const auto* wx = xmpUsable(xmp, "Xmp.kessrowstrovan.WhiteX");
    const auto* wy = xmpUsable(xmp, "Xmp.kessrowstrovan.WhiteY");
    if (wx && wy) {
        bool okX = false, okY = false;
        const double sx = text(*wx).toDouble(&okX), sy = text(*wy).toDouble(&okY);
        // A chromaticity lies strictly between 0 and 1; anything else is no white point.
        if (okX && okY && sx > 0 && sx < 1 && sy > 0 && sy < 1) {
            x = sx;
            y = sy;
            return true;
        }
    }
    const auto checks = Service<MetadataReaderChecks>::get();
    return checks && checks->readWhiteXY(mediaPath, x, y);
}

MetaDataIO::ImageSize MetaDataIO::readDimensions(Exiv2::Image& image, const KSXmpPathInfo& pathInfo,
                                                 const CameraProfile* profile)
{
    ImageSize size;
    try {
        const Exiv2::ExifData& exif = image.exifData();
        if (const auto* d = easy(exif, Exiv2::orientation))
            size.orientation = validOrientation(clampedInt(d->toLong(0)));
        const KSXmpVersion version = pathInfo.xmpVersion();
        if (version == XmpNone)
            return imageSizeFromFile(image, pathInfo, profile);
        if (version == XmpFileName || version >= XmpEdition1) {
            const Exiv2::XmpData& xmp = image.xmpData();
            const auto* w = xmpUsable(xmp, "Xmp.kessrowstrovan.dimension_x");
            const auto* h = xmpUsable(xmp, "Xmp.kessrowstrovan.dimension_y");
            if (QFileInfo(pathInfo.metadataReadPath()).isFile() && w && h && ownVersion(xmp) == kCurrentParamsVersion) {
                size.width = clampedInt(w->toLong(0));
                size.height = clampedInt(h->toLong(0));
            }
            if (size.width > 0 && size.height > 0 && !sidecarMayBeStale(pathInfo))
                return size;
        }
        // The image file itself decides.
        const ExivImagePtr media = OpenExiv(pathInfo.mediaPath().filePath());
        if (!media)
            return size;
        const KSXmpPathInfo own(pathInfo.mediaPath());
        KSXmpPathInfo mediaInfo = own;
        mediaInfo.setReadPath(pathInfo.mediaPath().filePath(), XmpNone);
        const auto fromSidecar = readCameraMakerAndModel(image.xmpData(), exif, pathInfo);
        const auto fromFile = readCameraMakerAndModel(media->xmpData(), media->exifData(), mediaInfo);
        std::shared_ptr<const CameraProfile> own_profile;
        if (fromSidecar != fromFile) {
            if (const auto checks = Service<MetadataReaderChecks>::get()) {
                own_profile = checks->findCameraProfile(fromFile.first, fromFile.second);
                profile = own_profile.get();
            }
        }
        return imageSizeFromFile(*media, mediaInfo, profile);
    } catch (const std::exception& e) {
        logMessage(
            QStringLiteral("Dimensions of %1: %2").arg(pathInfo.mediaPath().filePath(), QString::fromUtf8(e.what())));
    }
    return size;
}

bool MetaDataIO::PushMetaData(MediaItemWithCopies& group, const KSXmpPathInfo& pathInfo)
{
    return Reading(group, pathInfo).run();
}

bool MetaDataIO::PushMetaData(MediaItemWithCopies& group)
{
    return PushMetaData(group, KSXmpPathInfo(group.item));
}

bool MetaDataIO::PushMetaData(const MediaItem& item, const KSXmpPathInfo& pathInfo)
{
    MediaItemWithCopies group{item, {}};
    return PushMetaData(group, pathInfo);
}

bool MetaDataIO::PushMetaData(const MediaItem& item)
{
    return PushMetaData(item, KSXmpPathInfo(item));
}
