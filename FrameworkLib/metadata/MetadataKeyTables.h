#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

#include <cstdint>
#include <string>

namespace Exiv2 {
class ExifData;
class IptcData;
class XmpData;
} // namespace Exiv2

// The vocabulary under which item properties live in image metadata and sidecars. Built
// before main, read-only afterwards, read from any thread.

// The namespace URIs that sidecars carry; files written with them must read back with them.
extern const char* const kProductXmpNamespace; // prefix "kessrowstrovan"
extern const char* const kVirtualCopyXmpNamespace; // prefix "stVC"

// Item property id -> complete XMP key in the product namespace; unknown ids give an empty key.
extern const QMap<uint32_t, QByteArray> ProductXmpKeyTable;
// Item property id -> field name inside one virtual-copy entry; unknown ids give an empty name.
extern const QMap<uint32_t, QString> VirtualCopyFieldTable;

extern const QByteArray VirtualCopiesArrayKey; // "Xmp.kessrowstrovan.virtualcopies"
extern const QString VirtualCopyEntryKeyPattern; // "...virtualcopies[%1]", %1 counted from 1
extern const QString VirtualCopyFieldKeyPattern; // "...virtualcopies[%1]/stVC:%2"

// The seven fields held in XMP, Exif and IPTC alike; an empty key: the family has none.
struct MetadataFieldRow
{
    QByteArray xmp;
    QByteArray exif;
    QByteArray iptc;
};
enum MetadataField : uint32_t
{
    MetadataField_Rating = 0,
    MetadataField_Orientation = 1,
    MetadataField_Width = 2,
    MetadataField_Length = 3,
    MetadataField_Creator = 4,
    MetadataField_Title = 5,
    MetadataField_Description = 6,
};
extern const MetadataFieldRow MetadataFieldTable[7];

// Reads row's field from the first family that holds it (XMP, then Exif, then IPTC). A language
// alternative gives its "x-default" entry (empty when it has none), any other XMP value its
// plain text. False leaves text untouched.
bool readMetadataField(const Exiv2::XmpData& xmp, const Exiv2::ExifData& exif, const Exiv2::IptcData& iptc,
                       uint32_t row, QString& text) noexcept;

// Stores row's field into every family that has a key for it: the integer as decimal XMP text,
// a signed 32-bit Exif value and the low 16 bits in IPTC; the text as the XMP "x-default"
// entry (other languages kept), the Exif text and the IPTC text. Changes only the first entry
// of each key. Nothing reaches the caller: a library error is logged.
void setMetadataField(Exiv2::XmpData& xmp, Exiv2::ExifData& exif, Exiv2::IptcData& iptc, uint32_t row,
                      const int32_t& value) noexcept;
void setMetadataField(Exiv2::XmpData& xmp, Exiv2::ExifData& exif, Exiv2::IptcData& iptc, uint32_t row,
                      const std::string& text) noexcept;

// Made once by the program entry, before any metadata is read or written and before other
// threads use the library: initialises the XMP toolkit with the process-wide lock, registers
// the product's two namespaces, turns on the reader of media-file-format images (CR3, HEIF)
// and routes the library's messages to the application log.
class XMPLibInitContainer
{
public:
    XMPLibInitContainer();
};
