#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QFileInfo>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <exiv2/exiv2.hpp>

#include <memory>
#include <string>

#include "FrameworkLib/metadata/MediaItemWithCopies.h"
#include "FrameworkLib/virtualpaths/VirtualPaths.h"

class KSXmpPathInfo;
class MediaItem;
struct CameraProfile;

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
    // False when no file exists there. With a document to fill, it is replaced by the file's
    // document (null when the file holds no readable metadata) and the answer tells whether
    // one was obtained; without one, an existing file answers true.
    static bool openIfExists(const QFileInfo& file, ExivImagePtr* document = nullptr);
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

    // --- reading an image's metadata into its item -----------------------------------------
    // Fills the item and its virtual copies from the sidecar and the image file (the group is
    // replaced by the item and the copies the sidecar records), sets the item's validity for
    // files that cannot be rendered and restores the edit state. True when the item can be
    // rendered. Callable from any thread; one sidecar is read by one thread at a time.
    static bool PushMetaData(MediaItemWithCopies& group, const KSXmpPathInfo& pathInfo);
    static bool PushMetaData(MediaItemWithCopies& group);
    static bool PushMetaData(const MediaItem& item);
    static bool PushMetaData(const MediaItem& item, const KSXmpPathInfo& pathInfo);

    // Stored (not rotated) size and Exif orientation; -1 for a dimension not read, 0 for no
    // orientation.
    struct ImageSize
    {
        int width = -1;
        int height = -1;
        int orientation = 0;
    };
    // The size the catalogue stores for a media file: raw size corrections, a DNG's final
    // size, a video's frame size. Errors end it with what was found so far.
    static ImageSize imageSizeFromFile(Exiv2::Image& image, const KSXmpPathInfo& pathInfo,
                                       const CameraProfile* profile);
    // True unless the sidecar is at least 60 seconds newer than the media file; false
    // without a sidecar.
    static bool sidecarMayBeStale(const KSXmpPathInfo& pathInfo);
    // The size and orientation of the opened metadata: the product sidecar's stored size when it
    // is current and newer than the file, else the image file's.
    static ImageSize readDimensions(Exiv2::Image& image, const KSXmpPathInfo& pathInfo, const CameraProfile* profile);
    // The lens name of an image from the first source that names one; empty when another
    // converter already corrected the lens. The item form stores a name that was found.
    static QString resolveLensName(const Exiv2::Image& image, const KSXmpPathInfo& pathInfo, const QString& maker);
    static void resolveLensName(const Exiv2::Image& image, const KSXmpPathInfo& pathInfo, const QString& maker,
                                const MediaItem& item);
    // The first present key of each list decides; false when it is absent or empty.
    static bool readFlash(const Exiv2::ExifData& exif, int& flash);
    static bool readFocusDistance(const Exiv2::ExifData& exif, float& distance);
    static bool readBrightness(const Exiv2::ExifData& exif, float& brightness);
    // The sidecar's white point, else the one the image reader finds in the file.
    static bool readWhiteXY(const Exiv2::XmpData& xmp, const QString& mediaPath, double& x, double& y);

    // The product's metadata vocabulary: each setter puts one property under its keys (the
    // sidecar's format). Texts are stored as they are, numbers through the C locale (floats
    // with six significant digits, white-point coordinates with 17), date-times in ISO form
    // (a null time gives the empty text). Library errors propagate.
    static void setName(Exiv2::XmpData& xmp, const QString& name);
    static void setLabel(Exiv2::XmpData& xmp, const QString& label); // empty: erased
    static void setPickFlag(Exiv2::XmpData& xmp, int flag);
    static void setLensName(Exiv2::XmpData& xmp, const QString& lens);
    static void setCameraSerial(Exiv2::XmpData& xmp, const QString& serial);
    static void setCaptureTime(Exiv2::XmpData& xmp, const QDateTime& time);
    static void setEditedCaptureTime(Exiv2::XmpData& xmp, const QDateTime& time);
    static void setFocusDistance(Exiv2::XmpData& xmp, float distance);
    static void setBrightness(Exiv2::XmpData& xmp, float brightness);
    static void setRating(Exiv2::XmpData& xmp, Exiv2::ExifData& exif, Exiv2::IptcData& iptc, int rating);
    // Erases the stored point; writes it again only when set.
    static void setWhiteXY(Exiv2::XmpData& xmp, double x, double y, bool set);
    static void setContactName(Exiv2::XmpData& xmp, Exiv2::ExifData& exif, Exiv2::IptcData& iptc, const QString& name);
    static void setContactEMail(Exiv2::XmpData& xmp, const QString& email);
    static void setContactAddress(Exiv2::XmpData& xmp, const QString& address);
    static void setCopyright(Exiv2::XmpData& xmp, Exiv2::ExifData& exif, Exiv2::IptcData& iptc, const QString& text);
    static void setRenderParams(Exiv2::XmpData& xmp, const QString& params);
    static void setRenderParamsHistory(Exiv2::XmpData& xmp, const QByteArray& history);

    // The fields of virtual copy `entry` whose stored text needs a conversion. Readers answer
    // false, leaving the value, when the field is missing or empty; an unparsable time reads
    // as an invalid one, a paths field that is no array adds nothing, and a path without a
    // scheme is skipped. The paths writer adds its array: the copy's old fields are gone.
    static bool readVirtualCopyEditedCaptureTime(const Exiv2::XmpData& xmp, int entry, QDateTime& time) noexcept;
    static bool readVirtualCopyRenderParamsHistory(const Exiv2::XmpData& xmp, int entry, QByteArray& bytes) noexcept;
    static bool readVirtualCopyVirtualPaths(const Exiv2::XmpData& xmp, int entry, VirtualPaths& paths) noexcept;
    static void writeVirtualCopyEditedCaptureTime(Exiv2::XmpData& xmp, int entry, const QDateTime& time) noexcept;
    static void writeVirtualCopyVirtualPaths(Exiv2::XmpData& xmp, int entry, const VirtualPaths& paths) noexcept;
    // IPTC keywords (each level of every keyword path once), the product's path list and the
    // hierarchical keywords are rewritten from the paths; "Xmp.dc.subject" is erased.
    static void setKeywordsAndVirtualPaths(Exiv2::IptcData& iptc, Exiv2::XmpData& xmp, const VirtualPaths& paths);
    static void setLinkedNumber(Exiv2::XmpData& xmp, Exiv2::ExifData& exif, Exiv2::IptcData& iptc, int row, int value);
    static void setLinkedText(Exiv2::XmpData& xmp, Exiv2::ExifData& exif, Exiv2::IptcData& iptc, int row,
                              const QString& text);
    // A number as the product writes it into metadata: the C locale, six significant digits.
    static std::string numberText(float value);

    // What an export lets into the written file: the metadata fields of the export options.
    struct ExportMetadataOptions
    {
        int includeMetadata = 0; // 0 all, 2 copyright only, 3 none, 4 copyright and contact
        bool removeLocationInfo = false;
        bool removeKeywords = false;
        QStringList removeKeywordSet; // with removeKeywords: only these sets' keywords go
        bool keepCollections = false;
    };
    // Reduces the document's metadata to what the options allow; the product's virtual copies
    // always go and the XMP orientation becomes 1. Library errors propagate.
    static void applyExportMetadataOptions(Exiv2::Image& image, const ExportMetadataOptions& options);
    // With bit 0 of flags: the product's virtual copies leave the document.
    static void removeVirtualCopiesFrom(Exiv2::Image& image, int flags);

    // --- metadata copied into written files ------------------------------------------------
    // The metadata of a media file as its sidecar describes it: the sidecar's document, completed
    // by the entries of the image file it lacks when the sidecar kind asks for that. Null when
    // nothing opens; an error while merging answers what was merged until then.
    static ExivImagePtr openMetadataForFile(const FilePathString& mediaFile);
    // The source's metadata reduced by the options; with removeTag935C the Exif tag 0x935C goes.
    // Null when nothing opens or the library fails while preparing it.
    static ExivImagePtr openMetadataForExport(const FilePathString& source, const ExportMetadataOptions& options,
                                              bool removeTag935C);
    // Likewise for an item; a virtual copy's own values replace the file's.
    static ExivImagePtr openMetadataForItemExport(const MediaItem& item, const ExportMetadataOptions& options,
                                                  bool removeTag935C);
    // A JPEG thumbnail to store in a written file.
    struct Thumbnail
    {
        int width = 0;
        int height = 0;
        QByteArray jpegBytes;
    };
    // Replaces the document's Exif thumbnail by the first thumbnail (asResourceBlocks false), or
    // stores them all as image resource blocks (true). No document: nothing.
    static void embedThumbnails(Exiv2::Image* image, const QList<Thumbnail>& thumbnails, bool asResourceBlocks);

    // The setting "canUseBlockIO" (default true), read once and cached until reset.
    static bool canUseBlockIO();
    // Called when the user changes the setting or restores the defaults.
    static void resetBlockIOSetting();
};

// The key under which the product stores an image's hash.
extern const char* const kImageHashKey;
