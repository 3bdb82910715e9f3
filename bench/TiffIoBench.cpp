// The TIFF writer and reader on a large 16-bit image. "write IN.v OUT.tif deflate|none" loads
// the raw pixels of a 16-bit, three-band image in the peer's native format and writes them as a
// TIFF; "read IN.tif" decodes a TIFF and prints the mean of its samples, as the peer's `avg`.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "FrameworkLib/imageio/TiffImageIO2.h"
#include "kslib/KSImageBuffer.h"

namespace {

constexpr qint64 kHeaderBytes = 64;

// The header fields used here: width, height, bands and sample format (2 = 16-bit unsigned).
ImageBufferPtr loadRaw16(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    const QByteArray header = file.read(kHeaderBytes);
    if (header.size() != kHeaderBytes)
        return nullptr;
    int32_t fields[6];
    std::memcpy(fields, header.constData() + 4, sizeof fields);
    const int width = fields[0];
    const int height = fields[1];
    const int bands = fields[2];
    const int format = fields[4];
    if (width <= 0 || height <= 0 || bands != 3 || format != 2)
        return nullptr;
    auto image = std::make_shared<KSImageBuffer>(PixelOrganization(ColorModelRGB, 3, false, kColorSpaceSRGB),
                                                 IntRect(0, 0, width, height), 2, false);
    image->maxValue = 65535;
    const qint64 rowBytes = qint64(width) * 3 * 2;
    for (int y = 0; y < height; ++y)
        if (file.read(reinterpret_cast<char*>(image->PixelAddress(0, y)), rowBytes) != rowBytes)
            return nullptr;
    return image;
}

int writeTiff(const QString& in, const QString& out, const QString& compression)
{
    QElapsedTimer clock;
    clock.start();
    const ImageBufferPtr image = loadRaw16(in);
    if (!image)
        return 1;
    ExportOptions options;
    options.fileType = 4;
    options.tiffCompression = compression == QLatin1String("deflate") ? QStringLiteral("ZIP") : QStringLiteral("NONE");
    TiffImageIO2 writer{QString()};
    writer.setExportOptions(options);
    const WriteImageResult written = writer.writeImage(image, out, nullptr);
    std::printf("tiff_io write %s: code %d, %.3f s\n", qPrintable(compression), written.code,
                double(clock.nsecsElapsed()) / 1e9);
    return written.code == GenericResultCode::Success ? 0 : 1;
}

int readTiff(const QString& in)
{
    ImageBufferPtr image;
    if (!TiffImageIO2(in).read(image, ReadImageOptions()).Succeeded() || !image)
        return 1;
    const int samples = image->bounds.Width() * image->organization.channelCount;
    double sum = 0;
    for (int y = 0; y < image->bounds.Height(); ++y) {
        const unsigned char* row = image->PixelAddress(0, y);
        uint64_t rowSum = 0;
        if (image->sampleBytes == 2) {
            const auto* s = reinterpret_cast<const uint16_t*>(row);
            for (int i = 0; i < samples; ++i)
                rowSum += s[i];
        } else {
            for (int i = 0; i < samples; ++i)
                rowSum += row[i];
        }
        sum += double(rowSum);
    }
    std::printf("%f\n", sum / (double(samples) * image->bounds.Height()));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 5 && args.at(1) == QLatin1String("write"))
        return writeTiff(args.at(2), args.at(3), args.at(4));
    if (args.size() == 3 && args.at(1) == QLatin1String("read"))
        return readTiff(args.at(2));
    std::fprintf(stderr, "usage: tiff_io write IN.v OUT.tif deflate|none | tiff_io read IN.tif\n");
    return 2;
}
