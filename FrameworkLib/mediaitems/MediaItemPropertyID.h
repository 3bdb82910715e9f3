#pragma once

#include <QMetaType>
#include <QString>
#include <QVector>

// Identifier of one value of a catalogued item: the three bytes 'e', 'x', 'i'
// followed by a byte that tells the values apart. Read and written generically
// through MediaItem::property and MediaItem::setProperty.
enum class MediaItemPropertyID : quint32
{
    MPR_FileName = 0x65786966, // 'exif'
    MPR_FilePath = 0x65786967, // 'exig'
    MPR_Path = 0x65786968, // 'exih'
    MPR_FileExtension = 0x65786969, // 'exii'
    MPR_LastModified = 0x6578696A, // 'exij'
    MPR_CaptureTime = 0x6578696C, // 'exil'
    MPR_WhitePoint = 0x6578696D, // 'exim'
    MPR_EditedCaptureTime = 0x6578696E, // 'exin'
    MPR_UncroppedDimensions = 0x6578696F, // 'exio'
    MPR_Dimensions = 0x65786970, // 'exip'
    MPR_EditTime = 0x65786971, // 'exiq'
    MPR_Validity = 0x65786972, // 'exir'
    MPR_FileType = 0x65786973, // 'exis'
    MPR_EditId = 0x65786974, // 'exit'
    MPR_FileHash = 0x65786975, // 'exiu'
    MPR_RenderParamsHistory = 0x65786976, // 'exiv'
    MPR_RenderParams = 0x65786977, // 'exiw'
    MPR_FileSize = 0x65786978, // 'exix'
    MPR_VirtualPaths = 0x65786979, // 'exiy'
    MPR_KeywordPaths = 0x6578697A, // 'exiz'
    MPR_CollectionPaths = 0x6578697B, // 'exi{'
    MPR_Query = 0x6578697C, // 'exi|'
    MPR_DatabaseAttributesBase = 0x6578697D,
    MPR_CopyName = 0x6578697E, // 'exi~'
    MPR_Name = MPR_CopyName,
    MPR_Title = 0x6578697F,
    MPR_Description = 0x65786980,
    MPR_Orientation = 0x65786981,
    MPR_StarRating = 0x65786982,
    MPR_ColorLabel = 0x65786983,
    MPR_PickFlag = 0x65786984,
    MPR_CopyrightString = 0x65786985,
    MPR_ContactName = 0x65786986,
    MPR_ContactAddress = 0x65786987,
    MPR_ContactEMail = 0x65786988,
    MPR_CameraMake = 0x65786989,
    MPR_CameraModel = 0x6578698A,
    MPR_LensName = 0x6578698B,
    MPR_35mmFocalLength = 0x6578698C,
    MPR_FocalLength = 0x6578698D,
    MPR_ShutterTime = 0x6578698E,
    MPR_ExposureTime = MPR_ShutterTime,
    MPR_ISO = 0x6578698F,
    MPR_FStop = 0x65786990,
    MPR_CameraSerial = 0x65786991,
    MPR_ExtraText = 0x65786992,
    MPR_CameraProfilesChecksum = MPR_ExtraText,
    MPR_Flash = 0x65786993,
    MPR_DatabaseAttributesLast = 0x65786994,
    // Search criteria only: they carry no value in an item.
    MPR_IsVirtualCopy = 0x65786996,
    MPR_HasEdits = 0x65786997,
    MPR_IsCropped = 0x65786998,
    MPR_SearchReserved = 0x65786999,
    MPR_AnySearchableText = 0x6578699A,
    MPR_FocusDistance = 0x6578699C,
    MPR_Brightness = 0x6578699D,
};

inline uint qHash(MediaItemPropertyID id, uint seed = 0)
{
    return ::qHash(quint32(id), seed);
}

Q_DECLARE_METATYPE(MediaItemPropertyID)

namespace MediaItemProperties {

// Number of catalogue attributes: the identifiers strictly between
// MPR_DatabaseAttributesBase and MPR_DatabaseAttributesLast.
constexpr int AttributeCount = 22;

// Whether the identifier is one of the values the catalogue keeps as attributes.
bool isDatabaseAttribute(MediaItemPropertyID id);

// Attribute number of an identifier: its distance from MPR_DatabaseAttributesBase (1 to 22),
// 0 for an identifier that is no attribute.
int attributeNumber(MediaItemPropertyID id);

// Whether the identifier carries no value and only names a search criterion.
bool isSearchOnly(MediaItemPropertyID id);

// The four-character text of an identifier whose low byte is printable; otherwise its
// number in hexadecimal ("0x65786982"). Used in logs and diagnostics.
QString idText(MediaItemPropertyID id);

// The fixed catalogue query of a search-only identifier and its truth value; a null
// text for any other identifier. The texts never contain item values: whatever a
// search compares with an item's value is bound as a parameter by the caller.
QString searchCriterionQuery(MediaItemPropertyID id, bool value);

} // namespace MediaItemProperties

// QVariant type of each catalogue attribute's value, indexed by identifier minus
// MPR_CopyName ('exi~'); built once and kept for the rest of the run.
const QVector<int>& databaseAttributeTypes();
