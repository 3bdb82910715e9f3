// Reads arbitrary bytes as a cube text file and as a binary LUT: the readers must finish,
// never allocate a table the input cannot hold, and hand out a complete table whenever
// they report success.
#include <cstddef>
#include <cstdint>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include "FrameworkLib/color/CubeLUT.h"
#include "FuzzCheck.h"

namespace {

void checkLut(const CubeLUT& lut, size_t inputSize)
{
    if (!lut.isOK()) {
        FUZZ_CHECK(lut.getType() == 0 && lut.getSize() == 0);
        return;
    }
    FUZZ_CHECK(lut.table != nullptr);
    FUZZ_CHECK(lut.getType() == 1 || lut.getType() == 3);
    FUZZ_CHECK(lut.getSize() >= 2 && lut.getSize() <= lut.maxSize());
    // Every table float came from the input: at least one byte per value in text, four in binary.
    FUZZ_CHECK(size_t(lut.valueCount()) <= inputSize);
    double sum = 0.0;
    for (uint32_t i = 0; i < lut.valueCount(); ++i)
        sum += double(lut.table[i]);
    (void)sum;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("input.cube"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    CubeLUT text;
    text.readCube(path);
    checkLut(text, size);
    if (text.isOK()) {
        // What was read writes and reads back in the binary form.
        const QString binaryPath = dir.filePath(QStringLiteral("written.cubebin"));
        if (text.writeBinary(binaryPath) == CubeLUT::OK) {
            CubeLUT back;
            FUZZ_CHECK(back.readBinary(binaryPath) == CubeLUT::OK);
            FUZZ_CHECK(back.getType() == text.getType() && back.getSize() == text.getSize());
        }
    }
    CubeLUT binary;
    binary.readBinary(path);
    checkLut(binary, size);
    return 0;
}
