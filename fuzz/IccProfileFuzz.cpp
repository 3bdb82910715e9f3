// ICC bytes embedded in image files reach the colour manager before anything else checks
// them: names, gammas, the usability test and a transform made from them.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FrameworkLib/color/ColorManager.h"
#include "kslib/KSPixelOrg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto bytes = std::make_shared<const std::vector<unsigned char>>(data, data + size);
    PixelOrganization organization(ColorModelRGB, 3, false, kColorSpaceICCProfile);
    organization.iccProfile = bytes;
    ColorManager& cm = ColorManager::instance();
    (void)ColorManager::colorSpaceName(organization);
    (void)ColorManager::gammaOf(organization);
    if (!ColorManager::isUsableIcc(bytes))
        return 0;
    auto profile = cm.profileForColorSpace(organization);
    auto transform = cm.getTransform(profile, 1, 255, false, cm.builtInProfile(kColorSpaceProPhoto), 4, 1, false,
                                     ColorModelRGB, false);
    if (transform) {
        const unsigned char in[12] = {0, 0, 0, 255, 255, 255, 128, 64, 32, 1, 2, 3};
        float out[12] = {};
        ColorManager::doTransform(*transform, in, out, 4);
    }
    return 0;
}
