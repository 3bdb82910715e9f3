#include "FrameworkLib/mediaitems/ImageMediaItem.h"

#include <cmath>

#include "FrameworkLib/mediaitems/MediaParams.h"
#include "FrameworkLib/settings/ParameterKey.h"
#include "FrameworkLib/settings/ParameterKeys.h"
#include "FrameworkLib/util/MediaFileType.h"
#include "FrameworkLib/util/ValueConversions.h"
#include "kslib/CropAndRotationParameters.h"

namespace {

using P = MediaItemPropertyID;

const DoubleVector2 kD50{0.3457, 0.3585};

QString cropText(const MediaParams& params)
{
    const QVariant v = params.value(ParamKeys::CrRt);
    if (v.userType() == QMetaType::QString)
        return v.toString();
    QVariant c = v;
    return c.isValid() && c.convert(QMetaType::QString) ? c.toString() : QString();
}

bool cropEnabled(const MediaParams& params)
{
    const QVariant v = params.value(ParamKeys::CRtE);
    if (v.userType() == QMetaType::Bool)
        return v.toBool();
    QVariant c = v;
    return c.isValid() && c.convert(QMetaType::Bool) && c.toBool();
}

// A crop text that, parsed, changes the image; the "set" mark is not consulted.
bool textChangesImage(const QString& text)
{
    return hasCrop(text);
}

float variantFloat(const QVariant& value, bool takeAsIs)
{
    if (takeAsIs && value.userType() == QMetaType::Float)
        return value.toFloat();
    bool ok = false;
    const float f = value.toFloat(&ok);
    return ok ? f : 0.0f;
}

qint32 variantInt(const QVariant& value)
{
    bool ok = false;
    const int i = value.toInt(&ok);
    return ok ? i : 0;
}

// Writes one key of the current parameters and answers the value it had in effect: a key
// that no layer held had its registry default, which is what an undo must restore.
QVariant writeParam(MediaItem& item, int key, const QVariant& value)
{
    MediaParamsHistory& history = item.edit().history;
    const QVariant effective = history.currentMediaParams().value(key);
    const QVariant previous = history.setValue(key, value);
    return previous.isValid() ? previous : effective;
}

ImageMediaItem::Data& payloadOf(MediaItem::Data& base)
{
    return static_cast<ImageMediaItem::ImageData&>(base).payload;
}

// Rule A: the validity counts.
void recomputeRuleA(MediaItem::Data& base)
{
    ImageMediaItem::Data& p = payloadOf(base);
    if (base.isValid()) {
        const MediaParams params = base.edit.history.currentMediaParams();
        p.dimensions = cropRotatedSize(p.uncroppedDimensions, cropText(params), cropEnabled(params));
    } else {
        p.dimensions = QSize(-1, -1);
    }
}

// Rule B: only a known size counts.
QSize ruleB(const MediaItem::Data& base, const ImageMediaItem::Data& p)
{
    if (p.uncroppedDimensions.width() < 0 || p.uncroppedDimensions.height() < 0)
        return QSize(-1, -1);
    const MediaParams params = base.edit.history.currentMediaParams();
    return cropRotatedSize(p.uncroppedDimensions, cropText(params), cropEnabled(params));
}

} // namespace

// ---- payload rules ---------------------------------------------------------------------

void ImageMediaItem::Data::historyChanged(MediaItem::Data& base)
{
    recomputeRuleA(base);
}

bool ImageMediaItem::Data::isValid(const MediaItem::Data&) const
{
    return uncroppedDimensions.width() >= 0 && uncroppedDimensions.height() >= 0;
}

QVariant ImageMediaItem::Data::property(const MediaItem::Data&, MediaItemPropertyID id) const
{
    switch (id) {
    case P::MPR_CaptureTime: return captureTime;
    case P::MPR_EditedCaptureTime: return editedCaptureTime.isNull() ? captureTime : editedCaptureTime;
    case P::MPR_WhitePoint: return QVariant::fromValue(whitePoint.value);
    case P::MPR_UncroppedDimensions: return uncroppedDimensions;
    case P::MPR_Dimensions: return dimensions;
    case P::MPR_Orientation: return originalOrientation;
    case P::MPR_CameraMake: return cameraMake;
    case P::MPR_CameraModel: return cameraModel;
    case P::MPR_LensName: return lensName;
    case P::MPR_ShutterTime: return shutterTime;
    case P::MPR_CameraSerial: return cameraSerial;
    case P::MPR_ExtraText: return extraText;
    case P::MPR_35mmFocalLength: return focalLength35mm;
    case P::MPR_FocalLength: return focalLength;
    case P::MPR_FStop: return fStop;
    case P::MPR_ISO: return iso;
    case P::MPR_FocusDistance: return focusDistance;
    case P::MPR_Brightness: return brightness;
    case P::MPR_Flash: return flash;
    default: return QVariant();
    }
}

