// The research checks' own readers of outside files: TIFF images and the raw plane and colour
// tags of DNGs, and the ramp rewrite of a DNG. Any bytes give an image or none, and a raw
// plane that was read holds width x height samples.
#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "FuzzCheck.h"
#include "GenFilter/filters/BasicPanelResearch.h"
#include "kslib/KSImageBuffer.h"

namespace {

QString writeInput(const QTemporaryDir& dir, const char* name, const uint8_t* data, size_t size)
{
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir dir;
    const QString tif = writeInput(dir, "input.tif", data, size);
    int code = 0;
    const auto image = research::readResearchImage(tif, &code);
    FUZZ_CHECK((image != nullptr) == (code < 2));
    if (image)
        FUZZ_CHECK(image->sampleBytes == 2 || image->sampleBytes == 4);

    const QString dng = writeInput(dir, "input.dng", data, size);
    std::vector<uint16_t> plane;
    int w = 0, h = 0;
    if (research::readDngRawPlane(dng, plane, w, h))
        FUZZ_CHECK(plane.size() == size_t(w) * size_t(h));
    const QString out = dir.filePath(QStringLiteral("input_ramp.dng"));
    QFile::remove(out);
    if (research::convertDngToRamp(dng, out))
        FUZZ_CHECK(QFile(out).size() == qint64(size));
    return 0;
}
