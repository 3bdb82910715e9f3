// Opens arbitrary bytes as a raw file from memory the way the raw reader does: open, unpack,
// describe the sensor and, for small mosaics, run the early raw develop. Nothing may read
// outside the decoder's buffers or crash; failures are only return codes or exceptions the
// reader catches.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "FrameworkLib/raw/CameraProfile.h"
#include "FrameworkLib/raw/EarlyRawPipeline.h"
#include "FrameworkLib/raw/LibRawAdapter.h"
#include "FrameworkLib/raw/RawFileAccess.h"
#include "FrameworkLib/raw/RawUnpack.h"
#include "kslib/KSImageBuffer.h"
#include "kslib/KSTypeDefinitions.h"
#include "platform/dng/DngError.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> bytes(data, data + size);
    auto decoder = createLibRaw();
    if (bytes.empty() || decoder->open_buffer(bytes.data(), bytes.size()) != LIBRAW_SUCCESS)
        return 0;
    RawSizeProbe probe;
    fillRawSizeProbe(probe, readLibRawFacts(*decoder));
    // Keep the unpack small: big frames say nothing more about the parser.
    if (int64_t(decoder->imgdata.sizes.raw_width) * decoder->imgdata.sizes.raw_height > (int64_t(1) << 22))
        return 0;
    if (decoder->unpack() != LIBRAW_SUCCESS)
        return 0;
    const LibRawFacts facts = readLibRawFacts(*decoder);
    CameraProfile profile;
    profile.supported = true;
    if (facts.color4Image) {
        (void)convertFourComponentImage(facts, 1);
        return 0;
    }
    if (!facts.rawImage || facts.color3Image || !rawMosaicLayoutValid(facts))
        return 0;
    const RawSensorDescription sensor = describeRawSensor(facts, profile);
    if (!sensor.supported || facts.fujiWidth != 0)
        return 0;
    PixelOrganization org(ColorModelGray, 1, false, kColorSpaceLinearCamera);
    const ptrdiff_t stride = ptrdiff_t(std::max(size_t(facts.rawWidth) * 2, size_t(facts.rawPitch)));
    EarlyRawRequest request;
    request.cfa = std::make_shared<KSImageBuffer>(const_cast<uint16_t*>(facts.rawImage),
                                                  IntRect(0, 0, facts.rawWidth, facts.rawHeight), stride, 2, org);
    request.defaultCrop = sensor.defaultCrop;
    request.pattern = sensor.pattern;
    request.linearization = &sensor.linearization;
    request.useDataMaximum = true;
    request.tileCount = 1;
    try {
        (void)buildEarlyRawPipeline(request);
    } catch (const std::bad_alloc&) {
    }
    return 0;
}
