#include <QSet>

#include <algorithm>

#include "FrameworkLib/core/Service.h"
#include "FrameworkLib/metadata/MetaDataIO.h"
#include "FrameworkLib/metadata/MetadataKeywords.h"
#include "FrameworkLib/metadata/VirtualCopyFields.h"

namespace {

// Every entry of a key goes: a file may hold a key more than once.
template <class Data, class Key> void eraseEvery(Data& data, const char* key)
{
    const std::string k = Key(key).key();
    for (auto it = data.begin(); it != data.end();) {
        if (it->key() == k)
            it = data.erase(it);
        else
            ++it;
    }
}

template <class Data> void keepOnly(Data& data, const std::vector<std::string>& keep)
{
    for (auto it = data.begin(); it != data.end();) {
        if (std::find(keep.begin(), keep.end(), it->key()) == keep.end())
            it = data.erase(it);
        else
            ++it;
    }
}

} // namespace

void MetaDataIO::removeVirtualCopiesFrom(Exiv2::Image& image, int flags)
{
    if (flags & 1)
        removeVirtualCopies(image.xmpData());
}

void MetaDataIO::applyExportMetadataOptions(Exiv2::Image& image, const ExportMetadataOptions& options)
{
    Exiv2::ExifData& exif = image.exifData();
    Exiv2::IptcData& iptc = image.iptcData();
    Exiv2::XmpData& xmp = image.xmpData();

    // 1. Location: the Exif position and its XMP twins (altitude and the rest stay).
    if (options.removeLocationInfo) {
        for (const char* key : {"Exif.GPSInfo.GPSLongitude", "Exif.GPSInfo.GPSLatitude", "Exif.GPSInfo.GPSLatitudeRef",
                                "Exif.GPSInfo.GPSLongitudeRef", "Exif.GPSInfo.GPSDestLatitude",
                                "Exif.GPSInfo.GPSDestLongitude", "Exif.GPSInfo.GPSAreaInformation"})
            eraseEvery<Exiv2::ExifData, Exiv2::ExifKey>(exif, key);
        for (const char* key : {"Xmp.exif.GPSLongitude", "Xmp.exif.GPSLatitude", "Xmp.exif.GPSDestLatitude",
                                "Xmp.exif.GPSDestLongitude", "Xmp.exif.GPSAreaInformation"})
            eraseEvery<Exiv2::XmpData, Exiv2::XmpKey>(xmp, key);
    }

    // 2. The pixels are written upright; copies stay with the catalogue.
    removeVirtualCopies(xmp);
    Exiv2::XmpTextValue upright;
    upright.value_ = "1";
    xmp["Xmp.tiff.Orientation"].setValue(&upright);

    // 3-5. Keywords and collections.
    const VirtualPathSet all = readVirtualPathsAndKeywords(xmp, iptc).toSet();
    KeywordPaths keywords;
    VirtualPaths result;
    for (const VirtualPath& path : all) {
        if (path.schemeType() == VirtualPath::KeywordScheme)
            keywords.insert(path);
        else if (path.schemeType() == VirtualPath::CollectionScheme && options.keepCollections)
            result.insert(path);
    }
    if (options.removeKeywords) {
        if (options.removeKeywordSet.isEmpty()) {
            keywords = KeywordPaths();
        } else {
            QSet<VirtualPath> removed;
            if (const auto registry = Service<VirtualPathRegistry>::get()) {
                for (const QString& name : options.removeKeywordSet)
                    for (const VirtualPath& member : registry->keywordSetMembers(name))
                        removed.insert(member);
            }
            KeywordPaths kept;
            for (const VirtualPath& path : keywords.paths())
                if (!removed.contains(path))
                    kept.insert(path);
            keywords = kept;
        }
    }
    for (const VirtualPath& path : keywords.paths())
        result.insert(path);

    // 6-7. Rewrite them and let the library fill the XMP keywords from IPTC again.
    setKeywordsAndVirtualPaths(iptc, xmp, result);
    Exiv2::copyIptcToXmp(iptc, xmp);

    // 8. What the chosen level keeps.
    if (options.includeMetadata == 2 || options.includeMetadata == 4) {
        const bool contact = options.includeMetadata == 4;
        keepOnly(exif, {"Exif.Image.Copyright"});
        std::vector<std::string> iptcKeep = {"Iptc.Application2.Copyright"};
        std::vector<std::string> xmpKeep = {"Xmp.dc.rights", "Xmp.iptcExt.AOCopyrightNotice"};
        if (contact) {
            iptcKeep.insert(iptcKeep.end(),
                            {"Iptc.Application2.Source", "Iptc.Application2.Credit", "Iptc.Application2.Contact"});
            xmpKeep.insert(xmpKeep.end(),
                           {"Xmp.dc.creator", "Xmp.iptc.CreatorContactInfo/Iptc4xmpCore:CiEmailWork",
                            "Xmp.iptc.CreatorContactInfo/Iptc4xmpCore:CiAdrExtadr"});
        }
        keepOnly(iptc, iptcKeep);
        keepOnly(xmp, xmpKeep);
    } else if (options.includeMetadata == 3) {
        exif.clear();
        iptc.clear();
        xmp.clear();
    }

    // 9. Sub-second fields: two digits.
    for (const char* key :
         {"Exif.Photo.SubSecTime", "Exif.Photo.SubSecTimeOriginal", "Exif.Photo.SubSecTimeDigitized"}) {
        const auto it = exif.findKey(Exiv2::ExifKey(key));
        if (it == exif.end())
            continue;
        const std::string text = it->toString();
        if (text.size() > 2)
            it->setValue(text.substr(0, 2));
    }
}
