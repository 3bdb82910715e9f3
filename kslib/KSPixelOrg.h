#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Meaning of a pixel's colour samples. Shared with KSColor.
enum ColorModel : int32_t
{
    ColorModelRGB = 0,
    ColorModelHSB = 1,
    ColorModelCMYK = 2,
    ColorModelLab = 3,
    ColorModelGray = 4,
    ColorModelPlanar = 100, // every channel in a plane of its own
    ColorModelDuotone = 500,
    ColorModelUnspecified = 666 // single-channel images; matches every model in image copies
};

// Colour-space codes of an organisation; the colour-management subsystem gives the built-in
// spaces their profiles. Stored as a plain 32-bit number: other codes may come from files.
enum ColorSpaceCode : int32_t
{
    kColorSpaceSRGB = 1000,
    kColorSpaceAdobeRGB = 1002,
    kColorSpaceProPhoto = 1003,
    kColorSpaceWideGamutRGB = 1005,
    kColorSpaceLinearCamera = 1006, // camera data: never colour-converted
    kColorSpaceLinearProPhoto = 1103,
    kColorSpaceICCProfile = 5000, // the space the organisation's own profile bytes describe
    kColorSpaceNone = 9999,
};

// What the samples of a pixel mean. Value type; channelCount always equals
// colorChannels plus one when there is an opacity channel.
class PixelOrganization
{
public:
    ColorModel colorModel = ColorModelUnspecified;
    int32_t colorChannels = 1;
    bool hasOpacity = false;
    int32_t opacityKind = 1;
    int32_t opacityLast = 1; // 1: opacity after the colour samples; 0: before them
    int32_t channelCount = 1;
    int32_t orientation = 0; // Exif orientation code 1..8, 0 = none given
    int32_t colorSpace = kColorSpaceNone;
    std::shared_ptr<const std::vector<unsigned char>> iccProfile; // shared, never duplicated by a copy
    std::vector<unsigned char> extraData;
    std::string name;

    // The single-channel organisation.
    PixelOrganization() = default;
    PixelOrganization(ColorModel model, int colourChannels, bool opacity, int32_t space = kColorSpaceNone);
    PixelOrganization(const PixelOrganization& o);
    PixelOrganization& operator=(const PixelOrganization& o);
    // Copy with a new opacity flag.
    PixelOrganization(const PixelOrganization& o, bool opacity);
    // Copy with new colour channels and colour model.
    PixelOrganization(const PixelOrganization& o, int colourChannels, ColorModel model);

    bool IsPlanar() const { return colorModel == ColorModelPlanar; }
    // Index of the opacity sample by the pixel rule: after the colours when opacityLast is set, else first.
    int OpacityIndex() const { return opacityLast ? colorChannels : 0; }
    // Index of the first colour sample: after an opacity sample that comes first.
    int FirstColorIndex() const { return (hasOpacity && !opacityLast) ? 1 : 0; }

private:
    void Recount() { channelCount = colorChannels + (hasOpacity ? 1 : 0); }
};
