#pragma once

#include <array>
#include <vector>

// Fixed colour data that raw, tone, film and render code share; each user builds its own for
// the length of one call. The reference profiles are built from their published primaries,
// white points and curves.
class ColorConversionContext
{
public:
    ColorConversionContext();
    void loadProfiles();

    // Keeps the hue of an RGB triple after a tone curve was applied to each channel alone: the
    // middle channel's output keeps its relative place between the smallest and the largest.
    static void hueStableTone(float& outR, float& outG, float& outB, float inR, float inG, float inB);

    std::vector<unsigned char> proPhotoProfile;
    std::vector<unsigned char> sRgbProfile;
    std::vector<unsigned char> adobeRgbProfile;
    std::vector<unsigned char> grayGamma18Profile;
    std::vector<unsigned char> grayGamma22Profile;
    std::array<float, 9> xyzD50ToProPhoto;
    std::array<float, 9> proPhotoToXyzD50;
    std::array<float, 2> d50WhiteXY;
    std::array<float, 2> d65WhiteXY;
    std::array<float, 9> xyzD50ToSRgb;
    std::array<float, 9> sRgbToXyzD50;
};

// The working colour spaces' matrices and whites in double precision (six entries of
// XYZ-to-RGB, RGB-to-XYZ and white XYZ), then the Bradford matrix and its inverse.
class ColorSpaceMatrixTable
{
public:
    struct Entry
    {
        std::array<double, 9> xyzToRgb;
        std::array<double, 9> rgbToXyz;
        std::array<double, 3> white;
    };
    typedef std::array<double, 9> Matrix;

    ColorSpaceMatrixTable();

    // The entry of a colour-space code: 1002 Adobe RGB, 1003 and 1103 ProPhoto, 1005 WideGamut
    // RGB, anything else sRGB.
    static int entryForCode(int code);
    Matrix bradfordAdaptation(const std::array<double, 3>& whiteFrom, const std::array<double, 3>& whiteTo) const;
    Matrix adaptationBetweenSpaces(int from, int to) const;
    // Destination XYZ-to-RGB x adaptation x source RGB-to-XYZ; the identity for equal codes.
    Matrix conversionMatrix(int from, int to) const;

    Entry entries[6];
    Matrix bradford;
    Matrix inverseBradford;
};
