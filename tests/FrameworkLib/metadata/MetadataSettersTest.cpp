#include <gtest/gtest.h>

#include "FrameworkLib/metadata/MetaDataIO.h"
#include "MetadataTestSupport.h"

namespace {

struct Document
{
    Exiv2::XmpData xmp;
    Exiv2::ExifData exif;
    Exiv2::IptcData iptc;
};

std::string xmpText(const Exiv2::XmpData& xmp, const char* key)
{
    const auto it = xmp.findKey(Exiv2::XmpKey(key));
    return it == xmp.end() ? std::string("<none>") : it->toString();
}

} // namespace

TEST(MetadataSettersTest, NumberAndTimeEncodings)
{
    ensureXmpNamespaces();
    const std::pair<float, const char*> floats[]
        = {{0.25f, "0.25"}, {1.0f, "1"}, {0.00001f, "1e-05"}, {1234567.0f, "1.23457e+06"}, {-2.5f, "-2.5"}};
    for (const auto& f : floats)
        EXPECT_EQ(MetaDataIO::numberText(f.first), f.second);

    Document d;
    MetaDataIO::setFocusDistance(d.xmp, 0.25f);
    EXPECT_EQ(xmpText(d.xmp, "Xmp.kessrowstrovan.focusdistance"), "0.25");
    MetaDataIO::setCaptureTime(d.xmp, QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9), Qt::UTC));
    EXPECT_EQ(xmpText(d.xmp, "Xmp.kessrowstrovan.capture_time"), "2024-05-06T07:08:09Z");
    MetaDataIO::setEditedCaptureTime(d.xmp, QDateTime());
    EXPECT_EQ(xmpText(d.xmp, "Xmp.kessrowstrovan.edited_capture_time"), "");
    MetaDataIO::setPickFlag(d.xmp, -1);
    EXPECT_EQ(xmpText(d.xmp, "Xmp.kessrowstrovan.pickflag"), "-1");
}

TEST(MetadataSettersTest, WhitePointLabelRatingAndTexts)
{
    ensureXmpNamespaces();
    Document d;
    MetaDataIO::setWhiteXY(d.xmp, 0.34567, 0.35850, true);
    EXPECT_EQ(std::stod(xmpText(d.xmp, "Xmp.kessrowstrovan.WhiteX")), 0.34567);
    EXPECT_EQ(std::stod(xmpText(d.xmp, "Xmp.kessrowstrovan.WhiteY")), 0.35850);
    MetaDataIO::setWhiteXY(d.xmp, 0.3, 0.3, false);
    EXPECT_EQ(xmpText(d.xmp, "Xmp.kessrowstrovan.WhiteX"), "<none>");
    EXPECT_EQ(xmpText(d.xmp, "Xmp.kessrowstrovan.WhiteY"), "<none>");

    MetaDataIO::setLabel(d.xmp, QStringLiteral("Red"));
    EXPECT_EQ(xmpText(d.xmp, "Xmp.xmp.Label"), "Red");
    MetaDataIO::setLabel(d.xmp, QString());
    EXPECT_EQ(xmpText(d.xmp, "Xmp.xmp.Label"), "<none>");
    MetaDataIO::setName(d.xmp, QString());
    EXPECT_EQ(xmpText(d.xmp, "Xmp.kessrowstrovan.name"), "");
    MetaDataIO::setName(d.xmp, QStringLiteral("type=Bag holiday"));
    EXPECT_EQ(xmpText(d.xmp, "Xmp.kessrowstrovan.name"), "type=Bag holiday");

    MetaDataIO::setRating(d.xmp, d.exif, d.iptc, 4);
    EXPECT_EQ(xmpText(d.xmp, "Xmp.xmp.Rating"), "4");
    EXPECT_EQ(d.exif["Exif.Image.Rating"].toLong(), 4);
    EXPECT_EQ(xmpText(d.xmp, "Xmp.MicrosoftPhoto.Rating"), "80");

    MetaDataIO::setContactName(d.xmp, d.exif, d.iptc, QStringLiteral("Ann"));
    MetaDataIO::setContactName(d.xmp, d.exif, d.iptc, QStringLiteral("Bea"));
    EXPECT_EQ(xmpText(d.xmp, "Xmp.dc.creator"), "Bea");
    EXPECT_EQ(d.exif["Exif.Image.Artist"].toString(), "Bea");
    for (const char* key : {"Iptc.Application2.Byline", "Iptc.Application2.Source", "Iptc.Application2.Credit",
                            "Iptc.Application2.Contact"})
        EXPECT_EQ(d.iptc[key].toString(), "Bea") << key;
    MetaDataIO::setContactEMail(d.xmp, QStringLiteral("a@b"));
    MetaDataIO::setContactEMail(d.xmp, QStringLiteral("c@d"));
    EXPECT_EQ(xmpText(d.xmp, "Xmp.iptc.CreatorContactInfo/Iptc4xmpCore:CiEmailWork"), "c@d");
    MetaDataIO::setCopyright(d.xmp, d.exif, d.iptc, QStringLiteral("© Bea"));
    EXPECT_EQ(d.exif["Exif.Image.Copyright"].toString(), "© Bea");
    EXPECT_EQ(d.iptc["Iptc.Application2.Copyright"].toString(), "© Bea");
    EXPECT_EQ(xmpText(d.xmp, "Xmp.iptcExt.AOCopyrightNotice"), "© Bea");

    // The whole document encodes as a packet.
    std::string packet;
    EXPECT_EQ(Exiv2::XmpParser::encode(packet, d.xmp), 0);
}

TEST(MetadataSettersTest, KeywordsAndVirtualPaths)
{
    ensureXmpNamespaces();
    Document d;
    Exiv2::StringValue old("Old");
    d.iptc.add(Exiv2::IptcKey("Iptc.Application2.Keywords"), &old);
    d.xmp["Xmp.dc.subject"] = "Old";
    VirtualPaths paths;
    paths.insert(VirtualPath(VirtualPath::KeywordScheme, QStringList{"Animals", "Dogs"}));
    paths.insert(VirtualPath(VirtualPath::KeywordScheme, QStringList{"Animals", "Cats"}));
    paths.insert(VirtualPath(VirtualPath::CollectionScheme, QStringList{"Trips"}));
    MetaDataIO::setKeywordsAndVirtualPaths(d.iptc, d.xmp, paths);

    QStringList keywords;
    for (const auto& e : d.iptc)
        if (e.key() == "Iptc.Application2.Keywords")
            keywords.append(QString::fromStdString(e.toString()));
    keywords.sort();
    EXPECT_EQ(keywords, (QStringList{"Animals", "Cats", "Dogs"}));
    EXPECT_EQ(xmpText(d.xmp, "Xmp.dc.subject"), "<none>");
    EXPECT_EQ(d.xmp["Xmp.lr.hierarchicalSubject"].count(), 2);
    EXPECT_EQ(d.xmp["Xmp.kessrowstrovan.virtualpaths"].count(), 3);

    // No paths: empty arrays, no keywords.
    MetaDataIO::setKeywordsAndVirtualPaths(d.iptc, d.xmp, VirtualPaths());
    EXPECT_EQ(d.iptc.count(), 0);
    EXPECT_EQ(d.xmp["Xmp.lr.hierarchicalSubject"].count(), 0);
    EXPECT_EQ(d.xmp["Xmp.kessrowstrovan.virtualpaths"].count(), 0);
}
