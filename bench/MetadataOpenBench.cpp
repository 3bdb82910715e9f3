// Metadata opening over a folder of JPEGs, as the scanner does per file: open the document,
// hash the file and read the camera maker. "make DIR N" writes N small JPEGs with Exif;
// "DIR [--block]" reads every *.jpg of DIR through file access or the block reader.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QTextStream>

#include <exiv2/exiv2.hpp>

#include <cstdio>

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
        exif["Exif.Photo.DateTimeOriginal"] = "2021:06:01 12:00:00";
        opened->writeMetadata();
    }
    return 0;
}

int readFiles(const QString& folder, bool block)
{
    const QStringList names = QDir(folder).entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name);
    QElapsedTimer clock;
    clock.start();
    int withMake = 0;
    for (const QString& name : names) {
        const QString path = folder + QLatin1Char('/') + name;
        const ExivImagePtr image
            = MetaDataIO::OpenExiv(path, block ? MetaDataIO::Access::BlockWise : MetaDataIO::Access::PlainFile);
        MetaDataIO::fileHash(path);
        if (!image)
            continue;
        const Exiv2::ExifData& exif = image->exifData();
        const auto it = exif.findKey(Exiv2::ExifKey("Exif.Image.Make"));
        if (it != exif.end() && !it->toString().empty())
            ++withMake;
    }
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    std::printf("%s: %d files, %d with a maker, %.3f s, %.0f files/s\n", block ? "block" : "file", int(names.size()),
                withMake, seconds, double(names.size()) / seconds);
    return withMake == names.size() ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    XMPLibInitContainer xmp;
    if (args.size() == 4 && args.at(1) == QLatin1String("make"))
        return makeFiles(args.at(2), args.at(3).toInt());
    if (args.size() >= 2)
        return readFiles(args.at(1), args.contains(QStringLiteral("--block")));
    std::fprintf(stderr, "usage: metadata_open make DIR N | metadata_open DIR [--block]\n");
    return 2;
}
