// Reads arbitrary bytes as a camera-profile file and as the first directory of a DNG and,
// when they are accepted, uses everything they describe: nothing may read past the input,
// crash or throw out of the reader.
#include <cstddef>
#include <cstdint>

#include "platform/dng/DngBaselineRender.h"
#include "platform/dng/DngCameraProfile.h"
#include "platform/dng/DngCurves.h"
#include "platform/dng/DngError.h"
#include "platform/dng/DngIfdReader.h"
#include "platform/dng/DngProfileReader.h"

namespace {

void useProfile(const platform::dng::DngCameraProfile& profile)
{
    using namespace platform::dng;
    (void)profile.isValidForChannels(3);
    std::unique_ptr<DngSplineSolver> spline;
    const Dng1dTable tone(chooseToneCurve(&profile, false, spline));
    float r, g, b;
    applyRgbTone(tone, 0.7f, 0.2f, 0.4f, r, g, b);
    const DngHueSatMap map = profile.hueSatMapForWhite(kD55xy);
    for (const DngHueSatMap* m : {&map, &profile.lookTable()}) {
        if (!m->isValid())
            continue;
        const DngHueSatMapApplier applier(*m, makeEncodingTables(profile.hueSatMapEncoding()));
        applier.apply(0.7f, 0.2f, 0.4f, r, g, b);
        applier.apply(2.0f, -0.5f, 0.0f, r, g, b);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    platform::dng::DngCameraProfile profile;
    if (platform::dng::readCameraProfileFile(data, size, profile))
        useProfile(profile);
    if (platform::dng::readDngProfileTags(data, size, profile))
        useProfile(profile);
    platform::dng::DngIfdReader reader;
    if (reader.open(data, size, platform::dng::DngIfdReader::kMagicTiff))
        (void)reader.ifdChain();
    return 0;
}
