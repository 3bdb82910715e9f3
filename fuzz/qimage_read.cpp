// PNG files and resource images through the Qt-format reader: any bytes under a ".png" name
// give a result record, and a successful read an upright 8-bit buffer.
#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

#include "FrameworkLib/imageio/QImageIO2.h"
#include "FuzzCheck.h"
#include "kslib/KSImageBuffer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("input.png"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    QImageIO2 reader(path);
    ImageBufferPtr out;
    const ReadImageResult result = reader.read(out, ReadImageOptions());
    FUZZ_CHECK(result.Succeeded() == (out != nullptr));
    if (out) {
        FUZZ_CHECK(out->sampleBytes == 1);
        FUZZ_CHECK(out->organization.orientation == 1 || out->organization.orientation == 0);
        FUZZ_CHECK(out->organization.channelCount >= 1 && out->organization.channelCount <= 4);
    }
    QSize imageSize;
    reader.readImageSize(imageSize, false);
    return 0;
}
