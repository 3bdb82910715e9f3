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

namespace {

struct Blocks
{
    Exiv2::XmpData xmp;
    Exiv2::ExifData exif;
    Exiv2::IptcData iptc;
};

} // namespace

TEST(MetadataKeyTablesTest, SetMetadataFieldWritesEveryFamilyWithAKey)
{
    ensureXmpNamespaces();
    struct Case
    {
        uint32_t row;
        size_t xmp, exif, iptc; // entries afterwards
    };
    const Case cases[] = {{MetadataField_Orientation, 0, 1, 0},
                          {MetadataField_Width, 1, 1, 0},
                          {MetadataField_Length, 1, 1, 0},
                          {MetadataField_Rating, 1, 1, 0}};
    for (const Case& c : cases) {
        Blocks b;
        setMetadataField(b.xmp, b.exif, b.iptc, c.row, int32_t(6));
        EXPECT_EQ(b.xmp.count(), c.xmp) << c.row;
        EXPECT_EQ(b.exif.count(), c.exif) << c.row;
        EXPECT_EQ(b.iptc.count(), c.iptc) << c.row;
    }
    const Case texts[] = {{MetadataField_Title, 1, 0, 1}, {MetadataField_Description, 1, 1, 1}};
    for (const Case& c : texts) {
        Blocks b;
        setMetadataField(b.xmp, b.exif, b.iptc, c.row, std::string("Café"));
        EXPECT_EQ(b.xmp.count(), c.xmp) << c.row;
        EXPECT_EQ(b.exif.count(), c.exif) << c.row;
        EXPECT_EQ(b.iptc.count(), c.iptc) << c.row;
    }
    // Everything outside ASCII goes in as UTF-8, with no IPTC character-set dataset.
    Blocks b;
    setMetadataField(b.xmp, b.exif, b.iptc, MetadataField_Description, std::string("Café"));
    EXPECT_EQ(b.exif["Exif.Image.ImageDescription"].toString(), "Café");
    EXPECT_EQ(b.iptc["Iptc.Application2.Caption"].toString(), "Café");
    EXPECT_EQ(b.iptc.count(), 1);
}

TEST(MetadataKeyTablesTest, SetMetadataFieldNumbersAndTexts)
{
    ensureXmpNamespaces();
    Blocks b;
    b.exif["Exif.Image.Orientation"] = uint16_t(3);
    setMetadataField(b.xmp, b.exif, b.iptc, MetadataField_Orientation, int32_t(-1));
    EXPECT_EQ(b.exif["Exif.Image.Orientation"].typeId(), Exiv2::signedLong);
    EXPECT_EQ(b.exif["Exif.Image.Orientation"].toLong(), -1);
    setMetadataField(b.xmp, b.exif, b.iptc, MetadataField_Width, int32_t(-1));
    EXPECT_EQ(b.xmp["Xmp.kessrowstrovan.dimension_x"].toString(), "-1");
    EXPECT_EQ(b.exif.count(), 2);

    // IPTC keeps the low 16 bits (the creator row is the one with an IPTC key).
    for (const auto& c : {std::make_pair(-1, 65535L), std::make_pair(70000, 4464L)}) {
        Blocks creator;
        setMetadataField(creator.xmp, creator.exif, creator.iptc, MetadataField_Creator, int32_t(c.first));
        EXPECT_EQ(creator.iptc["Iptc.Application2.Byline"].toLong(), c.second);
    }

    // Only the first of two entries with one key changes.
    Blocks twice;
    twice.exif.add(Exiv2::ExifKey("Exif.Image.ImageWidth"), Exiv2::Value::create(Exiv2::unsignedShort).get());
    twice.exif.add(Exiv2::ExifKey("Exif.Image.ImageWidth"), Exiv2::Value::create(Exiv2::unsignedShort).get());
    setMetadataField(twice.xmp, twice.exif, twice.iptc, MetadataField_Width, int32_t(70000));
    EXPECT_EQ(twice.exif.count(), 2);
    EXPECT_EQ(twice.exif.begin()->toLong(), 70000);

    // Texts: the other languages stay, an empty text stays present, a "lang=" text names its
    // language, and one the library refuses goes under the default language.
    Blocks t;
    Exiv2::LangAltValue title = langAlt({{"x-default", "Old"}, {"de-DE", "Alt"}});
    t.xmp.add(Exiv2::XmpKey("Xmp.dc.title"), &title);
    setMetadataField(t.xmp, t.exif, t.iptc, MetadataField_Title, std::string("New"));
    const auto& entries = static_cast<const Exiv2::LangAltValue&>(t.xmp["Xmp.dc.title"].value()).value_;
    EXPECT_EQ(entries.at("x-default"), "New");
    EXPECT_EQ(entries.at("de-DE"), "Alt");
    setMetadataField(t.xmp, t.exif, t.iptc, MetadataField_Title, std::string("lang=fr-FR Neuf"));
    EXPECT_EQ(static_cast<const Exiv2::LangAltValue&>(t.xmp["Xmp.dc.title"].value()).value_.at("fr-FR"), "Neuf");
    setMetadataField(t.xmp, t.exif, t.iptc, MetadataField_Description, std::string("lang=\"broken"));
    EXPECT_EQ(static_cast<const Exiv2::LangAltValue&>(t.xmp["Xmp.dc.description"].value()).value_.at("x-default"),
              "lang=\"broken");
    setMetadataField(t.xmp, t.exif, t.iptc, MetadataField_Description, std::string());
    EXPECT_EQ(static_cast<const Exiv2::LangAltValue&>(t.xmp["Xmp.dc.description"].value()).value_.at("x-default"), "");
    EXPECT_EQ(t.iptc["Iptc.Application2.Caption"].toString(), "");
}
