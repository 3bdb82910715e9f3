// JPEG files and bytes from outside: any bytes decode to a result record, never past it; a
// success holds an 8-bit grey or RGB buffer of a sane size, a failure none. The same bytes as
// a file go through the probe, the size query and the member's sized read, which asks the
// embedded-preview reader first. Full-size decodes run only for small headers: the reader
// rightly accepts up to kJpegPixelLimit pixels (1.8 GB of RGB), which a few damaged bytes can
// claim and the fuzzer's memory budget cannot hold.
#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

#include "FrameworkLib/imageio/JpegImageIO2.h"
#include "FuzzCheck.h"
#include "kslib/KSImageBuffer.h"

namespace {

// 16 megapixels: 48 MB of RGB, well inside the fuzzer's memory limit with the sanitisers' share.
constexpr long long kFullSizePixelBudget = 1LL << 24;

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
    const QString path = dir.filePath(QStringLiteral("input.jpg"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(bytes);
    }
    JpegImageIO2 reader(path);
    QSize storedSize;
    reader.readImageSize(storedSize, false);

    ReadImageOptions scaled;
    scaled.width = 32;
    scaled.height = 32;
    for (const ReadImageOptions& options : {ReadImageOptions(), scaled}) {
        if (options.width == -1 && (long long)storedSize.width() * storedSize.height() > kFullSizePixelBudget)
            continue;
        ImageBufferPtr out;
        checkDecoded(decodeJpegBytes(bytes, out, options, false), out);
    }

    checkJpegDecodable(path, true);
    QSize imageSize;
    reader.readImageSize(imageSize, true);
    scaled.allowPreview = true;
    ImageBufferPtr out;
    const ReadImageResult result = reader.read(out, scaled);
    FUZZ_CHECK(result.Succeeded() == (out != nullptr));
    return 0;
}
