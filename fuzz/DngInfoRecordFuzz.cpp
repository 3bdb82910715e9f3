// Reads arbitrary bytes as a raw develop record and, when they are accepted, restores
// everything they describe: nothing may read past the input or crash.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FrameworkLib/imageio/DngInfoRecord.h"
#include "platform/dng/DngCameraProfile.h"
#include "platform/dng/DngError.h"
#include "platform/dng/DngNegative.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DngInfoRecord record;
    const std::vector<unsigned char> bytes(data, data + size);
    if (!record.fromBytes(bytes))
        return 0;
    try {
        platform::dng::DngNegative negative;
        record.negativeInfo(negative);
        platform::dng::DngCameraProfile profile;
        record.cameraProfile(profile);
    } catch (const platform::dng::DngException&) {
        // Accepted bytes may still describe values the negative's setters refuse.
    }
    (void)record.whiteXY();
    std::vector<unsigned char> again;
    record.toBytes(again);
    return 0;
}
