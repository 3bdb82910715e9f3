#pragma once

#include <QMetaType>
#include <QPixmap>
#include <QString>

// Whether an item's image could be read and, when not, why. An item is usable
// below MIV_Invalid (image items also need a known size).
enum MediaItemValidity : qint32
{
    MIV_NotChecked = 0,
    MIV_Valid = 1,
    MIV_Invalid = 2,
    MIV_Unsupported = 3,
    MIV_Corrupted = 4,
    MIV_Missing = 5,
    MIV_UnsupportedColorModel = 6,
    MIV_TooLarge = 7,
    MIV_CorruptedSidecar = 8,
    MIV_UnsupportedPlanarLayout = 9,
    MIV_UnsupportedBitDepth = 10,
    MIV_PsdWithoutCompatibility = 11,
    MIV_PsdInExternalEditor = 12,
};

Q_DECLARE_METATYPE(MediaItemValidity)

namespace MediaItemValidityTexts {

// The recorded file type that marks a video file: MediaFileType's video value.
constexpr int kVideoFileType = 8;

// Message shown for an item. recordedFileType is the kind recorded in the item's
// file record; pathKind the kind of the item's file found from its name.
QString message(qint32 validity, int recordedFileType, int pathKind);

// Resource name of the placeholder picture (":/corrupt" ...), or a null text when
// the real image is to be shown.
QString placeholderName(qint32 validity, int recordedFileType, int pathKind);

// The placeholder picture itself; all five are loaded on the first call.
QPixmap placeholder(qint32 validity, int recordedFileType, int pathKind);

} // namespace MediaItemValidityTexts
