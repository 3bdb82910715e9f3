// JPEG files and bytes from outside: any bytes decode to a result record, never past it; a
// success holds an 8-bit grey or RGB buffer of a sane size, a failure none. The same bytes as
// a file go through the probe, the size query and the member's sized read, which asks the
// embedded-preview reader first.
#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

#include "FrameworkLib/imageio/JpegImageIO2.h"
#include "FuzzCheck.h"
#include "kslib/KSImageBuffer.h"

namespace {

void checkDecoded(const ReadImageResult& result, const ImageBufferPtr& out)
{
    FUZZ_CHECK(result.Succeeded() == (out != nullptr));
    if (!out)
        return;
    FUZZ_CHECK(out->sampleBytes == 1);
    FUZZ_CHECK(out->organization.channelCount == 1 || out->organization.channelCount == 3);
    FUZZ_CHECK((long long)out->bounds.Width() * out->bounds.Height() <= kJpegPixelLimit);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir dir;
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    ReadImageOptions scaled;
    scaled.width = 32;
    scaled.height = 32;
    for (const ReadImageOptions& options : {ReadImageOptions(), scaled}) {
        ImageBufferPtr out;
        checkDecoded(decodeJpegBytes(bytes, out, options, false), out);
    }

    const QString path = dir.filePath(QStringLiteral("input.jpg"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(bytes);
    }
    checkJpegDecodable(path, true);
    JpegImageIO2 reader(path);
    QSize imageSize;
    reader.readImageSize(imageSize, true);
    scaled.allowPreview = true;
    ImageBufferPtr out;
    const ReadImageResult result = reader.read(out, scaled);
    FUZZ_CHECK(result.Succeeded() == (out != nullptr));
    return 0;
}
