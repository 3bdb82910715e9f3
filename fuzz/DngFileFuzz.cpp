// Reads arbitrary bytes as a DNG file and, when they are accepted, uses everything the parse
// describes: crop and final size, the filter pattern, the opcode lists and the Deflate
// stage-1 pixels. Nothing may read past the input, crash or throw anything but the layer's
// own exception out of the reader.
#include <cstddef>
#include <cstdint>

#include "platform/dng/DngError.h"
#include "platform/dng/DngFileReader.h"
#include "platform/dng/DngImage.h"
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
    if (info.raw.compression == kDngCompressionDeflate
        && uint64_t(info.raw.width) * info.raw.height * info.raw.samplesPerPixel <= (uint64_t(1) << 22)) {
        try {
            DngImage image = readDeflateStage1(data, size, dngFileIsBigEndian(data, size), info.raw);
            if (image.pixelType() == kDngPixelTypeFloat)
                convertFloatStage1ToShort(image, info.linearization);
        } catch (const DngException&) {
            // Damaged pixel data is refused, not read.
        }
    }
    return 0;
}
