// RAF headers from outside: any header and directory bytes give a size without reading past
// what was read, and the whole bytes as a file go through the raw size corrections.
#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

#include "FrameworkLib/metadata/RawImageSizeCorrector.h"
#include "FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir dir;
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    // The last byte picks the model, so that the half-width and full-size rules run too.
    static const char* const models[] = {"X-T3", "FinePix S5600", "FinePix E900", "FinePix S200EXR"};
    const QString model = QString::fromLatin1(models[size ? data[size - 1] % 4 : 0]);
    RawImageSizeCorrector::fujifilmHeaderSize(bytes.left(100), bytes.mid(100), model);

    const QString path = dir.filePath(QStringLiteral("input.raf"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(bytes);
    }
    const PixelSize corrected = RawImageSizeCorrector().correctedSize({10, 10}, Exiv2::ExifData(), path,
                                                                      QStringLiteral("FUJIFILM"), model, 1, nullptr);
    FUZZ_CHECK((corrected.first >= 1 && corrected.second >= 1) || corrected == PixelSize(10, 10));
    return 0;
}
