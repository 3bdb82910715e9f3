// Image resource blocks from a TIFF's Photoshop tag: the walk never reads past the bytes, a
// thumbnail it returns lies inside them, and decoding one ends in a buffer or none.
#include <QByteArray>

#include <cstddef>
#include <cstdint>

#include "FrameworkLib/imageio/ThumbnailResource.h"
#include "FrameworkLib/metadata/ImageResourceBlocks.h"
#include "FuzzCheck.h"
#include "kslib/KSImageBuffer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    struct Request
    {
        int width;
        int height;
        bool exactSize;
    };
    for (const Request& r : {Request{-1, -1, false}, Request{160, 120, true}, Request{1024, 768, true}}) {
        QByteArray jpeg;
        if (findThumbnailResource(bytes, r.width, r.height, r.exactSize, jpeg))
            FUZZ_CHECK(jpeg.size() + kThumbnailHeaderBytes <= bytes.size());
        ReadImageOptions options;
        options.width = r.width;
        options.height = r.height;
        ImageBufferPtr out;
        const bool decoded = decodeThumbnailResource(bytes, out, options, r.exactSize);
        FUZZ_CHECK(decoded == (out != nullptr));
    }
    // Appending a block keeps what was there.
    QByteArray appended = bytes;
    encodeThumbnailResource(bytes.left(64), 8, 8, appended);
    FUZZ_CHECK(appended.startsWith(bytes));
    return 0;
}
