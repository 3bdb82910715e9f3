#include "FrameworkLib/raw/CameraColorValues.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "FrameworkLib/core/ApplicationLog.h"
#include "FrameworkLib/imageio/DngInfoRecord.h"
#include "FrameworkLib/raw/LibRawAdapter.h"
#include "FrameworkLib/raw/RawFileAccess.h"
#include "platform/dng/DngColorConversion.h"
#include "platform/dng/DngError.h"
#include "platform/dng/DngNegative.h"

using namespace platform::dng;

const char kCameraCalibrationSignature[] = "com.kessrow.strovan.cameracalibration";

namespace {

constexpr double kMultiplierThreshold = 0.1;
constexpr double kUnusableWhiteX = 0.3324, kUnusableWhiteY = 0.3474;
constexpr double kNoProfileWhiteX = 0.3457, kNoProfileWhiteY = 0.3585;

double roundToMillionth(double v)
{
    return std::round(v * 1000000.0) / 1000000.0;
}

} // namespace

CameraIsoParameters InterpolateByISO(const std::vector<CameraIsoParameters>& parameters, double iso)
{
    CameraIsoParameters answer;
    answer.iso = iso;
    if (parameters.empty())
        return answer;
    std::vector<CameraIsoParameters> sorted = parameters;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const CameraIsoParameters& a, const CameraIsoParameters& b) { return a.iso < b.iso; });
    size_t f = 0;
    for (size_t i = 0; i < sorted.size(); ++i)
        if (sorted[i].iso <= iso)
            f = i;
    size_t g = sorted.size() - 1;
    for (size_t i = 0; i < sorted.size(); ++i)
        if (sorted[i].iso >= iso) {
            g = i;
            break;
        }
    const CameraIsoParameters* take = nullptr;
    if (sorted[f].iso >= iso) {
        take = &sorted[f];
    } else if (sorted[g].iso > iso) {
        const double t = (iso - sorted[f].iso) / (sorted[g].iso - sorted[f].iso);
        answer.baselineExposure
            = sorted[f].baselineExposure + t * (sorted[g].baselineExposure - sorted[f].baselineExposure);
        answer.shadowScale = sorted[f].shadowScale + t * (sorted[g].shadowScale - sorted[f].shadowScale);
        return answer;
    } else {
        take = &sorted[g];
    }
    answer.baselineExposure = take->baselineExposure;
    answer.shadowScale = take->shadowScale;
    return answer;
}

void applyCameraProfileColors(const CameraProfile& profile, DngInfoRecord& record)
{
    const std::shared_ptr<LibRawInfoProxy> info = record.libRawInfo();
    if (!info)
        throw 0;
    const int channels = profile.colorChannels;
    if (channels != 1 && channels != 3 && channels != 4)
        throwDngError(kDngErrorBadFormat);

    DngNegative negative;
    negative.setColorimetricReference(0);
    negative.setColorChannels(uint32_t(channels));
    if (!profile.analogBalance.isEmpty())
        negative.setAnalogBalance(profile.analogBalance);
    negative.setCameraCalibration1(profile.cameraCalibration1);
    negative.setCameraCalibration2(profile.cameraCalibration2);
    negative.setCameraCalibrationSignature(kCameraCalibrationSignature);

    // The neutral of the as-shot multipliers, worked out first: a four-component file carries
    // it as the negative's analog balance, which the stored negative and the colour
    // conversion must both see.
    bool haveWhite = false;
    DngVector neutral(channels);
    if (!profile.monochrome) {
        double m[4];
        for (int i = 0; i < 4; ++i)
            m[i] = info->cameraMultipliers[i];
        if (m[0] > kMultiplierThreshold) {
            for (int i = 1; i < 4; ++i)
                if (m[i] <= kMultiplierThreshold)
                    m[i] = m[i - 1];
            const double mn = *std::min_element(m, m + 4);
            haveWhite = true;
            for (int i = 0; i < std::min(channels, 4); ++i) {
                neutral[i] = roundToMillionth(mn / m[i]);
                haveWhite = haveWhite && neutral[i] > 0.0;
            }
            if (haveWhite && info->invertAnalogBalance) {
                DngVector balance(channels);
                for (int i = 0; i < channels; ++i)
                    balance[i] = 1.0 / neutral[i];
                negative.setAnalogBalance(balance);
                neutral = DngVector::identity(channels);
            }
        }
    }

    record.setNegativeInfo(negative);
    if (profile.dngCameraProfile)
        record.setCameraProfile(*profile.dngCameraProfile);

    if (!profile.monochrome) {
        double x = kUnusableWhiteX, y = kUnusableWhiteY;
        // A camera whose profile cannot describe its channels has no colour conversion: its
        // white stays the fixed one rather than failing the read.
        const DngCameraProfile* dngProfile = profile.dngCameraProfile.get();
        if (haveWhite && channels > 1 && dngProfile && dngProfile->isValidForChannels(channels)) {
            DngColorConversion spec(negative, dngProfile);
            const DngXY xy = spec.neutralToXY(neutral);
            x = xy.x;
            y = xy.y;
        }
        record.setWhiteXY(x, y);
    }

    record.setIso(int(info->isoSpeed));
    const CameraIsoParameters p = InterpolateByISO(profile.parametersForISO, double(info->isoSpeed));
    record.setBaselineBlack(p.shadowScale * 5.0 * 0.001);
    if (info->exposureShift >= -998.0f)
        record.setBaselineExposure(double(-0.57f - info->exposureShift));
    else
        record.setBaselineExposure(double(float(p.baselineExposure)));
    record.setNeutralTemperature(profile.ksNeutralTemperature);
    record.setNeutralTint(profile.ksNeutralTint);
    record.setNeutralExposure(profile.ksNeutralExposure);
    record.setNeutralContrast(profile.ksNeutralContrast);
    record.setNeutralSaturation(profile.ksNeutralSaturation);
}

std::shared_ptr<LibRawInfoProxy> libRawInfoFromFacts(const LibRawFacts& facts)
{
    auto info = std::make_shared<LibRawInfoProxy>();
    info->isoSpeed = facts.isoSpeed;
    info->exposureShift = facts.exposureShift;
    for (size_t i = 0; i < 4; ++i) {
        info->cameraMultipliers[i] = facts.cameraMultipliers[i];
        info->preMultipliers[i] = facts.preMultipliers[i];
    }
    return info;
}

bool rawWhitePoint(const QString& path, std::pair<double, double>& xy)
{
    xy = {kNoProfileWhiteX, kNoProfileWhiteY};
    std::shared_ptr<RawDecoder> decoder = createLibRaw();
    if (openRawFile(path, *decoder, nullptr) != LIBRAW_SUCCESS)
        return false;
    const LibRawFacts facts = readLibRawFacts(*decoder);
    const auto profile = findCameraProfile(facts.make, facts.model);
    if (profile && profile->supported) {
        DngInfoRecord record;
        record.setLibRawInfo(libRawInfoFromFacts(facts));
        try {
            applyCameraProfileColors(*profile, record);
            xy = record.whiteXY();
        } catch (const DngException& e) {
            logMessage(QStringLiteral("rawWhitePoint: camera colour values of %1 failed (%2)").arg(path).arg(e.code()));
            xy = {kUnusableWhiteX, kUnusableWhiteY};
        }
    }
    return true;
}
