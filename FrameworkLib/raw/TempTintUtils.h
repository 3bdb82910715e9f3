#pragma once

#include <utility>

#include "platform/dng/ColorTemperature.h"

class DngInfoRecord;
class KSImageBuffer;

// White balance in its two forms: a temperature (kelvin) and tint pair, and the positions of
// the two white-balance sliders of the basic panel (each -100..100). On top of them: the
// relative move that the 'CFte' and 'CFti' percentages express, the search for the
// percentages between two white balances, and the eyedropper's sampling of a picked region.
// Free functions without state; they may run on any thread at once.
namespace TempTintUtils {

using TempTint = platform::dng::TemperatureTint;

// Temperature slider <-> position in the isotemperature table: index 14 - 12 s / 100, so 0 is
// 5000 K, +100 is 50000 K and -100 is 2000 K. Tint position = tint x 100 / 150.
std::pair<float, float> sliderPositionsForTempTint(float temperature, float tint);
std::pair<float, float> tempTintForSliderPositions(float temperaturePosition, float tintPosition);

// Moves the pair in place by two percentages (each -100..100, beyond acts as the end) of the
// way from the current slider positions towards either end. The pair passes through slider
// space, so even 0 % clamps it to 2000..50000 K and -150..150.
void applyTempTintSliders(TempTint& pair, double temperaturePercent, double tintPercent);

// Bisection of both percentages at once: narrows low and high (in place) until the start pair
// moved by them meets the target in both components within 1e-6; both end as the midpoint.
void solveSliderPercents(const TempTint& start, const TempTint& target, TempTint& low, TempTint& high);
// The percentages (temperature, tint) that move start to target.
std::pair<double, double> sliderPercentsBetween(const TempTint& start, const TempTint& target);

// The slider values that make a linear colour neutral: percentages relative to the record's
// white balance when the record holds values (a raw-developed image), absolute positions
// through the working space's primaries (colour-space code) otherwise. False, outputs
// untouched, when the raw colour data cannot find a white for the colour (a zero channel).
bool sliderValuesForNeutral(const float neutral[3], int colorSpace, const DngInfoRecord& record,
                            float& temperatureValue, float& tintValue);

// The eyedropper: converts the picked region to 16-bit linear ProPhoto, averages the pixels
// that lie near the centre pixel's colour (mean absolute difference below 0.2 of full scale),
// and, unless a mean reaches 0.8 (blown out), answers the slider values of that mean. False,
// outputs untouched, for an empty or all-black region, when no colour transform can be made
// for it, or when the mean is blown out.
bool pickWhiteBalance(const KSImageBuffer& region, const DngInfoRecord& record, float& temperatureValue,
                      float& tintValue);

} // namespace TempTintUtils
