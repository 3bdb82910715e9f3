#include "FrameworkLib/raw/ColorConversionContext.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <lcms2.h>

namespace {

typedef std::array<double, 9> M3;

M3 multiply(const M3& a, const M3& b)
{
    M3 r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double s = 0.0;
            for (int k = 0; k < 3; ++k)
                s += a[size_t(i * 3 + k)] * b[size_t(k * 3 + j)];
            r[size_t(i * 3 + j)] = s;
        }
    return r;
}

struct ProfileRecipe
{
    const char* description;
    bool gray;
    cmsCIEXYZ white;
    cmsCIEXYZ colorants[3];
    double gamma; // 0: the sRGB curve sampled at 1024 points
};

bool writeXYZ(cmsHPROFILE p, cmsTagSignature tag, const cmsCIEXYZ& v)
{
    return cmsWriteTag(p, tag, &v) != 0;
}

std::vector<unsigned char> buildProfile(const ProfileRecipe& r)
{
    cmsContext ctx = nullptr;
    cmsHPROFILE p = cmsCreateProfilePlaceholder(ctx);
    if (!p)
        return {};
    cmsSetProfileVersion(p, 2.1);
    cmsSetDeviceClass(p, cmsSigDisplayClass);
    cmsSetColorSpace(p, r.gray ? cmsSigGrayData : cmsSigRgbData);
    cmsSetPCS(p, cmsSigXYZData);

    cmsMLU* desc = cmsMLUalloc(ctx, 1);
    cmsMLUsetASCII(desc, "en", "US", r.description);
    cmsWriteTag(p, cmsSigProfileDescriptionTag, desc);
    cmsMLUfree(desc);
    cmsMLU* copyright = cmsMLUalloc(ctx, 1);
    cmsMLUsetASCII(copyright, "en", "US", "Built from published colorimetry");
    cmsWriteTag(p, cmsSigCopyrightTag, copyright);
    cmsMLUfree(copyright);
    writeXYZ(p, cmsSigMediaWhitePointTag, r.white);

    cmsToneCurve* curve = nullptr;
    if (r.gamma > 0.0) {
        curve = cmsBuildGamma(ctx, r.gamma);
    } else {
        cmsUInt16Number values[1024];
        for (int i = 0; i < 1024; ++i) {
            const double x = i / 1023.0;
            const double y = x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
            values[i] = cmsUInt16Number(std::lround(y * 65535.0));
        }
        curve = cmsBuildTabulatedToneCurve16(ctx, 1024, values);
    }
    if (r.gray) {
        cmsWriteTag(p, cmsSigGrayTRCTag, curve);
    } else {
        writeXYZ(p, cmsSigRedColorantTag, r.colorants[0]);
        writeXYZ(p, cmsSigGreenColorantTag, r.colorants[1]);
        writeXYZ(p, cmsSigBlueColorantTag, r.colorants[2]);
        cmsWriteTag(p, cmsSigRedTRCTag, curve);
        cmsLinkTag(p, cmsSigGreenTRCTag, cmsSigRedTRCTag);
        cmsLinkTag(p, cmsSigBlueTRCTag, cmsSigRedTRCTag);
    }
    cmsFreeToneCurve(curve);

    cmsUInt32Number size = 0;
    std::vector<unsigned char> bytes;
    if (cmsSaveProfileToMem(p, nullptr, &size) && size > 0) {
        bytes.resize(size);
        if (!cmsSaveProfileToMem(p, bytes.data(), &size))
            bytes.clear();
    }
    cmsCloseProfile(p);
    return bytes;
}

} // namespace

