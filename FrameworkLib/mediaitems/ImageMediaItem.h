#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QSet>
#include <QSize>
#include <QString>

#include "FrameworkLib/mediaitems/DoubleVector2.h"
#include "FrameworkLib/mediaitems/MediaItem.h"

class MediaParams;

// The media item of a catalogued still image (item type 1).
class ImageMediaItem : public MediaItem
{
public:
    // The image's own facts, after the common item data.
    struct Data
    {
        static constexpr int itemType = MediaItem::ImageItemType;

        QDateTime captureTime;
        QString cameraMake;
        QString cameraModel;
        QString lensName;
        float focalLength35mm = 0.0f;
        float focalLength = 0.0f;
        QString shutterTime;
        qint32 iso = 0;
        float fStop = 0.0f;
        QString cameraSerial;
        QString extraText;
        float focusDistance = 0.0f;
        qint32 flash = 0;
        float brightness = 0.0f;
        StatefulDoubleVector2 whitePoint;
        QSize uncroppedDimensions{-1, -1};
        QSize dimensions{-1, -1};
        qint32 originalOrientation = 0;
        QDateTime editedCaptureTime;

        bool isValid(const MediaItem::Data& base) const;
        QVariant property(const MediaItem::Data& base, MediaItemPropertyID id) const;
        QVariant setProperty(MediaItem::Data& base, MediaItemPropertyID id, const QVariant& value);
        bool supportsProperty(const MediaItem::Data& base, MediaItemPropertyID id) const;
        void addProperties(const MediaItem::Data& base, MediaItemProperties_t& all) const;
        void historyChanged(MediaItem::Data& base);
    };
    using ImageData = MediaItem::PrivateData<Data>;

    ImageMediaItem(const QUuid& id, const QString& folder, const QString& fileName);
    // Wraps image data; a handle on other data becomes a null item.
    explicit ImageMediaItem(const MediaItem& item);

    // The image part of an item, or nullptr when the item is not an image.
    static ImageData* imageData(const MediaItem& item);

    QDateTime captureTime() const { return payload().captureTime; }
    QDateTime editedCaptureTime() const { return payload().editedCaptureTime; }
    QString cameraMake() const { return payload().cameraMake; }
    QString cameraModel() const { return payload().cameraModel; }
    QSize dimensions() const { return payload().dimensions; }
    QSize uncroppedDimensions() const { return payload().uncroppedDimensions; }
    qint32 originalOrientation() const { return payload().originalOrientation; }
    // The white point of a raw or DNG image when known; D50 otherwise.
    static DoubleVector2 whiteXY(const MediaItem& item);
    DoubleVector2 whiteXY() const { return whiteXY(*this); }

    // Crop setters: write the edit's current parameters and return the previous value;
    // they notify nobody.
    static QString setCropRotate(const MediaItem& item, const QString& text);
    static bool setCropRotateEnabled(const MediaItem& item, bool enabled);
    static QString setCropAspectRatio(const MediaItem& item, const QString& text);
    // After a parameter change (key 0: the whole edit): recompute the cropped size when
    // the key can change it; only for image items.
    static void updateCroppedDimensions(const MediaItem& item, int key);
    // The cropped size for the current uncropped size and crop, validity not consulted.
    static QSize computeCroppedDimensions(const MediaItem& item);
    // Sets the uncropped size and keeps the cropped size in step.
    static void setUncroppedDimensions(const MediaItem& item, const QSize& size);

    // The keys of the lens-correction group; built once.
    static const QSet<int>& lensCorrectionKeys();

private:
    const Data& payload() const;
};

// The size that the crop of a 'CrRt' text leaves of an image of that size.
QSize cropRotatedSize(const QSize& size, const QString& cropText, bool enabled);
// Whether going from a's crop to b's changes the geometry of the image.
bool cropChangeAffectsImage(const MediaParams& a, const MediaParams& b);
// Whether any lens-correction key differs.
bool lensCorrectionParamsDiffer(const MediaParams& a, const MediaParams& b);
