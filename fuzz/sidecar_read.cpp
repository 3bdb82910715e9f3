// Sidecar XMP from outside: any packet gives its virtual copies (at most the cap), its keywords
// and virtual paths, and the product's own values, never more.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FrameworkLib/mediaitems/ImageMediaItem.h"
#include "FrameworkLib/metadata/MetaDataIO.h"
#include "FrameworkLib/metadata/MetadataKeyTables.h"
#include "FrameworkLib/metadata/VirtualCopyFields.h"
#include "FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static XMPLibInitContainer init;
    Exiv2::XmpData xmp;
    try {
        if (Exiv2::XmpParser::decode(xmp, std::string(reinterpret_cast<const char*>(data), size)) != 0)
            return 0;
    } catch (const Exiv2::AnyError&) {
        return 0; // the library refuses the packet: nothing to read
    }
    const ImageMediaItem master(QUuid::createUuid(), QStringLiteral("/pictures"), QStringLiteral("a.jpg"));
    const QList<MediaItem> copies = readVirtualCopies(xmp, master);
    FUZZ_CHECK(copies.size() <= kMaxVirtualCopies);
    for (const MediaItem& copy : copies) {
        const int rating = copy.property(MediaItemPropertyID::MPR_StarRating).toInt();
        FUZZ_CHECK(rating >= 0 && rating <= 5);
    }
    try {
        MetaDataIO::readVirtualPathsAndKeywords(xmp, Exiv2::IptcData());
    } catch (const Exiv2::AnyError&) {
    }
    float value = 0;
    MetaDataIO::readOwnFocusDistance(xmp, value);
    QString name;
    MetaDataIO::readOwnName(xmp, name);
    return 0;
}
