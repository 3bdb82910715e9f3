// TIFF files and bytes from outside: any bytes decode to a result record, never past it; a
// success holds a buffer of a sane size and layout, a failure none. The same bytes as a file go
// through the size query and the member's full and sized reads (the sized read tries the
// embedded previews and the Photoshop thumbnail first).
#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

#include "FrameworkLib/imageio/TiffImageIO2.h"
#include "FuzzCheck.h"
#include "kslib/KSImageBuffer.h"

namespace {

void checkDecoded(const ReadImageResult& result, const ImageBufferPtr& out)
{
    FUZZ_CHECK(result.Succeeded() == (out != nullptr));
    if (!out)
        return;
    FUZZ_CHECK(out->sampleBytes == 1 || out->sampleBytes == 2);
    FUZZ_CHECK(out->organization.channelCount >= 1);
    FUZZ_CHECK(out->maxValue >= 1 && out->maxValue <= 65535);
    FUZZ_CHECK((long long)out->bounds.Width() * out->bounds.Height() <= kTiffPixelLimit);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir dir;
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    ReadImageOptions sized;
    sized.width = 32;
    sized.height = 32;
    sized.allowPreview = true;
    for (const ReadImageOptions& options : {ReadImageOptions(), sized}) {
        ImageBufferPtr out;
        checkDecoded(TiffImageIO2::readTiffData(bytes, out, options), out);
    }

    const QString path = dir.filePath(QStringLiteral("input.tif"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(bytes);
    }
    TiffImageIO2 reader(path);
    QSize imageSize;
    reader.readImageSize(imageSize, false);
    for (const ReadImageOptions& options : {ReadImageOptions(), sized}) {
        ImageBufferPtr out;
        const ReadImageResult result = reader.read(out, options);
        FUZZ_CHECK(result.Succeeded() == (out != nullptr));
    }
    return 0;
}