ColorConversionContext::ColorConversionContext()
    : xyzD50ToProPhoto{1.345887f, -0.255603f, -0.051037f, -0.54448f, 1.508096f, 0.020477f, 0.0f, 0.0f, 1.212268f},
      proPhotoToXyzD50{0.7977f, 0.1352f, 0.0313f, 0.288f, 0.7119f, 0.0001f, 0.0f, 0.0f, 0.8249f},
      d50WhiteXY{0.3457f, 0.3585f}, d65WhiteXY{0.3127f, 0.329f}, xyzD50ToSRgb{3.133603f, -1.616821f, -0.490742f,
                                                                              -0.97865f, 1.916061f,  0.033513f,
                                                                              0.072077f, -0.229066f, 1.405359f},
      sRgbToXyzD50{0.4361f, 0.3851f, 0.1431f, 0.2225f, 0.7169f, 0.0606f, 0.0139f, 0.0971f, 0.7141f}
{
    loadProfiles();
}

void ColorConversionContext::loadProfiles()
{
    // The profiles' own header and tag values, the curves from their published parameters.
    static const ProfileRecipe proPhoto{"ProPhoto RGB",
                                        false,
                                        {0.9642, 1.0, 0.8249},
                                        {{0.7977, 0.2880, 0.0}, {0.1352, 0.7119, 0.0}, {0.0313, 0.0001, 0.8249}},
                                        461.0 / 256.0};
    static const ProfileRecipe sRgb{"sRGB IEC61966-2.1",
                                    false,
                                    {0.9505, 1.0, 1.0891},
                                    {{0.4361, 0.2225, 0.0139}, {0.3851, 0.7169, 0.0971}, {0.1431, 0.0606, 0.7141}},
                                    0.0};
    static const ProfileRecipe adobeRgb{"Adobe RGB (1998)",
                                        false,
                                        {0.9505, 1.0, 1.0891},
                                        {{0.6097, 0.3111, 0.0195}, {0.2053, 0.6257, 0.0609}, {0.1492, 0.0632, 0.7446}},
                                        563.0 / 256.0};
    static const ProfileRecipe gray18{"Gray Gamma 1.8", true, {0.9505, 1.0, 1.0891}, {}, 461.0 / 256.0};
    static const ProfileRecipe gray22{"Gray Gamma 2.2", true, {0.9505, 1.0, 1.0891}, {}, 563.0 / 256.0};
    proPhotoProfile = buildProfile(proPhoto);
    sRgbProfile = buildProfile(sRgb);
    adobeRgbProfile = buildProfile(adobeRgb);
    grayGamma18Profile = buildProfile(gray18);
    grayGamma22Profile = buildProfile(gray22);
}

void ColorConversionContext::hueStableTone(float& outR, float& outG, float& outB, float inR, float inG, float inB)
{
    const float mx = std::max(inR, std::max(inG, inB));
    const float mn = std::min(inR, std::min(inG, inB));
    if (mx == mn)
        return;
    float* outs[3] = {&outR, &outG, &outB};
    const float ins[3] = {inR, inG, inB};
    static const int pairs[6][2] = {{0, 1}, {0, 2}, {1, 0}, {1, 2}, {2, 0}, {2, 1}};
    for (const auto& pr : pairs) {
        if (ins[pr[0]] == mx && ins[pr[1]] == mn) {
            const int mid = 3 - pr[0] - pr[1];
            *outs[mid] = *outs[pr[1]] + (ins[mid] - mn) / (mx - mn) * (*outs[pr[0]] - *outs[pr[1]]);
            return;
        }
    }
}

