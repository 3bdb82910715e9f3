#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <future>
#include <memory>
#include <thread>

#include "FrameworkLib/mediaitems/ImageMediaItem.h"
#include "FrameworkLib/mediaitems/MediaItemValidity.h"
#include "FrameworkLib/metadata/KSXmpPathInfo.h"
#include "FrameworkLib/metadata/MetaDataIO.h"
#include "FrameworkLib/settings/ParameterKeys.h"
#include "FrameworkLib/util/ValueConversions.h"
#include "MetadataTestSupport.h"

using P = MediaItemPropertyID;

namespace {

// Entries given as "key=value"; the family follows from the key's first word.
void writeMetadata(const QString& path, const QStringList& entries)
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

QString writeJpeg(const QString& path, const QStringList& entries, int width = 12, int height = 8)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::gray);
    EXPECT_TRUE(image.save(path, "JPG"));
    if (!entries.isEmpty())
        writeMetadata(path, entries);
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
    writeMetadata(path, entries);
}

MediaItem itemFor(const QString& path)
{
    const QFileInfo info(path);
    return ImageMediaItem(QUuid::createUuid(), info.absolutePath() + "/", info.fileName());
}

QString cropOf(const MediaItem& item)
{
    return item.currentParams().value(ParamKeys::CrRt).toString();
}

class MetadataReaderTest : public ::testing::Test
{
protected:
    void SetUp() override { ensureXmpNamespaces(); }
    QString file(const QString& name) const { return dir.filePath(name); }
    QTemporaryDir dir;
};

