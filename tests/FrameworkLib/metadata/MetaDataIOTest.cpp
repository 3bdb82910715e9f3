#include <gtest/gtest.h>

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include "FrameworkLib/core/SettingsKeys.h"
#include "FrameworkLib/metadata/BlockFileIo.h"
#include "FrameworkLib/metadata/MetaDataIO.h"
#include "MetadataTestSupport.h"

namespace {

class MetaDataIOTest : public ::testing::Test
{
protected:
    void SetUp() override { ensureXmpNamespaces(); }
    QString writeBytes(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    QTemporaryDir dir;
};

QByteArray patternBytes(int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + 3) & 0xFF);
    return bytes;
}

TEST_F(MetaDataIOTest, FileHashSamplesLargeFiles)
{
    const QByteArray small = patternBytes(640);
    EXPECT_EQ(MetaDataIO::fileHash(writeBytes(QStringLiteral("640"), small)),
              QUuid::createUuidV5(QUuid(), QByteArray("1640") + small));

    const QByteArray large = patternBytes(641);
    QByteArray sampled("1641");
    for (const int offset : {0, 0, 128, 256, 513})
        sampled += large.mid(offset, 128);
    const QString path = writeBytes(QStringLiteral("641"), large);
    EXPECT_EQ(MetaDataIO::fileHash(path), QUuid::createUuidV5(QUuid(), sampled));

    // A byte outside every sample (384..512) does not count; one inside does.
    QByteArray changed = large;
    changed[400] = char(changed[400] ^ 0xFF);
    EXPECT_EQ(MetaDataIO::fileHash(writeBytes(QStringLiteral("641b"), changed)), MetaDataIO::fileHash(path));
    changed[600] = char(changed[600] ^ 0xFF);
    EXPECT_NE(MetaDataIO::fileHash(writeBytes(QStringLiteral("641c"), changed)), MetaDataIO::fileHash(path));

    const QString missing = dir.filePath(QStringLiteral("gone \u00e9t\u00e9.jpg"));
    EXPECT_EQ(MetaDataIO::fileHash(missing), MetaDataIO::fileHash(missing));
    EXPECT_EQ(MetaDataIO::fileHash(missing), QUuid::createUuidV5(QUuid(), missing.toUtf8()));
}

TEST_F(MetaDataIOTest, BlockReaderGivesTheSameMetadataAsFileAccess)
{
    const QString path = dir.filePath(QStringLiteral("Sommer Bild \u00e4\u00f6 #1.jpg"));
    ASSERT_TRUE(writeJpegWithMake(path, "Kamera Werk"));
    EXPECT_EQ(BlockFileIo::pathForUrl(BlockFileIo::urlForPath(path)), path);
    EXPECT_TRUE(BlockFileIo::urlForPath(path).startsWith(QStringLiteral("blockfile://") + dir.path()));

    const ExivImagePtr plain = MetaDataIO::OpenExiv(path, MetaDataIO::Access::PlainFile);
    const ExivImagePtr blocks = MetaDataIO::OpenExiv(path, MetaDataIO::Access::BlockWise);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(blocks, nullptr);
    EXPECT_EQ(blocks->exifData()["Exif.Image.Make"].toString(), "Kamera Werk");
    EXPECT_EQ(plain->exifData().count(), blocks->exifData().count());
    EXPECT_EQ(plain->pixelWidth(), blocks->pixelWidth());
    EXPECT_EQ(MetaDataIO::OpenExiv(path)->exifData()["Exif.Image.Make"].toString(), "Kamera Werk");
}

TEST_F(MetaDataIOTest, BlockReaderReadsOnDemandAndCopiesForMapping)
{
    const QByteArray bytes = patternBytes(5000);
    BlockFileIo io(BlockFileIo::urlForPath(writeBytes(QStringLiteral("blocks.bin"), bytes)));
    ASSERT_EQ(io.open(), 0);
    EXPECT_EQ(io.size(), 5000u);
    Exiv2::byte buf[16];
    ASSERT_EQ(io.seek(int64_t(2040), Exiv2::BasicIo::beg), 0);
    EXPECT_EQ(io.read(buf, 16), 16); // spans blocks 1 and 2
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(buf), 16), bytes.mid(2040, 16));
    EXPECT_EQ(io.fetchCount(), 1);
    ASSERT_EQ(io.seek(int64_t(2048), Exiv2::BasicIo::beg), 0);
    EXPECT_EQ(io.read(buf, 8), 8); // already held
    EXPECT_EQ(io.fetchCount(), 1);
    EXPECT_EQ(io.seek(int64_t(-10), Exiv2::BasicIo::end), 0);
    EXPECT_EQ(io.read(buf, 16), 10);
    EXPECT_TRUE(io.eof());
    const Exiv2::byte* copy = io.mmap();
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(copy), 5000), bytes);
    EXPECT_EQ(io.seek(int64_t(-1), Exiv2::BasicIo::beg), 1);
    io.close();

    BlockFileIo missing(BlockFileIo::urlForPath(dir.filePath(QStringLiteral("none.bin"))));
    EXPECT_NE(missing.open(), 0);
}

