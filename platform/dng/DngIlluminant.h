#pragma once

#include <cstdint>

namespace platform {
namespace dng {

// EXIF light-source codes that DNG profiles name as calibration illuminants.
enum DngIlluminant : uint32_t
{
    kIlluminantUnknown = 0,
    kIlluminantDaylight = 1,
    kIlluminantFluorescent = 2,
    kIlluminantTungsten = 3,
    kIlluminantFlash = 4,
    kIlluminantFineWeather = 9,
    kIlluminantCloudyWeather = 10,
    kIlluminantShade = 11,
    kIlluminantDaylightFluorescent = 12,
    kIlluminantDayWhiteFluorescent = 13,
    kIlluminantCoolWhiteFluorescent = 14,
    kIlluminantWhiteFluorescent = 15,
    kIlluminantWarmWhiteFluorescent = 16,
    kIlluminantStandardA = 17,
    kIlluminantStandardB = 18,
    kIlluminantStandardC = 19,
    kIlluminantD55 = 20,
    kIlluminantD65 = 21,
    kIlluminantD75 = 22,
    kIlluminantD50 = 23,
    kIlluminantIsoStudioTungsten = 24,
    kIlluminantOther = 255,
};

// The nominal temperature in kelvin of a calibration illuminant (A is 2850, not 2856);
// 0 for unknown codes. 0 makes a profile single-illuminant.
//
// Code 255 ("other") describes its light by a spectrum or white point stored in tags of
// newer files that this layer does not keep; it counts as unknown (0), which makes such a
// profile fall back to its first illuminant's matrices rather than guess a temperature.
double illuminantTemperature(uint32_t code);

} // namespace dng
} // namespace platform