// Local time of the test run fixed to one zone, put back afterwards.
class ZoneGuard
{
public:
    explicit ZoneGuard(const char* zone)
    {
        const char* old = std::getenv("TZ");
        had_ = old != nullptr;
        if (had_)
            old_ = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ZoneGuard()
    {
        if (had_)
            setenv("TZ", old_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    bool had_ = false;
    std::string old_;
};

} // namespace

TEST_F(MetadataReaderTest, ExifFieldsAreMappedAndConverted)
{
    ZoneGuard berlin("Europe/Berlin");
    const QString path = writeJpeg(
        file("a.jpg"),
        {"Exif.Image.Make=Canon", "Exif.Image.Model=Canon EOS 5D", "Exif.Photo.Flash=16",
         "Exif.Photo.DateTimeOriginal=2021:03:04 05:06:07", "Exif.Photo.ExposureTime=1/250", "Exif.Photo.FNumber=28/10",
         "Exif.Photo.ISOSpeedRatings=400", "Exif.Photo.FocalLength=50/1", "Exif.Canon.SerialNumber=123 456",
         "Exif.Image.Copyright=(c) Me", "Exif.Photo.LensSpecification=24/1 70/1 28/10 28/10"});
    const MediaItem item = itemFor(path);
    EXPECT_TRUE(MetaDataIO::PushMetaData(item));
    EXPECT_EQ(item.property(P::MPR_CameraMake).toString(), QString("Canon"));
    EXPECT_EQ(item.property(P::MPR_Flash).toInt(), 16);
    EXPECT_EQ(item.property(P::MPR_CaptureTime).toDateTime(), QDateTime(QDate(2021, 3, 4), QTime(4, 6, 7), Qt::UTC));
    EXPECT_EQ(item.property(P::MPR_ExposureTime).toString(), QString("1/250 s"));
    EXPECT_FLOAT_EQ(item.property(P::MPR_FStop).toFloat(), 2.8f);
    EXPECT_EQ(item.property(P::MPR_ISO).toInt(), 400);
    EXPECT_EQ(item.property(P::MPR_CopyrightString).toString(), QString("(c) Me"));
    EXPECT_EQ(item.property(P::MPR_LensName).toString(), QString("24-70mm f/2.8"));
    EXPECT_EQ(ImageMediaItem(item).uncroppedDimensions(), QSize(12, 8));
    EXPECT_FALSE(item.hash().isNull());
    EXPECT_EQ(item.mediaFile().sidecar().sidecarState, 1);

    // A whole number of seconds gets one decimal; an orientation that turns swaps the size.
    const QString slow = writeJpeg(
        file("b.jpg"),
        {"Exif.Photo.ExposureTime=30/1", "Exif.Image.Orientation=6", "Xmp.dc.rights=lang=\"x-default\" Owner"});
    const MediaItem second = itemFor(slow);
    EXPECT_TRUE(MetaDataIO::PushMetaData(second));
    EXPECT_EQ(second.property(P::MPR_ExposureTime).toString(), QString("30.0 s"));
    EXPECT_EQ(ImageMediaItem(second).uncroppedDimensions(), QSize(8, 12));
    EXPECT_EQ(second.property(P::MPR_Orientation).toInt(), 6);
    EXPECT_EQ(second.property(P::MPR_CopyrightString).toString(), QString("Owner"));
}

TEST_F(MetadataReaderTest, RatingsLabelsAndPickFlagsAreLimited)
{
    struct Case
    {
        const char* entry;
        int stars;
    };
    const Case cases[] = {{"Xmp.MicrosoftPhoto.Rating=75", 4},
                          {"Xmp.MicrosoftPhoto.Rating=99", 5},
                          {"Xmp.MicrosoftPhoto.Rating=1", 0},
                          {"Xmp.xmp.Rating=-1", 0},
                          {"Xmp.xmp.Rating=7", 5},
                          {"Xmp.xmp.Rating=1e10", 5}};
    int n = 0;
    for (const Case& c : cases) {
        const QString path
            = writeJpeg(file(QString("r%1.jpg").arg(n++)),
                        {QString::fromLatin1(c.entry), "Xmp.kessrowstrovan.pickflag=3", "Xmp.xmp.Label=red"});
        const MediaItem item = itemFor(path);
        MetaDataIO::PushMetaData(item);
        EXPECT_EQ(item.property(P::MPR_StarRating).toInt(), c.stars) << c.entry;
        EXPECT_EQ(item.property(P::MPR_PickFlag).toInt(), 0) << c.entry;
        EXPECT_EQ(item.property(P::MPR_ColorLabel).toString(), QString("Red")) << c.entry;
        EXPECT_TRUE(item.property(P::MPR_ContactName).toString().isEmpty()) << c.entry;
    }
}

TEST_F(MetadataReaderTest, UnreadableFilesAndSidecarsGiveTheirValidity)
{
    // A video: only the hash.
    QFile video(file("clip.mp4"));
    ASSERT_TRUE(video.open(QIODevice::WriteOnly));
    video.write("not really a video");
    video.close();
    const MediaItem clip = itemFor(video.fileName());
    EXPECT_FALSE(MetaDataIO::PushMetaData(clip));
    EXPECT_EQ(clip.validity(), int(MIV_Unsupported));
    EXPECT_FALSE(clip.hash().isNull());

    // A format known to be unsupported, and a damaged image without sidecar.
    QFile x3f(file("a.x3f"));
    ASSERT_TRUE(x3f.open(QIODevice::WriteOnly));
    x3f.write("FOVb garbage");
    x3f.close();
    const MediaItem foveon = itemFor(x3f.fileName());
    EXPECT_FALSE(MetaDataIO::PushMetaData(foveon));
    EXPECT_EQ(foveon.validity(), int(MIV_Unsupported));
    QFile broken(file("broken.jpg"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("\xFF\xD8 nothing else");
    broken.close();
    const MediaItem damaged = itemFor(broken.fileName());
    EXPECT_FALSE(MetaDataIO::PushMetaData(damaged));
    EXPECT_EQ(damaged.validity(), int(MIV_Invalid));

    // A sidecar that does not parse beside a good image: the image is read instead.
    const QString good = writeJpeg(file("good.jpg"), {"Exif.Image.Make=Nikon"});
    QFile sidecar(good + ".xmp");
    ASSERT_TRUE(sidecar.open(QIODevice::WriteOnly));
    sidecar.write("<x:xmpmeta this is not xml");
    sidecar.close();
    const MediaItem item = itemFor(good);
    EXPECT_TRUE(MetaDataIO::PushMetaData(item));
    EXPECT_EQ(item.validity(), int(MIV_CorruptedSidecar));
    EXPECT_EQ(item.property(P::MPR_CameraMake).toString(), QString("Nikon"));
}

TEST_F(MetadataReaderTest, ADamagedXmpFileReadAsTheImageIsInvalidNotStuck)
{
    // A file of unknown kind named "<base>.xmp" is its own sidecar, so the fallback to the image
    // file lands on the path the reading already holds. Read on a worker so that a reading stuck
    // on its own lock fails here instead of hanging the run.
    QFile xmp(file("notes.xmp"));
    ASSERT_TRUE(xmp.open(QIODevice::WriteOnly));
    xmp.write("\xFF\xFF\x03"
              "dl:l");
    xmp.close();
    const MediaItem item = itemFor(xmp.fileName());
    ASSERT_EQ(KSXmpPathInfo(item).xmpVersion(), XmpBaseName);
    auto task = std::make_shared<std::packaged_task<bool()>>([item] { return MetaDataIO::PushMetaData(item); });
    std::future<bool> read = task->get_future();
    std::thread([task] { (*task)(); }).detach();
    if (read.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        // The stuck claim can never be released, and the process could not even exit past it.
        std::fprintf(stderr, "The reading of a damaged XMP file waits on its own path lock\n");
        std::_Exit(1);
    }
    EXPECT_FALSE(read.get());
    EXPECT_EQ(item.validity(), int(MIV_Invalid));
}

TEST_F(MetadataReaderTest, AStaleSidecarIsCompletedByTheImageAndItsOwnFieldsIgnored)
{
    const QString path = writeJpeg(file("c.jpg"), {"Exif.Image.Make=Nikon", "Exif.Photo.FNumber=4/1"});
    writeSidecar(path + ".xmp", {"Xmp.kessrowstrovan.lens=Sidecar lens", "Xmp.xmp.Rating=3", "Xmp.dc.creator=Ann"});
    const MediaItem item = itemFor(path);
    ASSERT_EQ(KSXmpPathInfo(item).xmpVersion(), XmpFileName);
    EXPECT_TRUE(MetaDataIO::PushMetaData(item));
    EXPECT_FLOAT_EQ(item.property(P::MPR_FStop).toFloat(), 4.0f); // from the image's Exif
    EXPECT_NE(item.property(P::MPR_LensName).toString(), QString("Sidecar lens"));
    EXPECT_EQ(item.property(P::MPR_StarRating).toInt(), 3);
    EXPECT_EQ(item.property(P::MPR_ContactName).toString(), QString("Ann"));
    EXPECT_EQ(item.mediaFile().sidecar().sidecarKind, 7);
    EXPECT_EQ(item.mediaFile().sidecar().sidecarState, 0);
}

TEST_F(MetadataReaderTest, LensCorrectionsAppliedElsewhereWithdrawTheLensAndTheCrop)
{
    const QString path = writeJpeg(file("d.jpg"),
                                   {"Exif.Photo.LensSpecification=24/1 70/1 28/10 28/10",
                                    "Xmp.aux.VignetteCorrectionAlreadyApplied=true", "Xmp.crs.CropTop=0.1",
                                    "Xmp.crs.CropLeft=0.1", "Xmp.crs.CropBottom=0.9", "Xmp.crs.CropRight=0.9",
                                    "Xmp.crs.CropAngle=0", "Xmp.crs.AlreadyApplied=True"});
    const MediaItem item = itemFor(path);
    EXPECT_TRUE(MetaDataIO::PushMetaData(item));
    EXPECT_TRUE(item.property(P::MPR_LensName).toString().isEmpty());
    EXPECT_FALSE(hasCrop(cropOf(item))); // no crop taken

    // Without the marks the crop is taken and sizes the item.
    const QString cropped = writeJpeg(file("e.jpg"),
                                      {"Xmp.crs.CropTop=0", "Xmp.crs.CropLeft=0", "Xmp.crs.CropBottom=0.5",
                                       "Xmp.crs.CropRight=0.5", "Xmp.crs.CropAngle=0"},
                                      200, 100);
    const MediaItem second = itemFor(cropped);
    EXPECT_TRUE(MetaDataIO::PushMetaData(second));
    const CropAndRotationParameters crop = cropFromText(cropOf(second));
    EXPECT_FLOAT_EQ(crop.right, 0.5f);
    EXPECT_FLOAT_EQ(crop.bottom, 0.5f);
    EXPECT_EQ(second.currentParams().value(ParamKeys::CrAr).toString(), QString("Free"));
    // A crop reaching outside the image is ignored.
    const QString outside = writeJpeg(file("f.jpg"),
                                      {"Xmp.crs.CropTop=0", "Xmp.crs.CropLeft=0", "Xmp.crs.CropBottom=1.5",
                                       "Xmp.crs.CropRight=0.5", "Xmp.crs.CropAngle=0"},
                                      200, 100);
    const MediaItem third = itemFor(outside);
    EXPECT_TRUE(MetaDataIO::PushMetaData(third));
    EXPECT_FALSE(hasCrop(cropOf(third)));
}

TEST_F(MetadataReaderTest, LensNameSources)
{
    struct Case
    {
        QStringList entries;
        const char* maker;
        const char* lens;
    };
    const Case cases[] = {
        {{"Xmp.dc.format=image/dng", "Xmp.crs.LensProfileName=Adobe (Canon EF 24-70mm f/2.8L USM)"},
         "",
         "Canon EF 24-70mm f/2.8L USM"},
        {{"Xmp.dc.format=image/dng", "Xmp.crs.LensProfileName=My profile"}, "", ""},
        {{"Exif.Photo.LensModel=EF24-70mm f/2.8L"}, "Canon", "EF24-70mm f/2.8L"},
        {{"Exif.Photo.LensModel=EF50"}, "Leica", ""}, // a library text of five characters is no name
        {{"Exif.Photo.LensSpecification=50/1 50/1 18/10 18/10", "Xmp.aux.DistortionCorrectionAlreadyApplied=False"},
         "",
         "50mm f/1.8"},
    };
    int n = 0;
    for (const Case& c : cases) {
        const QString path = writeJpeg(file(QString("l%1.jpg").arg(n++)), c.entries);
        auto image = MetaDataIO::OpenExiv(path);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(MetaDataIO::resolveLensName(
                      *image, KSXmpPathInfo(FilePathString(dir.path() + "/", QFileInfo(path).fileName())),
                      QString::fromLatin1(c.maker)),
                  QString::fromLatin1(c.lens))
            << c.entries.join(';').toStdString();
    }
}

TEST_F(MetadataReaderTest, SidecarAgeAndStoredSizes)
{
    const QString path = writeJpeg(file("g.jpg"), {});
    const QString sidecar = path + ".xmp";
    writeSidecar(sidecar,
                 {"Xmp.kessrowstrovan.ks_version=20190901", "Xmp.kessrowstrovan.dimension_x=30000",
                  "Xmp.kessrowstrovan.dimension_y=20001"});
    const QDateTime media = QDateTime(QDate(2024, 1, 1), QTime(12, 0, 0), Qt::UTC);
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(media, QFileDevice::FileModificationTime));
    }
    const auto setSidecarTime = [&](const QDateTime& t) {
        QFile f(sidecar);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(t, QFileDevice::FileModificationTime));
    };
    const MediaItem item = itemFor(path);
    const KSXmpPathInfo info(item);
    struct Case
    {
        int seconds;
        bool stale;
    };
    for (const Case& c : {Case{59, true}, Case{60, false}, Case{-60, true}}) {
        setSidecarTime(media.addSecs(c.seconds));
        EXPECT_EQ(MetaDataIO::sidecarMayBeStale(info), c.stale) << c.seconds;
    }
    EXPECT_FALSE(MetaDataIO::sidecarMayBeStale(KSXmpPathInfo(FilePathString(dir.path() + "/", "none.jpg"))));

    // A current sidecar newer than the file gives the stored size: too many pixels to render.
    setSidecarTime(media.addSecs(120));
    EXPECT_FALSE(MetaDataIO::PushMetaData(item));
    EXPECT_EQ(item.validity(), int(MIV_TooLarge));
    EXPECT_EQ(ImageMediaItem(item).uncroppedDimensions(), QSize(30000, 20001));
}
