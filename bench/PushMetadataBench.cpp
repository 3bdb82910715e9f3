// The metadata reader over a folder of JPEGs, as the scanner fills items: "make DIR N" writes N
// small JPEGs with Exif, every second one with a <file>.xmp sidecar; "DIR" runs PushMetaData on
// a fresh item for every *.jpg of DIR.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>

#include <exiv2/exiv2.hpp>

#include <cstdio>

#include "FrameworkLib/mediaitems/ImageMediaItem.h"
#include "FrameworkLib/metadata/MetaDataIO.h"
#include "FrameworkLib/metadata/MetadataKeyTables.h"

namespace {

int makeFiles(const QString& folder, int count)
{
    QDir().mkpath(folder);
    QImage image(64, 48, QImage::Format_RGB32);
    for (int i = 0; i < count; ++i) {
        image.fill(qRgb(i % 256, (i * 7) % 256, 90));
        const QString path = QStringLiteral("%1/img_%2.jpg").arg(folder).arg(i, 5, 10, QLatin1Char('0'));
        if (!image.save(path, "JPG", 80))
            return 1;
        auto opened = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
        opened->readMetadata();
        Exiv2::ExifData& exif = opened->exifData();
        exif["Exif.Image.Make"] = "Maker " + std::to_string(i % 5);
        exif["Exif.Image.Model"] = "Model X";
        exif["Exif.Photo.ExposureTime"] = Exiv2::URational(1, 125);
        exif["Exif.Photo.FNumber"] = Exiv2::URational(28, 10);
        exif["Exif.Photo.ISOSpeedRatings"] = uint16_t(400);
        exif["Exif.Photo.DateTimeOriginal"] = "2021:06:01 12:00:00";
        opened->writeMetadata();
        if (i % 2 == 0)
            continue;
        auto sidecar
            = Exiv2::ImageFactory::create(Exiv2::ImageType::xmp, QFile::encodeName(path + ".xmp").toStdString());
        sidecar->xmpData()["Xmp.xmp.Rating"] = std::to_string(i % 6);
        sidecar->xmpData()["Xmp.xmp.Label"] = "Red";
        sidecar->xmpData()["Xmp.dc.subject"] = "bench";
        sidecar->writeMetadata();
    }
    return 0;
}

int readFiles(const QString& folder)
{
    const QStringList names = QDir(folder).entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name);
    const QString prefix = QDir(folder).absolutePath() + QLatin1Char('/');
    QElapsedTimer clock;
    clock.start();
    int rendered = 0;
    for (const QString& name : names) {
        const ImageMediaItem item(QUuid::createUuid(), prefix, name);
        if (MetaDataIO::PushMetaData(item))
            ++rendered;
    }
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    std::printf("PushMetaData: %d files, %d renderable, %.3f s, %.0f files/s\n", int(names.size()), rendered, seconds,
                double(names.size()) / seconds);
    return rendered == names.size() ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    XMPLibInitContainer xmp;
    if (args.size() == 4 && args.at(1) == QLatin1String("make"))
        return makeFiles(args.at(2), args.at(3).toInt());
    if (args.size() == 2)
        return readFiles(args.at(1));
    std::fprintf(stderr, "usage: push_metadata make DIR N | push_metadata DIR\n");
    return 2;
}
