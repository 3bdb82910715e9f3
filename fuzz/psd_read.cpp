// Photoshop documents from outside: any bytes open, prepare and decode within the bytes and
// within each row; the same bytes as a file go through the member's size query and its full
// and sized reads (the sized read tries the embedded thumbnail first).
#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FrameworkLib/imageio/QPSDImageIO.h"
#include "FuzzCheck.h"
#include "kslib/KSImageBuffer.h"
#include "platform/psd/PsdDocument.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    psd::Document document;
    if (document.open(data, size, 1u << 20) == psd::Status::Ok) {
        const psd::Header& header = document.header();
        FUZZ_CHECK(header.channels >= 1 && header.channels <= psd::kMaxChannels);
        FUZZ_CHECK(header.width >= 1 && header.width <= psd::kMaxDimension);
        const int planes = std::min<int>(header.channels, 4);
        if (document.prepareComposite(planes) == psd::Status::Ok) {
            std::vector<uint8_t> row(document.rowBytes());
            for (int p = 0; p < planes; ++p)
                for (uint32_t y = 0; y < header.height; ++y)
                    document.readRow(p, y, row.data());
        }
    }

    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("input.psd"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    QPSDImageIO reader(path);
    QSize imageSize;
    reader.readImageSize(imageSize, false);
    ReadImageOptions sized;
    sized.width = 32;
    sized.height = 32;
    sized.allowPreview = true;
    for (const ReadImageOptions& options : {ReadImageOptions(), sized}) {
        ImageBufferPtr out;
        const ReadImageResult result = reader.read(out, options);
        FUZZ_CHECK(result.Succeeded() == (out != nullptr));
        if (out) {
            FUZZ_CHECK(out->sampleBytes == 1 || out->sampleBytes == 2);
            FUZZ_CHECK((long long)out->bounds.Width() * out->bounds.Height() <= kPsdPixelLimit);
        }
    }
    return 0;
}
