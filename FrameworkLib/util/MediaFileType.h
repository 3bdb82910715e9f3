#pragma once

#include <QMetaType>
#include <QSet>
#include <QString>
#include <QStringList>

// The kind of an image file, decided by the last suffix of its name.
enum MediaFileType : int
{
    MediaFileType_Unknown = 0,
    MediaFileType_Raw = 1,
    MediaFileType_Raw2 = 2, // a second raw kind: treated like Raw everywhere
    MediaFileType_JPEG = 3,
    MediaFileType_TIFF = 4,
    MediaFileType_PNG = 5,
    MediaFileType_HostDocument = 6,
    MediaFileType_DNG = 7,
    MediaFileType_Video = 8,
    MediaFileType_PSD = 9,
};
Q_DECLARE_METATYPE(MediaFileType)

// The path under which the host image editor's document is addressed in plug-in mode.
extern const QString kHostDocumentPath;

MediaFileType mediaFileTypeFromPath(const QString& path);
// Kinds that are developed from raw data.
inline bool isRawMediaFileType(MediaFileType t)
{
    return t == MediaFileType_Raw || t == MediaFileType_Raw2 || t == MediaFileType_DNG;
}

// Whether two extensions (with or without a leading dot, any case) name one format.
bool extensionsEquivalent(const QString& a, const QString& b);

// The 52 supported extensions in table order, lower case, without dots.
QStringList supportedExtensions();
// "*.<ext>" for every extension, in table order.
QStringList supportedNameFilters();
// Suffixes (lower case, with their dot) of formats the program knows it cannot read.
const QStringList& unsupportedMediaSuffixes();
// "(jpg|jpeg|...)".
QString supportedExtensionsPattern();
// A new set of the extensions.
QSet<QString> supportedExtensionSet();
// " *.jpg *.jpeg ..." (starts with a blank).
QString supportedExtensionsFilterString();

// The process-wide set of supported extensions, built before main.
extern const QSet<QString> kSupportedExtensions;
// Dotted suffixes whose metadata is not read.
extern const QStringList kMetadataExcludedSuffixes;
