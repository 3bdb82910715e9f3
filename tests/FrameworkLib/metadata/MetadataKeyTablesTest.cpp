#include <gtest/gtest.h>

#include "FrameworkLib/metadata/MetadataKeyTables.h"
#include "MetadataTestSupport.h"

namespace {

Exiv2::LangAltValue langAlt(std::initializer_list<std::pair<const char*, const char*>> entries)
{
    Exiv2::LangAltValue value;
    for (const auto& e : entries)
        value.value_[e.first] = e.second;
    return value;
}

TEST(MetadataKeyTablesTest, ReadMetadataFieldPrecedence)
{
    ensureXmpNamespaces();
    struct Case
    {
        const char* name;
        uint32_t row;
        std::function<void(Exiv2::XmpData&, Exiv2::ExifData&, Exiv2::IptcData&)> fill;
        bool found;
        QString text;
    };
    const Case cases[] = {
        {"title without x-default", MetadataField_Title,
         [](Exiv2::XmpData& x, Exiv2::ExifData&, Exiv2::IptcData& i) {
             const Exiv2::LangAltValue v = langAlt({{"de-DE", "Titel"}, {"fr-FR", "Titre"}});
             x.add(Exiv2::XmpKey("Xmp.dc.title"), &v);
             i["Iptc.Application2.ObjectName"] = "iptc";
         },
         true, QString()},
        {"title X-Default any case", MetadataField_Title,
         [](Exiv2::XmpData& x, Exiv2::ExifData&, Exiv2::IptcData&) {
             const Exiv2::LangAltValue v = langAlt({{"de-DE", "Titel"}, {"X-DEFAULT", "Title"}});
             x.add(Exiv2::XmpKey("Xmp.dc.title"), &v);
         },
         true, QStringLiteral("Title")},
        {"title from IPTC", MetadataField_Title,
         [](Exiv2::XmpData&, Exiv2::ExifData& e, Exiv2::IptcData& i) {
             e["Exif.Image.ImageDescription"] = "not for titles";
             i["Iptc.Application2.ObjectName"] = "Stra\xc3\x9f"
                                                 "e";
         },
         true, QStringLiteral("Stra\u00dfe")},
        {"description XMP before Exif", MetadataField_Description,
         [](Exiv2::XmpData& x, Exiv2::ExifData& e, Exiv2::IptcData&) {
             const Exiv2::LangAltValue v = langAlt({{"x-default", "from xmp"}});
             x.add(Exiv2::XmpKey("Xmp.dc.description"), &v);
             e["Exif.Image.ImageDescription"] = "from exif";
         },
         true, QStringLiteral("from xmp")},
        {"description of NULs", MetadataField_Description,
         [](Exiv2::XmpData&, Exiv2::ExifData& e, Exiv2::IptcData& i) {
             e["Exif.Image.ImageDescription"] = std::string(4, '\0');
             i["Iptc.Application2.Caption"] = "caption";
         },
         true, QString()},
        {"description from IPTC", MetadataField_Description,
         [](Exiv2::XmpData&, Exiv2::ExifData&, Exiv2::IptcData& i) { i["Iptc.Application2.Caption"] = "caption"; },
         true, QStringLiteral("caption")},
        {"plain XMP description", MetadataField_Description,
         [](Exiv2::XmpData& x, Exiv2::ExifData&, Exiv2::IptcData&) {
             const Exiv2::XmpTextValue v("plain words");
             x.add(Exiv2::XmpKey("Xmp.dc.description"), &v);
         },
         true, QStringLiteral("plain words")},
        {"first of two titles", MetadataField_Title,
         [](Exiv2::XmpData& x, Exiv2::ExifData&, Exiv2::IptcData&) {
             const Exiv2::LangAltValue a = langAlt({{"x-default", "first"}});
             const Exiv2::LangAltValue b = langAlt({{"x-default", "second"}});
             x.add(Exiv2::XmpKey("Xmp.dc.title"), &a);
             x.add(Exiv2::XmpKey("Xmp.dc.title"), &b);
         },
         true, QStringLiteral("first")},
        {"empty XMP text is absent", MetadataField_Rating,
         [](Exiv2::XmpData& x, Exiv2::ExifData& e, Exiv2::IptcData&) {
             x["Xmp.xmp.Rating"] = "";
             e["Exif.Image.Rating"] = uint16_t(3);
         },
         true, QStringLiteral("3")},
        {"nowhere", MetadataField_Creator, [](Exiv2::XmpData&, Exiv2::ExifData&, Exiv2::IptcData&) {}, false,
         QStringLiteral("untouched")},
        {"no such row", 7, [](Exiv2::XmpData&, Exiv2::ExifData&, Exiv2::IptcData&) {}, false,
         QStringLiteral("untouched")},
    };
    for (const Case& c : cases) {
        Exiv2::XmpData xmp;
        Exiv2::ExifData exif;
        Exiv2::IptcData iptc;
        c.fill(xmp, exif, iptc);
        QString text = QStringLiteral("untouched");
        EXPECT_EQ(readMetadataField(xmp, exif, iptc, c.row, text), c.found) << c.name;
        EXPECT_EQ(text, c.text) << c.name;
    }
}

TEST(MetadataKeyTablesTest, TableLookups)
{
    EXPECT_TRUE(ProductXmpKeyTable.value(0x65786979).isEmpty()); // virtual paths live only in copies
    EXPECT_EQ(VirtualCopyFieldTable.value(0x65786979), QStringLiteral("virtualpaths"));
    EXPECT_EQ(ProductXmpKeyTable.value(0x65786977), QByteArray("Xmp.kessrowstrovan.renderparams"));
    EXPECT_EQ(ProductXmpKeyTable.size(), 10);
    EXPECT_EQ(VirtualCopyFieldTable.size(), 15);
    EXPECT_EQ(VirtualCopyFieldKeyPattern.arg(2).arg(VirtualCopyFieldTable.value(0x65786982)),
              QStringLiteral("Xmp.kessrowstrovan.virtualcopies[2]/stVC:rating"));
    EXPECT_TRUE(MetadataFieldTable[MetadataField_Rating].iptc.isEmpty());
    EXPECT_TRUE(MetadataFieldTable[MetadataField_Title].exif.isEmpty());
}

} // namespace
