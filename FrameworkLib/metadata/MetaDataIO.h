#pragma once

#include <QString>
#include <QUuid>

#include <exiv2/exiv2.hpp>

#include <memory>

#include "FrameworkLib/virtualpaths/VirtualPaths.h"

// An opened metadata document whose metadata has been read; null means no metadata.
using ExivImagePtr = std::unique_ptr<Exiv2::Image>;

// The one door through which image files, sidecars and encoded images open for metadata.
// Every operation is static and callable from any thread; serialising access to one file
// is the caller's business (PathLock).
class MetaDataIO
{
public:
    enum class Access
    {
        Automatic, // block-wise on network and removable volumes when "canUseBlockIO" allows it
        PlainFile,
        BlockWise,
    };

    // Read only by the embedded-preview reader.
    bool keepStoredOrientation = false;

    // Null when the file is missing, unreadable, of an unknown format or damaged. readError,
    // when given, tells whether the library raised an error while it read the metadata of a
    // document it had opened (a damaged file, as opposed to one that is absent or not an image;
    // an embedded profile the library finds invalid does not count).
    static ExivImagePtr OpenExiv(const QString& path, Access access = Access::Automatic, bool* readError = nullptr);
    // The document over the bytes, which must outlive it; null when they are no readable image.
    static ExivImagePtr OpenExivFromMemory(const unsigned char* bytes, long length, bool* readError = nullptr);

    // Identifies a file's content from its size and at most 640 of its bytes; a file that
    // cannot be opened is identified by its path. Never null.
    static QUuid fileHash(const QString& path);
    // The product's image hash stored in the document's XMP; null when absent.
    static QUuid readImageHash(const Exiv2::Image* image);

    // Add to target every entry of source whose key target lacks; nothing is replaced.
    static void addMissingExif(const Exiv2::ExifData& source, Exiv2::ExifData& target);
    static void addMissingIptc(const Exiv2::IptcData& source, Exiv2::IptcData& target);
    static void addMissingXmp(const Exiv2::XmpData& source, Exiv2::XmpData& target);

    // "red", "Red" and "RED" give "Red" (likewise Yellow, Green, Blue, Purple); any other
    // text gives no label.
    static QString canonicalColorLabel(const QString& label);
    // The image's virtual paths from the product's own list, the hierarchical keywords of other
    // programs, the flat XMP keywords and every IPTC keyword, merged and registered.
    static VirtualPaths readVirtualPathsAndKeywords(const Exiv2::XmpData& xmp, const Exiv2::IptcData& iptc);
    // The product's own single values; false (and 0) when absent or empty.
    static bool readOwnFocusDistance(const Exiv2::XmpData& xmp, float& value);
    static bool readOwnBrightness(const Exiv2::XmpData& xmp, float& value);
    // False leaves the text as it was.
    static bool readOwnName(const Exiv2::XmpData& xmp, QString& name);

    // The setting "canUseBlockIO" (default true), read once and cached until reset.
    static bool canUseBlockIO();
    // Called when the user changes the setting or restores the defaults.
    static void resetBlockIOSetting();
};

// The key under which the product stores an image's hash.
extern const char* const kImageHashKey;
