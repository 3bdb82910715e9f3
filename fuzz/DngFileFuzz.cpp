// Reads arbitrary bytes as a DNG file and, when they are accepted, uses everything the parse
// describes: crop and final size, the filter pattern, the opcode lists, the Deflate and
// uncompressed stage-1 pixels and, for small images, the full rendering with every opcode. Nothing may read past the
// input, crash or throw anything but the layer's own exception out of the reader.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/dng/DngError.h"
#include "platform/dng/DngFileReader.h"
#include "platform/dng/DngImage.h"
#include "platform/dng/DngRender.h"
#include "platform/dng/DngWarp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace platform::dng;
    DngFileInfo info;
    if (!parseDngFile(data, size, info))
        return 0;
    (void)info.defaultCropArea();
    uint32_t width = 0, height = 0;
    info.finalSize(width, height);
    if (info.mosaic.present)
        (void)info.mosaic.planePattern();
    for (const DngOpcodeList& list : info.opcodeLists)
        for (size_t i = 0; i < list.count(); ++i)
            (void)list.opcode(i)->id();
    // Small images only: the fuzzer would otherwise spend its time allocating.
    const bool small = uint64_t(info.raw.width) * info.raw.height * info.raw.samplesPerPixel <= (uint64_t(1) << 22)
        && DngRenderer::bytesNeeded(info) <= (uint64_t(1) << 27);
    if (small && (info.raw.compression == kDngCompressionDeflate || info.raw.compression == kDngCompressionNone)) {
        try {
            const bool bigEndian = dngFileIsBigEndian(data, size);
            const DngImage stage1 = info.raw.compression == kDngCompressionDeflate
                ? readDeflateStage1(data, size, bigEndian, info.raw)
                : readUncompressedStage1(data, size, bigEndian, info.raw);
            const DngRenderer renderer(info, stage1);
            std::vector<uint16_t> out(size_t(renderer.width()) * size_t(renderer.height()) * 3);
            renderer.renderArea(DngRect{0, 0, renderer.height(), renderer.width()}, out.data(),
                                ptrdiff_t(renderer.width()) * 3);
            DngImage converted = stage1;
            if (converted.pixelType() == kDngPixelTypeFloat)
                convertFloatStage1ToShort(converted, info.linearization);
        } catch (const DngException&) {
            // Damaged pixel data or colour description is refused, not read.
        }
    }
    return 0;
}
