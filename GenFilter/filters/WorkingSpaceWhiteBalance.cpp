#include "GenFilter/filters/WorkingSpaceWhiteBalance.h"

#include <memory>

#include "GenFilter/filters/ToneKernelHelpers.h"
#include "kslib/KSImageBuffer.h"
#include "platform/dng/ColorTemperature.h"
#include "platform/dng/DngCameraProfile.h"
#include "platform/dng/DngColorConversion.h"
#include "platform/dng/DngIlluminant.h"
#include "platform/dng/DngNegative.h"
#include "platform/dng/DngProPhotoSpace.h"

using namespace platform::dng;

namespace {

// The published XYZ-to-linear-RGB matrices of the working spaces, with their whites.
struct WorkingSpace
{
    double xyzToRgb[9];
    DngXY white;
};

const WorkingSpace kSRGB{
    {3.2404542, -1.5371385, -0.4985314, -0.9692660, 1.8760108, 0.0415560, 0.0556434, -0.2040259, 1.0572252},
    kD65xy};
const WorkingSpace kAdobeRGB{
    {2.0413690, -0.5649464, -0.3446944, -0.9692660, 1.8760108, 0.0415560, 0.0134474, -0.1183897, 1.0154096},
    kD65xy};
const WorkingSpace kProPhoto{{1.3459433, -0.2556075, -0.0511118, -0.5445989, 1.5081673, 0.0205351, 0.0, 0.0, 1.2118128},
                             kD50xy};
const WorkingSpace kWideGamut{
    {1.4628067, -0.1840623, -0.2743606, -0.5217933, 1.4472381, 0.0677227, 0.0349342, -0.0968930, 1.2884099},
    kD50xy};

bool isProPhoto(int code)
{
    return code == 1003 || code == 1103;
}

const WorkingSpace& workingSpace(int code)
{
    if (code == 1002)
        return kAdobeRGB;
    if (isProPhoto(code))
        return kProPhoto;
    if (code == 1005)
        return kWideGamut;
    return kSRGB;
}

// Linear RGB of `code` to linear ProPhoto, both whites adapted to D50; the identity between
// the two ProPhoto codes.
DngMatrix rgbToProPhoto(int code)
{
    if (isProPhoto(code))
        return DngMatrix::identity(3);
    const WorkingSpace& s = workingSpace(code);
    const DngMatrix toXYZ = invert(DngMatrix(3, 3, s.xyzToRgb));
    return DngProPhotoSpace::fromPCS() * mapWhiteMatrix(s.white, kD50xy) * toXYZ;
}

} // namespace

ChromaticityXY temperatureTintToXy(float temperature, float tint)
{
    const float t = tonekernels::clampRange(temperature, 1000.0f, 100000.0f);
    const float n = tint == tint ? tonekernels::clampRange(tint, -3000.0f, 3000.0f) : 0.0f;
    const DngXY xy = xyFromTemperatureTint({double(t), double(n)});
    return {float(xy.x), float(xy.y)};
}

void whiteBalanceMatrix(int colorSpace, std::vector<float>& matrix, std::vector<float>& white, float temperature,
                        float tint)
{
    if (matrix.size() < 9)
        matrix.resize(9);
    if (white.size() < 3)
        white.resize(3);
    const ChromaticityXY xy = temperatureTintToXy(temperature, tint);

    // The working space as a one-illuminant camera whose channels are its own primaries.
    const WorkingSpace& space = workingSpace(colorSpace);
    auto profile = std::make_shared<DngCameraProfile>();
    profile->setCalibrationIlluminant1(kIlluminantD50);
    profile->setCalibrationIlluminant2(kIlluminantD50);
    profile->setColorMatrix1(DngMatrix(3, 3, space.xyzToRgb));
    profile->setColorMatrix2(DngMatrix(3, 3, space.xyzToRgb));
    DngNegative negative;
    negative.setColorChannels(3);
    DngColorConversion spec(negative, profile.get());
    spec.setWhiteXY({double(xy.x), double(xy.y)});

    for (int i = 0; i < 3; ++i)
        white[size_t(i)] = float(spec.cameraWhite()[i]);
    const DngMatrix m = rgbToProPhoto(colorSpace) * DngProPhotoSpace::fromPCS() * spec.cameraToPCS();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            matrix[size_t(3 * r + c)] = float(m(r, c));
}

void mixRgbPreservingHighlights(const float* inR, const float* inG, const float* inB, float* outR, float* outG,
                                float* outB, size_t count, const float levels[3], const float m[9])
{
    const float l0 = levels[0], l1 = levels[1], l2 = levels[2];
    const float w0 = 0.3f * m[0] + 0.6f * m[3] + 0.1f * m[6];
    const float w1 = 0.3f * m[1] + 0.6f * m[4] + 0.1f * m[7];
    const float w2 = 0.3f * m[2] + 0.6f * m[5] + 0.1f * m[8];
    for (size_t i = 0; i < count; ++i) {
        const float rr = inR[i], gg = inG[i], bb = inB[i];
        const float a = rr < l0 ? rr : l0, b = gg < l1 ? gg : l1, c = bb < l2 ? bb : l2;
        float r = m[0] * a + m[1] * b + m[2] * c;
        float g = m[3] * a + m[4] * b + m[5] * c;
        float bl = m[6] * a + m[7] * b + m[8] * c;
        r = r > 0.0f ? r : 0.0f;
        g = g > 0.0f ? g : 0.0f;
        bl = bl > 0.0f ? bl : 0.0f;
        if (rr > l0 || gg > l1 || bb > l2) {
            // With nothing left to scale (all three mixed to 0) the pixel stays black.
            const float lum = 0.3f * r + 0.6f * g + 0.1f * bl;
            if (lum > 0.0f) {
                const float k = (w0 * rr + w1 * gg + w2 * bb) / lum;
                r *= k;
                g *= k;
                bl *= k;
            }
        }
        outR[i] = r;
        outG[i] = g;
        outB[i] = bl;
    }
}

void writeFloatRgbTile(const KSImageBuffer& source, KSImageBuffer& destination, const IntRect& limit, bool clamp)
{
    if (source.sampleBytes != 4 || source.organization.channelCount < 3 || destination.organization.channelCount < 3
        || source.organization.IsPlanar() || destination.organization.IsPlanar())
        return;
    IntRect area = destination.bounds.Intersection(source.bounds);
    if (limit.Area() >= 2)
        area = area.Intersection(limit);
    if (area.IsEmpty())
        return;
    const int w = area.Width();
    const int sp = source.pixelStride, dp = destination.pixelStride;
    for (int y = area.top; y < area.bottom; ++y) {
        const float* s = reinterpret_cast<const float*>(source.PixelAddress(area.left, y));
        if (destination.sampleBytes == 2) {
            const int top = destination.maxValue > 0 && destination.maxValue <= 65535 ? destination.maxValue : 32768;
            const float scale = float(top);
            unsigned short* d = reinterpret_cast<unsigned short*>(destination.PixelAddress(area.left, y));
            for (int x = 0; x < w; ++x, s += sp, d += dp)
                for (int c = 0; c < 3; ++c)
                    d[c] = (unsigned short)tonekernels::toIntClamped(s[c] * scale, 0, top);
        } else if (destination.sampleBytes == 4) {
            float* d = reinterpret_cast<float*>(destination.PixelAddress(area.left, y));
            for (int x = 0; x < w; ++x, s += sp, d += dp)
                for (int c = 0; c < 3; ++c)
                    d[c] = clamp ? tonekernels::clamp01(s[c]) : s[c];
        } else {
            return;
        }
    }
}
