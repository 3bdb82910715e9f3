#include "platform/dng/DngIlluminant.h"

namespace platform {
namespace dng {

double illuminantTemperature(uint32_t code)
{
    switch (code) {
    case kIlluminantStandardA:
    case kIlluminantTungsten: return 2850.0;
    case kIlluminantIsoStudioTungsten: return 3200.0;
    case kIlluminantD50: return 5000.0;
    case kIlluminantD55:
    case kIlluminantDaylight:
    case kIlluminantFineWeather:
    case kIlluminantFlash:
    case kIlluminantStandardB: return 5500.0;
    case kIlluminantD65:
    case kIlluminantStandardC:
    case kIlluminantCloudyWeather: return 6500.0;
    case kIlluminantD75:
    case kIlluminantShade: return 7500.0;
    case kIlluminantDaylightFluorescent: return (5700.0 + 7100.0) * 0.5;
    case kIlluminantDayWhiteFluorescent: return (4600.0 + 5500.0) * 0.5;
    case kIlluminantCoolWhiteFluorescent:
    case kIlluminantFluorescent: return (3800.0 + 4500.0) * 0.5;
    case kIlluminantWhiteFluorescent: return (3250.0 + 3800.0) * 0.5;
    case kIlluminantWarmWhiteFluorescent: return (2600.0 + 3250.0) * 0.5;
    default: return 0.0;
    }
}

} // namespace dng
} // namespace platform
