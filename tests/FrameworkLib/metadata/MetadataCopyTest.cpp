#include <gtest/gtest.h>

#include <algorithm>

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include "FrameworkLib/mediaitems/ImageMediaItem.h"
#include "FrameworkLib/metadata/ImageResourceBlocks.h"
#include "FrameworkLib/metadata/MetaDataIO.h"
#include "FrameworkLib/metadata/MetadataKeyTables.h"
#include "MetadataTestSupport.h"

using P = MediaItemPropertyID;

namespace {

// Entries given as "key=value"; the family follows from the key's first word.
void writeEntries(const QString& path, const QStringList& entries)
{
    auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
    image->readMetadata();
    for (const QString& entry : entries) {
        const std::string key = entry.section('=', 0, 0).toStdString();
        const std::string value = entry.section('=', 1).toStdString();
        if (entry.startsWith("Exif."))
            image->exifData()[key] = value;
        else if (entry.startsWith("Xmp."))
            image->xmpData()[key] = value;
        else
            image->iptcData()[key] = value;
    }
    image->writeMetadata();
}

QString writeJpeg(const QString& path, const QStringList& entries)
{
    QImage image(12, 8, QImage::Format_RGB32);
    image.fill(Qt::gray);
    EXPECT_TRUE(image.save(path, "JPG"));
    writeEntries(path, entries);
    return path;
}

void writeSidecar(const QString& path, const QStringList& entries)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>"
            "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
            "<rdf:Description rdf:about=\"\"/></rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>");
    f.close();
    writeEntries(path, entries);
}

std::string xmpText(const Exiv2::Image& image, const char* key)
{
    const auto it = image.xmpData().findKey(Exiv2::XmpKey(key));
    return it == image.xmpData().end() ? std::string("<absent>") : it->toString();
}

class MetadataCopyTest : public ::testing::Test
{
protected:
    void SetUp() override { ensureXmpNamespaces(); }
    QString file(const QString& name) const { return dir.filePath(name); }
    QTemporaryDir dir;
};

} // namespace

TEST_F(MetadataCopyTest, SidecarBesideTheFileIsCompletedByTheFilesOwnEntries)
{
    const QString media = writeJpeg(
        file("a.jpg"),
        {"Xmp.xmp.Label=Blue", "Xmp.dc.format=image/jpeg", "Exif.Image.Make=Maker", "Iptc.Application2.City=Town"});
    writeSidecar(file("a.jpg.xmp"), {"Xmp.xmp.Label=Red", "Xmp.xmp.Rating=3"});

    const ExivImagePtr document = MetaDataIO::openMetadataForFile(FilePathString(media));
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(xmpText(*document, "Xmp.xmp.Label"), "Red"); // the sidecar's value wins
    EXPECT_EQ(xmpText(*document, "Xmp.xmp.Rating"), "3");
    EXPECT_EQ(xmpText(*document, "Xmp.dc.format"), "image/jpeg");
    EXPECT_EQ(document->exifData()["Exif.Image.Make"].toString(), "Maker");
    EXPECT_EQ(document->iptcData()["Iptc.Application2.City"].toString(), "Town");

    EXPECT_EQ(MetaDataIO::openMetadataForFile(FilePathString(file("missing.jpg"))), nullptr);
    MetaDataIO::ExportMetadataOptions options;
    EXPECT_EQ(MetaDataIO::openMetadataForExport(FilePathString(file("missing.jpg")), options, false), nullptr);
}

TEST_F(MetadataCopyTest, TagRemovedOnlyWhenAsked)
{
    const QString media = writeJpeg(file("a.jpg"), {"Exif.Photo.0x935c=data", "Exif.Image.Make=Maker"});
    MetaDataIO::ExportMetadataOptions options;
    for (const bool remove : {false, true}) {
        const ExivImagePtr document = MetaDataIO::openMetadataForExport(FilePathString(media), options, remove);
        ASSERT_NE(document, nullptr);
        const bool present
            = document->exifData().findKey(Exiv2::ExifKey("Exif.Photo.0x935c")) != document->exifData().end();
        EXPECT_EQ(present, !remove) << remove;
        EXPECT_EQ(document->exifData()["Exif.Image.Make"].toString(), "Maker");
    }
}