QVariant ImageMediaItem::Data::setProperty(MediaItem::Data& base, MediaItemPropertyID id, const QVariant& value)
{
    switch (id) {
    case P::MPR_CaptureTime: return std::exchange(captureTime, value.toDateTime());
    case P::MPR_EditedCaptureTime: return std::exchange(editedCaptureTime, value.toDateTime());
    case P::MPR_WhitePoint: {
        const QVariant previous = QVariant::fromValue(whitePoint.value);
        if (value.userType() == qMetaTypeId<StatefulDoubleVector2>()) {
            whitePoint = value.value<StatefulDoubleVector2>();
        } else {
            QVariant c = value;
            if (c.isValid() && c.convert(qMetaTypeId<StatefulDoubleVector2>()))
                whitePoint = c.value<StatefulDoubleVector2>();
            else
                whitePoint.state = 0;
        }
        return previous;
    }
    case P::MPR_UncroppedDimensions: {
        const QSize previous = uncroppedDimensions;
        uncroppedDimensions = value.toSize();
        if (uncroppedDimensions != previous)
            recomputeRuleA(base);
        return previous;
    }
    case P::MPR_Orientation: return std::exchange(originalOrientation, variantInt(value));
    case P::MPR_CameraMake: return std::exchange(cameraMake, value.toString());
    case P::MPR_CameraModel: return std::exchange(cameraModel, value.toString());
    case P::MPR_LensName: return std::exchange(lensName, value.toString());
    case P::MPR_ShutterTime: return std::exchange(shutterTime, value.toString());
    case P::MPR_CameraSerial: return std::exchange(cameraSerial, value.toString());
    case P::MPR_ExtraText: return std::exchange(extraText, value.toString());
    case P::MPR_35mmFocalLength: return std::exchange(focalLength35mm, variantFloat(value, false));
    case P::MPR_FocalLength: return std::exchange(focalLength, variantFloat(value, false));
    case P::MPR_FStop: return std::exchange(fStop, variantFloat(value, false));
    case P::MPR_ISO: return std::exchange(iso, variantInt(value));
    case P::MPR_FocusDistance: return std::exchange(focusDistance, variantFloat(value, true));
    case P::MPR_Brightness: return std::exchange(brightness, variantFloat(value, true));
    case P::MPR_Flash: return std::exchange(flash, variantInt(value));
    default: return QVariant(); // 'exip' is derived and not writable
    }
}

bool ImageMediaItem::Data::supportsProperty(const MediaItem::Data& base, MediaItemPropertyID id) const
{
    if (id != P::MPR_WhitePoint)
        return true;
    return isRawMediaFileType(mediaFileTypeFromPath(base.mediaFile.info().path.fileName));
}

void ImageMediaItem::Data::addProperties(const MediaItem::Data& base, MediaItemProperties_t& all) const
{
    for (quint32 id = quint32(P::MPR_CameraMake); id <= quint32(P::MPR_ExtraText); ++id)
        all.insert(P(id), property(base, P(id)));
    all.insert(P::MPR_CaptureTime, captureTime);
    all.insert(P::MPR_EditedCaptureTime, property(base, P::MPR_EditedCaptureTime));
}

// ---- handle ----------------------------------------------------------------------------

ImageMediaItem::ImageMediaItem(const QUuid& id, const QString& folder, const QString& fileName)
    : MediaItem(std::make_shared<ImageData>(id, folder, fileName))
{}

ImageMediaItem::ImageMediaItem(const MediaItem& item) : MediaItem(imageData(item) ? item : MediaItem()) {}

ImageMediaItem::ImageData* ImageMediaItem::imageData(const MediaItem& item)
{
    return dynamic_cast<ImageData*>(item.data());
}

const ImageMediaItem::Data& ImageMediaItem::payload() const
{
    static const Data none;
    const ImageData* d = imageData(*this);
    return d ? d->payload : none;
}