TEST_F(MetaDataIOTest, DamagedFilesGiveNoDocument)
{
    const QString good = dir.filePath(QStringLiteral("good.jpg"));
    ASSERT_TRUE(writeJpegWithMake(good, "Maker"));
    QFile file(good);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray whole = file.readAll();
    const QString truncated = writeBytes(QStringLiteral("truncated.jpg"), whole.left(40));
    const QString garbage = writeBytes(QStringLiteral("garbage.jpg"), patternBytes(3000));
    for (const QString& path : {truncated, garbage, dir.filePath(QStringLiteral("missing.jpg"))}) {
        EXPECT_EQ(MetaDataIO::OpenExiv(path, MetaDataIO::Access::PlainFile), nullptr) << path.toStdString();
        EXPECT_EQ(MetaDataIO::OpenExiv(path, MetaDataIO::Access::BlockWise), nullptr) << path.toStdString();
    }
    const QByteArray noise = patternBytes(256);
    EXPECT_EQ(MetaDataIO::OpenExivFromMemory(reinterpret_cast<const unsigned char*>(noise.constData()), noise.size()),
              nullptr);
    // A sound file after the damaged ones opens as usual.
    const ExivImagePtr fromMemory
        = MetaDataIO::OpenExivFromMemory(reinterpret_cast<const unsigned char*>(whole.constData()), whole.size());
    ASSERT_NE(fromMemory, nullptr);
    EXPECT_EQ(fromMemory->exifData()["Exif.Image.Make"].toString(), "Maker");

    // Opening only when the file is there: a damaged file exists but gives no document, and
    // a document held before is replaced either way.
    ExivImagePtr document = MetaDataIO::OpenExiv(good);
    EXPECT_FALSE(MetaDataIO::openIfExists(QFileInfo(dir.filePath(QStringLiteral("missing.jpg"))), &document));
    EXPECT_NE(document, nullptr); // untouched when nothing exists
    EXPECT_TRUE(MetaDataIO::openIfExists(QFileInfo(garbage)));
    EXPECT_FALSE(MetaDataIO::openIfExists(QFileInfo(garbage), &document));
    EXPECT_EQ(document, nullptr);
    EXPECT_TRUE(MetaDataIO::openIfExists(QFileInfo(good), &document));
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->exifData()["Exif.Image.Make"].toString(), "Maker");
}

TEST_F(MetaDataIOTest, AddMissingKeepsTargetValues)
{
    Exiv2::ExifData source, target;
    source["Exif.Image.Make"] = "Source";
    source["Exif.Image.Model"] = "Model S";
    target["Exif.Image.Make"] = "Target";
    MetaDataIO::addMissingExif(source, target);
    EXPECT_EQ(target["Exif.Image.Make"].toString(), "Target");
    EXPECT_EQ(target["Exif.Image.Model"].toString(), "Model S");

    Exiv2::XmpData xmpSource, xmpTarget;
    xmpSource["Xmp.kessrowstrovan.name"] = "from source";
    xmpSource["Xmp.dc.format"] = "image/jpeg";
    xmpTarget["Xmp.kessrowstrovan.name"] = "kept";
    MetaDataIO::addMissingXmp(xmpSource, xmpTarget);
    EXPECT_EQ(xmpTarget["Xmp.kessrowstrovan.name"].toString(), "kept");
    EXPECT_EQ(xmpTarget.count(), 2);

    Exiv2::IptcData iptcSource, iptcTarget;
    iptcSource["Iptc.Application2.ObjectName"] = "Title";
    MetaDataIO::addMissingIptc(iptcSource, iptcTarget);
    EXPECT_EQ(iptcTarget["Iptc.Application2.ObjectName"].toString(), "Title");
}

TEST_F(MetaDataIOTest, ProductNamespacesRoundTripThroughASidecar)
{
    EXPECT_EQ(Exiv2::XmpProperties::ns("kessrowstrovan"), "http://ns.kessrow.example/strovan#");
    EXPECT_EQ(Exiv2::XmpProperties::ns("stVC"), "http://ns.kessrow.example/sType/virtualcopies#");

    const QString path = dir.filePath(QStringLiteral("a.ORF.strovan5"));
    const QUuid hash = QUuid::createUuid();
    {
        auto sidecar = Exiv2::ImageFactory::create(Exiv2::ImageType::xmp, QFile::encodeName(path).toStdString());
        Exiv2::XmpData& xmp = sidecar->xmpData();
        xmp[kImageHashKey] = hash.toString().toStdString();
        Exiv2::XmpTextValue array;
        array.setXmpArrayType(Exiv2::XmpValue::xaSeq);
        xmp.add(Exiv2::XmpKey(VirtualCopiesArrayKey.toStdString()), &array);
        xmp[VirtualCopyFieldKeyPattern.arg(1).arg(QStringLiteral("rating")).toStdString()] = "4";
        sidecar->writeMetadata();
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.contains("xmlns:kessrowstrovan=\"http://ns.kessrow.example/strovan#\""));
    EXPECT_TRUE(text.contains("xmlns:stVC=\"http://ns.kessrow.example/sType/virtualcopies#\""));

    const ExivImagePtr opened = MetaDataIO::OpenExiv(path);
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(MetaDataIO::readImageHash(opened.get()), hash);
    EXPECT_EQ(opened->xmpData()["Xmp.kessrowstrovan.virtualcopies[1]/stVC:rating"].toString(), "4");
    EXPECT_TRUE(MetaDataIO::readImageHash(nullptr).isNull());
}

TEST_F(MetaDataIOTest, BlockIOSettingIsCachedUntilReset)
{
    QSettings settings;
    const QVariant before = settings.value(SettingsKeys::CanUseBlockIO);
    settings.setValue(SettingsKeys::CanUseBlockIO, false);
    MetaDataIO::resetBlockIOSetting();
    EXPECT_FALSE(MetaDataIO::canUseBlockIO());
    settings.setValue(SettingsKeys::CanUseBlockIO, true);
    EXPECT_FALSE(MetaDataIO::canUseBlockIO()); // cached
    MetaDataIO::resetBlockIOSetting();
    EXPECT_TRUE(MetaDataIO::canUseBlockIO());
    if (before.isValid())
        settings.setValue(SettingsKeys::CanUseBlockIO, before);
    else
        settings.remove(SettingsKeys::CanUseBlockIO);
    MetaDataIO::resetBlockIOSetting();
}

} // namespace
