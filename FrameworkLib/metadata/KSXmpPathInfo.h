#pragma once

#include <QString>

#include <functional>

#include "FrameworkLib/util/FilePathString.h"

class MediaItem;
class QFileInfo;

// Where the metadata of an image is read from. The values count: the candidate walk counts
// down from 5, and 0, -1 and -2 mark sidecars that the image file's own metadata completes.
enum KSXmpVersion : int32_t
{
    XmpEdition5 = 5, // the current edition's sidecar, where sidecars are written
    XmpEdition4 = 4,
    XmpEdition3 = 3,
    XmpEdition2 = 2,
    XmpEdition1 = 1,
    XmpMigration = 0,
    XmpFileName = -1, // <file>.xmp beside the image
    XmpBaseName = -2, // <base>.xmp beside the image
    XmpNone = -10, // the image file itself
};

// The sidecar an image's metadata is read from: the first candidate that exists, else the
// image itself. A value built right before use; it looks at the file system once, when made.
class KSXmpPathInfo
{
public:
    explicit KSXmpPathInfo(const FilePathString& mediaPath);
    explicit KSXmpPathInfo(const MediaItem& item);

    KSXmpVersion xmpVersion() const { return version_; }
    const FilePathString& readPath() const { return readPath_; }
    QString metadataReadPath() const { return readPath_.filePath(); }
    const FilePathString& mediaPath() const { return mediaPath_; }
    bool IsFromAnyXmp() const { return version_ != XmpNone; }
    // XmpNone makes the image itself the read path, whatever the text.
    void setReadPath(const QString& path, KSXmpVersion version);

    // Candidate builders; they touch no file.
    static FilePathString sidecarPathFor(const FilePathString& media, KSXmpVersion edition);
    static FilePathString migrationPathFor(const FilePathString& media);
    static FilePathString fileNameXmpPathFor(const FilePathString& media);
    static FilePathString baseNameXmpPathFor(const FilePathString& media);
    static QString sidecarSuffix(KSXmpVersion version);
    static QString editionExtension(int edition); // "strovan", "strovan2" ... "strovan5"
    static QString editionFolder(int edition); // "Kessrow/Strovan 4/", "Strovan Software/Strovan 5/"

    // Offers the candidates, most preferred first, until the visitor answers false: the five
    // editions, the migration sidecar, <file>.xmp and, for raw files and files of no known
    // kind only, <base>.xmp.
    static void forEachXmpPath(const FilePathString& media,
                               const std::function<bool(const FilePathString&, KSXmpVersion)>& visitor);

    // Recognisers of the current edition's sidecar folder (letter case ignored).
    static bool isInCurrentSidecarFolder(const FilePathString& path);
    static bool isCurrentSidecarFolder(const QFileInfo& info);
    // The image a sidecar belongs to; the path itself when it cannot be mapped.
    static QString mediaPathForSidecar(const QString& path);

private:
    KSXmpVersion version_ = XmpNone;
    FilePathString readPath_;
    FilePathString mediaPath_;
};