ColorSpaceMatrixTable::ColorSpaceMatrixTable()
    : entries{{{3.2404542, -1.5371385, -0.4985314, -0.969266, 1.8760108, 0.041556, 0.0556434, -0.2040259, 1.0572252},
               {0.412453, 0.35758, 0.180423, 0.212671, 0.71516, 0.072169, 0.019334, 0.119193, 0.950227},
               {0.950456, 1.0, 1.088754}},
              {{3.1338561, -1.6168667, -0.4906146, -0.9787684, 1.9161415, 0.033454, 0.0719453, -0.2289914, 1.4052427},
               {0.4360747, 0.3850649, 0.1430804, 0.2225045, 0.7168786, 0.0606169, 0.0139322, 0.0971045, 0.7141733},
               {0.96422, 1.0, 0.82521}},
              {{2.041369, -0.5649464, -0.3446944, -0.969266, 1.8760108, 0.041556, 0.0134474, -0.1183897, 1.0154096},
               {0.5767309, 0.185554, 0.1881852, 0.2973769, 0.6273491, 0.0752741, 0.0270343, 0.0706872, 0.9911085},
               {0.95047, 1.0, 1.08883}},
              {{1.9624274, -0.6105343, -0.3413404, -0.9787684, 1.9161415, 0.033454, 0.0286869, -0.1406752, 1.3487655},
               {0.6097559, 0.2052401, 0.149224, 0.3111242, 0.625656, 0.0632197, 0.0194811, 0.0608902, 0.7448387},
               {0.96422, 1.0, 0.82521}},
              {{1.3459433, -0.2556075, -0.0511118, -0.5445989, 1.5081673, 0.0205351, 0, 0, 1.2118128},
               {0.7976749, 0.1351917, 0.0313534, 0.2880402, 0.7118741, 0.0000857, 0, 0, 0.82521},
               {0.96422, 1.0, 0.82521}},
              {{1.4628067, -0.1840623, -0.2743606, -0.5217933, 1.4472381, 0.0677227, 0.0349342, -0.096893, 1.2884099},
               {0.7161046, 0.1009296, 0.1471858, 0.2581874, 0.7249378, 0.0168748, 0, 0.0517813, 0.7734287},
               {0.96422, 1.0, 0.82521}}},
      bradford{0.8951, 0.2664, -0.1614, -0.7502, 1.7135, 0.0367, 0.0389, -0.0685, 1.0296},
      inverseBradford{0.9869929, -0.1470543, 0.1599627, 0.4323053, 0.5183603,
                      0.0492912, -0.0085287, 0.0400428, 0.9684867}
{}

int ColorSpaceMatrixTable::entryForCode(int code)
{
    switch (code) {
    case 1002: return 2;
    case 1003:
    case 1103: return 4;
    case 1005: return 5;
    default: return 0;
    }
}

ColorSpaceMatrixTable::Matrix ColorSpaceMatrixTable::bradfordAdaptation(const std::array<double, 3>& from,
                                                                        const std::array<double, 3>& to) const
{
    double r[3];
    for (int k = 0; k < 3; ++k) {
        const double rf = bradford[size_t(k * 3)] * from[0] + bradford[size_t(k * 3 + 1)] * from[1]
            + bradford[size_t(k * 3 + 2)] * from[2];
        const double rt = bradford[size_t(k * 3)] * to[0] + bradford[size_t(k * 3 + 1)] * to[1]
            + bradford[size_t(k * 3 + 2)] * to[2];
        r[k] = rt / rf;
    }
    Matrix a{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double s = 0.0;
            for (int k = 0; k < 3; ++k)
                s += inverseBradford[size_t(i * 3 + k)] * r[k] * bradford[size_t(k * 3 + j)];
            a[size_t(i * 3 + j)] = s;
        }
    return a;
}

ColorSpaceMatrixTable::Matrix ColorSpaceMatrixTable::adaptationBetweenSpaces(int from, int to) const
{
    if (from == to)
        return {1, 0, 0, 0, 1, 0, 0, 0, 1};
    return bradfordAdaptation(entries[entryForCode(from)].white, entries[entryForCode(to)].white);
}

ColorSpaceMatrixTable::Matrix ColorSpaceMatrixTable::conversionMatrix(int from, int to) const
{
    if (from == to)
        return {1, 0, 0, 0, 1, 0, 0, 0, 1};
    return multiply(multiply(entries[entryForCode(to)].xyzToRgb, adaptationBetweenSpaces(from, to)),
                    entries[entryForCode(from)].rgbToXyz);
}
