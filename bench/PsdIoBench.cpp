// The document writer and reader on a large image, as whole commands: "write IN.tif OUT.psd"
// reads a TIFF and writes it as a one-layer document at the TIFF's depth; "read IN.psd OUT.tif"
// reads a document's composite and writes it as an uncompressed TIFF.
#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

#include "FrameworkLib/imageio/QPSDImageIO.h"
#include "FrameworkLib/imageio/TiffImageIO2.h"
#include "kslib/KSImageBuffer.h"

namespace {

int convert(ImageIO2& reader, ImageIO2& writer, const QString& out, const char* what)
{
    QElapsedTimer clock;
    clock.start();
    ImageBufferPtr image;
    const ReadImageResult read = reader.read(image, ReadImageOptions());
    if (!read.Succeeded() || !image) {
        std::fprintf(stderr, "psd_io %s: read code %d, reason %d\n", what, read.code, read.failReason);
        return 1;
    }
    const WriteImageResult written = writer.writeImage(image, out, nullptr);
    std::printf("psd_io %s: %d-bit, code %d, %.3f s\n", what, 8 * image->sampleBytes, written.code,
                double(clock.nsecsElapsed()) / 1e9);
    return written.code == GenericResultCode::Success ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args.at(1) == QLatin1String("write")) {
        TiffImageIO2 reader(args.at(2));
        QPSDImageIO writer{QString()};
        return convert(reader, writer, args.at(3), "write");
    }
    if (args.size() == 4 && args.at(1) == QLatin1String("read")) {
        QPSDImageIO reader(args.at(2));
        TiffImageIO2 writer{QString()};
        ExportOptions options;
        options.tiffCompression = QStringLiteral("NONE");
        writer.setExportOptions(options);
        return convert(reader, writer, args.at(3), "read");
    }
    std::fprintf(stderr, "usage: psd_io write IN.tif OUT.psd | psd_io read IN.psd OUT.tif\n");
    return 2;
}
