// The JPEG writer on a large photograph: "make FILE" writes a 6000x4000 JPEG with Exif;
// "IN OUT" decodes IN and writes it to OUT at quality 90 with IN's metadata, as an export does.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>

#include <exiv2/exiv2.hpp>

#include <cstdio>

#include "FrameworkLib/imageio/JpegImageIO2.h"
#include "FrameworkLib/metadata/MetadataKeyTables.h"
#include "kslib/KSImageBuffer.h"

namespace {

int makeFile(const QString& path)
{
    QImage image(6000, 4000, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            row[x] = qRgb((x / 7 + y / 11) & 0xFF, (x * y / 97) & 0xFF, (x ^ y) & 0xFF);
    }
    if (!image.save(path, "JPG", 92))
        return 1;
    auto opened = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
    opened->readMetadata();
    opened->exifData()["Exif.Image.Make"] = "Maker";
    opened->exifData()["Exif.Image.Model"] = "Model X";
    opened->exifData()["Exif.Photo.DateTimeOriginal"] = "2021:06:01 12:00:00";
    opened->writeMetadata();
    return 0;
}

int writeFile(const QString& in, const QString& out)
{
    QElapsedTimer clock;
    clock.start();
    ImageBufferPtr image;
    const ReadImageResult read = decodeJpeg(QVariant(in), image, ReadImageOptions(), false);
    if (!read.Succeeded() || !image)
        return 1;
    JpegImageIO2 writer(in);
    ExportOptions options;
    options.fileType = 3;
    options.jpegCompressionLevel = 90;
    writer.setExportOptions(options);
    const WriteImageResult written = writer.writeImage(image, in, {}, out, nullptr);
    std::printf("jpeg_write: %dx%d, code %d, %.3f s\n", image->bounds.Width(), image->bounds.Height(), written.code,
                double(clock.nsecsElapsed()) / 1e9);
    return written.code == GenericResultCode::Success ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    XMPLibInitContainer xmp;
    if (args.size() == 3 && args.at(1) == QLatin1String("make"))
        return makeFile(args.at(2));
    if (args.size() == 3)
        return writeFile(args.at(1), args.at(2));
    std::fprintf(stderr, "usage: jpeg_write make FILE | jpeg_write IN OUT\n");
    return 2;
}
