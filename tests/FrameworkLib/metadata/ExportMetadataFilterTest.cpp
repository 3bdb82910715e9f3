#include <gtest/gtest.h>

#include "FrameworkLib/core/Service.h"
#include "FrameworkLib/metadata/MetaDataIO.h"
#include "FrameworkLib/metadata/MetadataKeywords.h"
#include "FrameworkLib/metadata/VirtualCopyFields.h"
#include "MetadataTestSupport.h"

namespace {

// Knows one keyword set, "Pets", holding Dogs; registers nothing.
class SetRegistry : public VirtualPathRegistry
{
public:
    VirtualPath addVirtualPath(const VirtualPath& path) override { return path.isValid() ? path : VirtualPath(); }
    VirtualPath findOrAddKeywordByName(const QString& name) override
    {
        return name.isEmpty() ? VirtualPath() : VirtualPath(VirtualPath::KeywordScheme, QStringList{name});
    }
    QList<VirtualPath> keywordSetMembers(const QString& setName) override
    {
        if (setName != QLatin1String("Pets"))
            return {};
        return {VirtualPath(VirtualPath::KeywordScheme, QStringList{"Dogs"})};
    }
};

Exiv2::Image::AutoPtr sourceDocument()
{
    Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::create(Exiv2::ImageType::xmp);
    Exiv2::ExifData& exif = image->exifData();
    Exiv2::IptcData& iptc = image->iptcData();
    Exiv2::XmpData& xmp = image->xmpData();
    exif["Exif.Image.Copyright"] = "(c) Ann";
    exif["Exif.Image.Artist"] = "Ann";
    exif["Exif.Image.Make"] = "Canon";
    exif["Exif.GPSInfo.GPSLatitude"] = "1/1 2/1 3/1";
    exif["Exif.GPSInfo.GPSLatitudeRef"] = "N";
    exif["Exif.GPSInfo.GPSAltitude"] = "100/1";
    exif["Exif.Photo.SubSecTime"] = "123";
    exif["Exif.Photo.SubSecTimeOriginal"] = "5";
    for (const char* k : {"Dogs", "Travel", "Cats"}) {
        Exiv2::StringValue keyword(k);
        iptc.add(Exiv2::IptcKey("Iptc.Application2.Keywords"), &keyword);
    }
    iptc["Iptc.Application2.Copyright"] = "(c) Ann";
    iptc["Iptc.Application2.Credit"] = "Ann";
    xmp["Xmp.exif.GPSLatitude"] = "1,2.05N";
    xmp["Xmp.exif.GPSLongitude"] = "3,4.1E";
    xmp["Xmp.tiff.Orientation"] = "6";
    xmp["Xmp.dc.rights"] = "(c) Ann";
    xmp["Xmp.xmp.Rating"] = "4";
    Exiv2::XmpArrayValue paths(Exiv2::xmpBag);
    paths.read("coll:||Trips|");
    xmp.add(Exiv2::XmpKey("Xmp.kessrowstrovan.virtualpaths"), &paths);
    return image;
}

QStringList iptcKeywords(const Exiv2::IptcData& iptc)
{
    QStringList keywords;
    for (const auto& e : iptc)
        if (e.key() == "Iptc.Application2.Keywords")
            keywords.append(QString::fromStdString(e.toString()));
    keywords.sort();
    return keywords;
}

bool has(const Exiv2::ExifData& exif, const char* key)
{
    return exif.findKey(Exiv2::ExifKey(key)) != exif.end();
}
bool has(const Exiv2::XmpData& xmp, const char* key)
{
    return xmp.findKey(Exiv2::XmpKey(key)) != xmp.end();
}

} // namespace