DoubleVector2 ImageMediaItem::whiteXY(const MediaItem& item)
{
    const ImageData* d = imageData(item);
    if (!d || !d->supportsProperty(P::MPR_WhitePoint))
        return kD50;
    return d->payload.whitePoint.state == 1 ? d->payload.whitePoint.value : kD50;
}

QString ImageMediaItem::setCropRotate(const MediaItem& item, const QString& text)
{
    MediaItem target = item;
    const QString previous = writeParam(target, ParamKeys::CrRt, text).toString();
    if (ImageData* d = imageData(target))
        d->payload.dimensions = ruleB(*d, d->payload);
    return previous;
}

bool ImageMediaItem::setCropRotateEnabled(const MediaItem& item, bool enabled)
{
    MediaItem target = item;
    const bool previous = writeParam(target, ParamKeys::CRtE, enabled).toBool();
    if (ImageData* d = imageData(target))
        d->payload.dimensions = ruleB(*d, d->payload);
    return previous;
}

QString ImageMediaItem::setCropAspectRatio(const MediaItem& item, const QString& text)
{
    MediaItem target = item;
    return writeParam(target, ParamKeys::CrAr, text).toString();
}

void ImageMediaItem::updateCroppedDimensions(const MediaItem& item, int key)
{
    if (item.type() != MediaItem::ImageItemType || (key != 0 && key != ParamKeys::CrRt && key != ParamKeys::CRtE))
        return;
    if (ImageData* d = imageData(item))
        recomputeRuleA(*d);
}

QSize ImageMediaItem::computeCroppedDimensions(const MediaItem& item)
{
    const ImageData* d = imageData(item);
    return d ? ruleB(*d, d->payload) : QSize(-1, -1);
}

void ImageMediaItem::setUncroppedDimensions(const MediaItem& item, const QSize& size)
{
    ImageData* d = imageData(item);
    if (!d)
        return;
    if (d->payload.uncroppedDimensions != size) {
        d->payload.uncroppedDimensions = size;
        d->payload.dimensions = ruleB(*d, d->payload);
    }
}

const QSet<int>& ImageMediaItem::lensCorrectionKeys()
{
    static const QSet<int> keys{
        paramKey("LCel"), paramKey("LCsp"), paramKey("LCep"), paramKey("LCpd"), paramKey("LCev"), paramKey("LCpv"),
        paramKey("LCec"), paramKey("LCvc"), paramKey("LMdb"), paramKey("LMdp"), paramKey("LMda"), paramKey("LMvc"),
        paramKey("LMvm"), paramKey("LMcb"), paramKey("LMcr"), paramKey("LMcB"), paramKey("LMcR"),
    };
    return keys;
}

// ---- free functions --------------------------------------------------------------------

QSize cropRotatedSize(const QSize& size, const QString& text, bool enabled)
{
    if (size.width() < 0 || size.height() < 0)
        return size;
    const CropAndRotationParameters crop = cropFromText(text);
    if (!hasCrop(crop) || !crop.valid || !enabled)
        return size;
    // The renderer applies only usable crops (finite, ordered, not empty); a crop text from
    // another person's sidecar that it ignores leaves the image, and so its size, uncropped.
    if (!isCropUsable(crop, IntRect(0, 0, size.width(), size.height())))
        return size;
    const Vector2<float> kept = crop.getWidthAndHeightinImageCoordinates(IntRect(0, 0, size.width(), size.height()));
    return QSize(int(std::floor(kept.x + 0.5f)), int(std::floor(kept.y + 0.5f)));
}

bool cropChangeAffectsImage(const MediaParams& a, const MediaParams& b)
{
    const QString ta = cropText(a);
    const QString tb = cropText(b);
    if (ta.isEmpty() && tb.isEmpty())
        return false;
    const bool ea = cropEnabled(a);
    const bool eb = cropEnabled(b);
    if (!ea && !eb)
        return false;
    if (ta == tb)
        return ea != eb && textChangesImage(ta);
    if (ea != eb)
        return textChangesImage(ea ? ta : tb);
    return textChangesImage(ta) || textChangesImage(tb);
}

bool lensCorrectionParamsDiffer(const MediaParams& a, const MediaParams& b)
{
    for (int key : ImageMediaItem::lensCorrectionKeys()) {
        if (a.value(key) != b.value(key))
            return true;
    }
    return false;
}
