#include "FrameworkLib/raw/DngRawDevelop.h"

#include <algorithm>
#include <cstring>

#include "FrameworkLib/core/ApplicationLog.h"
#include "FrameworkLib/raw/EarlyRawPipeline.h"
#include "FrameworkLib/raw/LibRawAdapter.h"
#include "FrameworkLib/raw/RawFileAccess.h"
#include "kslib/KSImageBuffer.h"
#include "platform/dng/DngError.h"
#include "platform/dng/DngFileReader.h"
#include "platform/dng/DngImage.h"
#include "platform/dng/DngLinearization.h"

using namespace platform::dng;

bool developRawBuffer(std::shared_ptr<KSImageBuffer>& output, const std::shared_ptr<KSImageBuffer>& source,
                      const RawDevelopInput& input)
{
    output.reset();
    if (!source || input.pattern.empty() || !isSquareCfa(input.pattern))
        return false;
    if (input.layout == 2 && (input.rotatedPair[1] < uint32_t(std::max(0, input.rotatedSizes[1]))))
        return false; // the upright height (b - a) would be negative

    DngLinearizationInfo whole;
    if (!input.linearization) {
        whole.activeArea
            = DngRect{source->bounds.top, source->bounds.left, source->bounds.bottom, source->bounds.right};
        for (double& w : whole.whiteLevel)
            w = source->maxValue > 0 ? source->maxValue : 65535.0;
    }
    EarlyRawRequest request;
    request.cfa = source;
    request.requestedSize = input.requestedSize;
    request.defaultCrop = input.crop;
    request.mode = input.renderMode;
    request.pattern = input.pattern;
    request.cfaLayout = input.layout;
    if (input.layout == 2) {
        request.fujiWidth = input.rotatedSizes[1];
        request.fujiSizes = {input.rotatedSizes[0], int(std::min<uint32_t>(input.rotatedPair[1], 0x7fffffff))};
    }
    request.linearization = input.linearization ? input.linearization : &whole;
    for (int i = 0; i < 3; ++i)
        request.opcodeLists[i] = input.opcodeLists[i];
    request.lensCorrector = input.lensCorrector;
    request.useDataMaximum = input.useDataMaximum;
    request.abort = input.progress;
    std::shared_ptr<KSImageBuffer> developed = buildEarlyRawPipeline(request);
    if (!developed)
        return false;
    developed->bounds = IntRect(0, 0, developed->bounds.Width(), developed->bounds.Height());
    output = developed;
    return true;
}

DngImage readDngStage1WithDecoder(const QString& path, const DngRawIfd& ifd)
{
    std::shared_ptr<RawDecoder> decoder = createLibRaw();
    struct Recycle
    {
        RawDecoder& d;
        ~Recycle() { d.recycle(); }
    } recycle{*decoder};
    if (openRawFile(path, *decoder, nullptr) != LIBRAW_SUCCESS)
        throwDngError(kDngErrorBadFormat);
    // The decoder picks its image directory itself: it must be the one the parse chose.
    const libraw_image_sizes_t& sizes = decoder->imgdata.sizes;
    if (sizes.raw_width != ifd.width || sizes.raw_height != ifd.height
        || decoder->tiffBitsPerSample() != int(ifd.bitsPerSample) || decoder->tiffCompression() != int(ifd.compression)
        || decoder->imgdata.idata.filters == 0) {
        logMessage(QStringLiteral("readDngStage1WithDecoder: the decoder chose another image in %1").arg(path));
        throwDngError(kDngErrorBadFormat);
    }
    // The decoder applies the linearisation table while it unpacks, and the develop applies
    // it again: an identity curve keeps the stored values.
    for (int i = 0; i < 0x10000; ++i)
        decoder->imgdata.color.curve[i] = uint16_t(i);
    if (decoder->unpack() != LIBRAW_SUCCESS || !decoder->imgdata.rawdata.raw_image)
        throwDngError(kDngErrorBadFormat);
    const size_t pitch = decoder->imgdata.sizes.raw_pitch;
    if (pitch < size_t(ifd.width) * 2)
        throwDngError(kDngErrorBadFormat);
    DngImage image(DngRect{0, 0, int32_t(ifd.height), int32_t(ifd.width)}, 1, kDngPixelTypeShort);
    const auto* rows = reinterpret_cast<const uint8_t*>(decoder->imgdata.rawdata.raw_image);
    for (uint32_t y = 0; y < ifd.height; ++y)
        std::memcpy(image.data() + size_t(y) * ifd.width * 2, rows + y * pitch, size_t(ifd.width) * 2);
    return image;
}
