#include "FrameworkLib/raw/TempTintUtils.h"

#include <cmath>
#include <cstdint>
#include <exception>
#include <memory>

#include "FrameworkLib/color/ColorManager.h"
#include "FrameworkLib/core/ApplicationLog.h"
#include "FrameworkLib/imageio/DngInfoRecord.h"
#include "FrameworkLib/raw/CameraColorModel.h"
#include "kslib/KSImageBuffer.h"
#include "platform/dng/DngCameraProfile.h"
#include "platform/dng/DngColorConversion.h"
#include "platform/dng/DngError.h"
#include "platform/dng/DngNegative.h"

namespace TempTintUtils {

namespace {

using platform::dng::kIsotemperatureLines;

float miredAt(int index)
{
    return float(kIsotemperatureLines[index].mired);
}

float clampPosition(float p)
{
    return p < -100.0f ? -100.0f : (p > 100.0f ? 100.0f : p);
}

// One slider moved by a percentage of the way towards either end.
float movedPosition(float s, double percent)
{
    double a = percent / 100.0;
    a = a < -1.0 ? -1.0 : (a > 1.0 ? 1.0 : a);
    if (a >= 0.0)
        return float(double(s) + (100.0 - double(s)) * a);
    return float(-100.0 + (double(s) + 100.0) * (1.0 + a));
}

// XYZ to working RGB of the spaces the eyedropper meets, rows of the colour matrix.
const float* xyzToWorkingRgb(int colorSpace)
{
    static const float adobe[9] = {2.0413690f, -0.5649464f, -0.3446944f, -0.9692660f, 1.8760108f,
                                   0.0415560f, 0.0134474f,  -0.1183897f, 1.0154096f};
    static const float proPhoto[9]
        = {1.3459433f, -0.2556075f, -0.0511118f, -0.5445989f, 1.5081673f, 0.0205351f, 0.0f, 0.0f, 1.2118128f};
    static const float wide[9] = {1.4628067f, -0.1840623f, -0.2743606f, -0.5217933f, 1.4472381f,
                                  0.0677227f, 0.0349342f,  -0.0968930f, 1.2884099f};
    static const float srgb[9] = {3.2404542f, -1.5371385f, -0.4985314f, -0.9692660f, 1.8760108f,
                                  0.0415560f, 0.0556434f,  -0.2040259f, 1.0572252f};
    switch (colorSpace) {
    case kColorSpaceAdobeRGB: return adobe;
    case kColorSpaceProPhoto:
    case kColorSpaceLinearProPhoto: return proPhoto;
    case kColorSpaceWideGamutRGB: return wide;
    default: return srgb;
    }
}

bool rawSliderPercents(const float neutral[3], const DngInfoRecord& record, float& temperatureValue, float& tintValue)
{
    using namespace platform::dng;
    try {
        DngNegative negative;
        record.negativeInfo(negative);
        DngCameraProfile profile;
        record.cameraProfile(profile);
        DngColorConversion spec(negative, &profile);
        DngVector n(3);
        for (int c = 0; c < 3; ++c)
            n[c] = double(neutral[c]);
        n.round(1000000.0);
        const auto white = record.whiteXY();
        const TempTint start = temperatureTintFromXY(DngXY{white.first, white.second});
        const TempTint target = temperatureTintFromXY(spec.neutralToXY(n));
        const auto percents = sliderPercentsBetween(start, target);
        temperatureValue = float(percents.first);
        tintValue = float(percents.second);
        return true;
    } catch (const DngException& e) {
        // A neutral with a zero channel has no white; the eyedropper then keeps the sliders.
        logMessage(QStringLiteral("White balance from a neutral failed: %1").arg(QString::fromLatin1(e.what())));
        return false;
    }
}

} // namespace

std::pair<float, float> sliderPositionsForTempTint(float temperature, float tint)
{
    const float m = temperature < 2000.0f ? 500.0f : 1000000.0f / (temperature > 50000.0f ? 50000.0f : temperature);
    float index = 12.0f;
    for (int k = 0; k < platform::dng::kIsotemperatureLineCount - 1; ++k) {
        const float lo = miredAt(k), hi = miredAt(k + 1);
        if (m >= lo && m < hi) {
            index = float(k) + (m - lo) / (hi - lo);
            break;
        }
    }
    return {clampPosition((14.0f - index) * 100.0f / 12.0f), clampPosition(tint * 100.0f / 150.0f)};
}

std::pair<float, float> tempTintForSliderPositions(float temperaturePosition, float tintPosition)
{
    float i = temperaturePosition / -100.0f * 12.0f + 14.0f;
    i = i > 2.0f ? (i < 26.0f ? i : 26.0f) : 2.0f; // NaN to 2
    const float lo = std::floor(i), hi = std::ceil(i);
    const float m = lo == hi ? miredAt(int(lo)) : miredAt(int(lo)) * (hi - i) + miredAt(int(hi)) * (i - lo);
    return {1000000.0f / m, tintPosition * 150.0f / 100.0f};
}

void applyTempTintSliders(TempTint& pair, double temperaturePercent, double tintPercent)
{
    const auto positions = sliderPositionsForTempTint(float(pair.temperature), float(pair.tint));
    const auto moved = tempTintForSliderPositions(movedPosition(positions.first, temperaturePercent),
                                                  movedPosition(positions.second, tintPercent));
    pair.temperature = double(moved.first);
    pair.tint = double(moved.second);
}

void solveSliderPercents(const TempTint& start, const TempTint& target, TempTint& low, TempTint& high)
{
    // Each pass halves both intervals, so 200 narrows below 1e-6 in under 30 passes; the
    // bound only guards against a NaN that never compares as narrow.
    for (int pass = 0; pass < 200; ++pass) {
        if (high.temperature - low.temperature < 1e-6 && high.tint - low.tint < 1e-6)
            break;
        const TempTint mid{(low.temperature + high.temperature) / 2.0, (low.tint + high.tint) / 2.0};
        TempTint v = start;
        applyTempTintSliders(v, mid.temperature, mid.tint);
        if (v.temperature > target.temperature)
            high.temperature = mid.temperature;
        else
            low.temperature = mid.temperature;
        if (v.tint > target.tint)
            high.tint = mid.tint;
        else
            low.tint = mid.tint;
    }
    const TempTint mid{(low.temperature + high.temperature) / 2.0, (low.tint + high.tint) / 2.0};
    low = mid;
    high = mid;
}

std::pair<double, double> sliderPercentsBetween(const TempTint& start, const TempTint& target)
{
    TempTint low{-100.0, -100.0}, high{100.0, 100.0};
    solveSliderPercents(start, target, low, high);
    return {low.temperature, low.tint};
}

bool sliderValuesForNeutral(const float neutral[3], int colorSpace, const DngInfoRecord& record,
                            float& temperatureValue, float& tintValue)
{
    if (!record.values().isEmpty())
        return rawSliderPercents(neutral, record, temperatureValue, tintValue);

    CameraColorModel::Input input;
    input.channels = 3;
    input.temperature1 = 5000.0f;
    input.temperature2 = 5000.0f;
    const float* m = xyzToWorkingRgb(colorSpace);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            input.colorMatrix1[size_t(r)][size_t(c)] = m[r * 3 + c];
    input.colorMatrix2 = input.colorMatrix1;
    const CameraColorModel model(input);
    CameraColorModel::Neutral n{};
    for (int c = 0; c < 3; ++c) {
        const float v = neutral[c];
        n[size_t(c)] = v < 1.0f / 255.0f ? 1.0f / 255.0f : (v > 1.0f ? 1.0f : v); // NaN to 1/255
    }
    const auto tt = model.xyToTemperatureTint(model.neutralToXY(n));
    const auto positions = sliderPositionsForTempTint(tt.temperature, tt.tint);
    temperatureValue = positions.first;
    tintValue = positions.second;
    return true;
}

bool pickWhiteBalance(const KSImageBuffer& region, const DngInfoRecord& record, float& temperatureValue,
                      float& tintValue)
{
    if (region.bounds.IsEmpty() || !region.data)
        return false;
    PixelOrganization org = region.organization;
    if (org.colorSpace == kColorSpaceICCProfile)
        org.iccProfile.reset();
    org.colorSpace = kColorSpaceLinearProPhoto;
    KSImageBuffer converted(org, region.bounds, 2, false);
    converted.maxValue = 32768;

    ColorManager& manager = ColorManager::instance();
    const bool cameraNative = region.organization.colorSpace == kColorSpaceLinearCamera;
    const auto source = cameraNative ? makeNullColorProfile() : manager.profileForColorSpace(region.organization);
    const auto destination = cameraNative ? source : manager.builtInProfile(kColorSpaceLinearProPhoto);
    const int model = org.colorChannels >= 3 ? ColorModelRGB : ColorModelGray;
    const auto transform
        = manager.getTransform(source, region.sampleBytes, region.FullScale(), region.organization.hasOpacity,
                               destination, 2, 32768, org.hasOpacity, model, true);
    if (!transform || !ColorManager::transformImage(transform, region, converted)) {
        logMessage(QStringLiteral("White balance pick: no colour transform for the picked region"));
        return false;
    }

    // Channel offsets of red, green and blue; a grey region reads its one sample three times.
    const int first = org.FirstColorIndex();
    const int channels = org.colorChannels >= 3 ? 3 : 1;
    auto sampleAt = [&](int x, int y, int c) {
        const auto* p
            = reinterpret_cast<const uint16_t*>(converted.SampleAddress(x, y, first + (channels == 3 ? c : 0)));
        return int(*p);
    };
    const IntRect& b = converted.bounds;
    const int cx = b.left + (b.Width() - 1) / 2, cy = b.top + (b.Height() - 1) / 2;
    const int centre[3] = {sampleAt(cx, cy, 0), sampleAt(cx, cy, 1), sampleAt(cx, cy, 2)};
    const int threshold = int(std::floor(0.2 * 32768.0 + 0.5));
    int64_t sums[3] = {0, 0, 0};
    int64_t count = 0;
    for (int y = b.top; y < b.bottom; ++y) {
        for (int x = b.left; x < b.right; ++x) {
            const int p[3] = {sampleAt(x, y, 0), sampleAt(x, y, 1), sampleAt(x, y, 2)};
            const int d = (std::abs(p[0] - centre[0]) + std::abs(p[1] - centre[1]) + std::abs(p[2] - centre[2])) / 3;
            if (d < threshold) {
                for (int c = 0; c < 3; ++c)
                    sums[c] += p[c];
                ++count;
            }
        }
    }
    if (count == 0 || (sums[0] == 0 && sums[1] == 0 && sums[2] == 0))
        return false;
    float means[3];
    for (int c = 0; c < 3; ++c)
        means[c] = float(double(sums[c]) / (32768.0 * double(count)));
    if (!(means[0] < 0.8f && means[1] < 0.8f && means[2] < 0.8f))
        return false;
    return sliderValuesForNeutral(means, kColorSpaceLinearProPhoto, record, temperatureValue, tintValue);
}

} // namespace TempTintUtils