TEST(ExportMetadataFilterTest, AllMetadataWithLocationKeywordAndSubSecondRules)
{
    ensureXmpNamespaces();
    Service<VirtualPathRegistry>::ScopedOverride registry(std::make_shared<SetRegistry>());
    auto image = sourceDocument();
    MetaDataIO::ExportMetadataOptions options;
    options.removeLocationInfo = true;
    MetaDataIO::applyExportMetadataOptions(*image, options);
    const Exiv2::ExifData& exif = image->exifData();
    const Exiv2::XmpData& xmp = image->xmpData();
    EXPECT_FALSE(has(exif, "Exif.GPSInfo.GPSLatitude"));
    EXPECT_FALSE(has(exif, "Exif.GPSInfo.GPSLatitudeRef"));
    EXPECT_TRUE(has(exif, "Exif.GPSInfo.GPSAltitude"));
    EXPECT_FALSE(has(xmp, "Xmp.exif.GPSLatitude"));
    EXPECT_FALSE(has(xmp, "Xmp.exif.GPSLongitude"));
    EXPECT_EQ(xmp.findKey(Exiv2::XmpKey("Xmp.tiff.Orientation"))->toString(), "1");
    // All three keywords of an IPTC-only source survive; collections go unless kept.
    EXPECT_EQ(iptcKeywords(image->iptcData()), (QStringList{"Cats", "Dogs", "Travel"}));
    EXPECT_EQ(xmp.findKey(Exiv2::XmpKey("Xmp.dc.subject"))->count(), 3);
    EXPECT_EQ(xmp.findKey(Exiv2::XmpKey("Xmp.kessrowstrovan.virtualpaths"))->count(), 3);
    EXPECT_EQ(exif.findKey(Exiv2::ExifKey("Exif.Photo.SubSecTime"))->toString(), "12");
    EXPECT_EQ(exif.findKey(Exiv2::ExifKey("Exif.Photo.SubSecTimeOriginal"))->toString(), "5");

    auto kept = sourceDocument();
    options.keepCollections = true;
    MetaDataIO::applyExportMetadataOptions(*kept, options);
    EXPECT_EQ(kept->xmpData().findKey(Exiv2::XmpKey("Xmp.kessrowstrovan.virtualpaths"))->count(), 4);
}

TEST(ExportMetadataFilterTest, KeywordSetsAndRemovingEveryKeyword)
{
    ensureXmpNamespaces();
    Service<VirtualPathRegistry>::ScopedOverride registry(std::make_shared<SetRegistry>());
    MetaDataIO::ExportMetadataOptions options;
    options.removeKeywords = true;
    options.removeKeywordSet = QStringList{"Pets", "Unknown set"};
    auto image = sourceDocument();
    MetaDataIO::applyExportMetadataOptions(*image, options);
    EXPECT_EQ(iptcKeywords(image->iptcData()), (QStringList{"Cats", "Travel"}));

    options.removeKeywordSet.clear();
    auto none = sourceDocument();
    MetaDataIO::applyExportMetadataOptions(*none, options);
    EXPECT_TRUE(iptcKeywords(none->iptcData()).isEmpty());
    EXPECT_FALSE(has(none->xmpData(), "Xmp.dc.subject"));
    EXPECT_EQ(none->xmpData().findKey(Exiv2::XmpKey("Xmp.lr.hierarchicalSubject"))->count(), 0);
}

TEST(ExportMetadataFilterTest, IncludeLevels)
{
    ensureXmpNamespaces();
    struct Case
    {
        int level;
        bool artist, copyright, credit, rights, rating, orientation;
    };
    const Case cases[] = {
        {0, true, true, true, true, true, true},    {2, false, true, false, true, false, false},
        {4, false, true, true, true, false, false}, {3, false, false, false, false, false, false},
        {7, true, true, true, true, true, true}, // unknown levels keep everything
    };
    for (const Case& c : cases) {
        auto image = sourceDocument();
        MetaDataIO::ExportMetadataOptions options;
        options.includeMetadata = c.level;
        MetaDataIO::applyExportMetadataOptions(*image, options);
        EXPECT_EQ(has(image->exifData(), "Exif.Image.Artist"), c.artist) << c.level;
        EXPECT_EQ(has(image->exifData(), "Exif.Image.Copyright"), c.copyright) << c.level;
        EXPECT_EQ(image->iptcData().findKey(Exiv2::IptcKey("Iptc.Application2.Credit")) != image->iptcData().end(),
                  c.credit)
            << c.level;
        EXPECT_EQ(has(image->xmpData(), "Xmp.dc.rights"), c.rights) << c.level;
        EXPECT_EQ(has(image->xmpData(), "Xmp.xmp.Rating"), c.rating) << c.level;
        EXPECT_EQ(has(image->xmpData(), "Xmp.tiff.Orientation"), c.orientation) << c.level;
        EXPECT_FALSE(has(image->xmpData(), "Xmp.kessrowstrovan.virtualpaths") && c.level != 0 && c.level != 7);
    }
}

TEST(ExportMetadataFilterTest, VirtualCopiesLeaveOnRequest)
{
    ensureXmpNamespaces();
    auto image = sourceDocument();
    Exiv2::XmpTextValue array;
    array.setXmpArrayType(Exiv2::XmpValue::xaSeq);
    image->xmpData().add(Exiv2::XmpKey("Xmp.kessrowstrovan.virtualcopies"), &array);
    MetaDataIO::removeVirtualCopiesFrom(*image, 0);
    EXPECT_TRUE(has(image->xmpData(), "Xmp.kessrowstrovan.virtualcopies"));
    MetaDataIO::removeVirtualCopiesFrom(*image, 1);
    EXPECT_FALSE(has(image->xmpData(), "Xmp.kessrowstrovan.virtualcopies"));
}