TEST_F(MetadataCopyTest, VirtualCopyExportCarriesItsOwnValuesAndTheMasterItsFiles)
{
    const QString media = writeJpeg(file("a.jpg"), {"Xmp.xmp.Label=Blue", "Xmp.xmp.Rating=1"});
    const QFileInfo info(media);
    MediaItem master = ImageMediaItem(QUuid::createUuid(), info.absolutePath() + "/", info.fileName());
    master.setProperty(P::MPR_StarRating, 5); // not written: the master's file describes it
    MediaItem copy = master.createVirtualCopy(QStringLiteral("Second look"));
    copy.setProperty(P::MPR_StarRating, 4);
    copy.setProperty(P::MPR_ColorLabel, QStringLiteral("Green"));
    copy.setProperty(P::MPR_Title, QStringLiteral("Copy title"));
    copy.setProperty(P::MPR_ContactName, QStringLiteral("Copy author"));
    copy.setProperty(P::MPR_CopyrightString, QStringLiteral("(c) Copy"));

    MetaDataIO::ExportMetadataOptions options;
    const ExivImagePtr copyDocument = MetaDataIO::openMetadataForItemExport(copy, options, false);
    ASSERT_NE(copyDocument, nullptr);
    QString name;
    EXPECT_TRUE(MetaDataIO::readOwnName(copyDocument->xmpData(), name));
    EXPECT_EQ(name, QString("Second look"));
    EXPECT_EQ(xmpText(*copyDocument, "Xmp.xmp.Label"), "Green");
    QString text;
    const auto field = [&](uint32_t row) {
        text.clear();
        readMetadataField(copyDocument->xmpData(), copyDocument->exifData(), copyDocument->iptcData(), row, text);
        return text;
    };
    EXPECT_EQ(field(MetadataField_Rating), QString("4"));
    EXPECT_EQ(field(MetadataField_Title), QString("Copy title"));
    EXPECT_NE(xmpText(*copyDocument, "Xmp.kessrowstrovan.renderparams"), "<absent>");

    const ExivImagePtr masterDocument = MetaDataIO::openMetadataForItemExport(master, options, false);
    ASSERT_NE(masterDocument, nullptr);
    EXPECT_EQ(xmpText(*masterDocument, "Xmp.xmp.Label"), "Blue");
    EXPECT_EQ(xmpText(*masterDocument, "Xmp.xmp.Rating"), "1");
    EXPECT_FALSE(MetaDataIO::readOwnName(masterDocument->xmpData(), name = QString()));
}

TEST_F(MetadataCopyTest, ExifFormEmbedsOnlyTheFirstThumbnailAndAnEmptyListRemovesTheOldOne)
{
    const auto jpegOf = [](int width, int height) {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(Qt::red);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPG");
        return bytes;
    };
    const QString media = writeJpeg(file("a.jpg"), {"Exif.Image.Make=Maker"});
    const ExivImagePtr document = MetaDataIO::openMetadataForFile(FilePathString(media));
    ASSERT_NE(document, nullptr);

    const QByteArray first = jpegOf(16, 12);
    MetaDataIO::embedThumbnails(document.get(), {{16, 12, first}, {32, 24, jpegOf(32, 24)}}, false);
    Exiv2::ExifThumbC thumb(document->exifData());
    const Exiv2::DataBuf stored = thumb.copy();
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(stored.pData_), int(stored.size_)), first);
    EXPECT_EQ(document->exifData()["Exif.Thumbnail.XResolution"].toString(), "300/1");
    EXPECT_EQ(document->exifData()["Exif.Thumbnail.ResolutionUnit"].toString(), "2");

    MetaDataIO::embedThumbnails(document.get(), {}, false);
    EXPECT_EQ(Exiv2::ExifThumbC(document->exifData()).copy().size_, 0);
    EXPECT_EQ(document->exifData()["Exif.Image.Make"].toString(), "Maker");
    MetaDataIO::embedThumbnails(nullptr, {{16, 12, first}}, false); // no document: nothing
}

namespace {

TEST_F(MetadataCopyTest, ResourceFormAppendsEveryThumbnailAndKeepsTheBlocksThatWereThere)
{
    const QString media = writeJpeg(file("r.jpg"), {"Exif.Image.Make=Maker"});
    const ExivImagePtr document = MetaDataIO::openMetadataForFile(FilePathString(media));
    ASSERT_NE(document, nullptr);
    // A resolution block (ID 0x03ED) that was in the file before.
    const QByteArray old("8BIM\x03\xED\0\0\0\0\0\x04\x01\x02\x03\x04", 16);
    const Exiv2::DataValue value(reinterpret_cast<const Exiv2::byte*>(old.constData()), long(old.size()),
                                 Exiv2::invalidByteOrder, Exiv2::undefined);
    document->exifData().add(Exiv2::ExifKey("Exif.Image.ImageResources"), &value);

    const QByteArray first("first jpeg", 10);
    const QByteArray second("second jpeg", 11);
    MetaDataIO::embedThumbnails(document.get(), {{16, 12, first}, {32, 24, second}}, true);

    QByteArray expected = old;
    encodeThumbnailResource(first, 16, 12, expected);
    encodeThumbnailResource(second, 32, 24, expected);
    const auto it = document->exifData().findKey(Exiv2::ExifKey("Exif.Image.ImageResources"));
    ASSERT_NE(it, document->exifData().end());
    EXPECT_EQ(it->typeId(), Exiv2::undefined);
    QByteArray stored(int(it->size()), '\0');
    it->copy(reinterpret_cast<Exiv2::byte*>(stored.data()), Exiv2::bigEndian);
    EXPECT_EQ(stored, expected);
    EXPECT_EQ(std::count_if(document->exifData().begin(), document->exifData().end(),
                            [](const Exiv2::Exifdatum& d) { return d.key() == "Exif.Image.ImageResources"; }),
              1);
}

} // namespace
