#pragma once

#include <map>
#include <memory>
#include <mutex>

#include <QString>

class KSImageBuffer;
class PixelOrganization;

// Colour services of the process. Until colour management proper is in place,
// profiles carry no colour description and every transform converts only the
// sample format (depth, scale, channel layout), which is what a transform
// between two profiles without handles does anyway.
class ColorManager
{
public:
    // A colour profile, possibly without a profile handle; shared.
    class ColorProfileWrapper
    {
    public:
        ColorProfileWrapper() = default;
        explicit ColorProfileWrapper(const QString& profileName) : name(profileName) {}

        bool hasHandle() const { return handle != nullptr; }
        // Whether the profile supports the intent in that direction; a profile without a
        // handle supports nothing.
        bool supportsIntent(int intent, bool asInput) const;

        void* handle = nullptr;
        QString name;
    };

    // A transform between two pixel formats; applying it is safe from several threads at once.
    class ColorTransformWrapper
    {
    public:
        int sourceBytes = 2;
        double sourceMaximum = 32768.0;
        bool sourceAlpha = false;
        int destinationBytes = 2;
        double destinationMaximum = 32768.0;
        bool destinationAlpha = false;
        int colorModel = 0;
    };

    static ColorManager& instance();

    // The built-in profile of a colour-space code (1003 ProPhoto, 1002 Adobe RGB, 1103 linear
    // ProPhoto, anything else sRGB); one object per code for the life of the process.
    std::shared_ptr<ColorProfileWrapper> builtInProfile(int colorSpace);
    // The profile of an image's colour space: the built-in ones for 1002, 1003 and 1103, a
    // profile of the image's own bytes for 5000 (one object per distinct bytes), sRGB otherwise.
    std::shared_ptr<ColorProfileWrapper> profileForColorSpace(const PixelOrganization& organization);

    // A transform between the two formats for colour models 0 (RGB) and 4 (grey); empty for
    // any other model or for sample sizes other than 1, 2 and 4.
    std::shared_ptr<ColorTransformWrapper>
    getTransform(const std::shared_ptr<ColorProfileWrapper>& sourceProfile, int sourceBytes, int sourceMaximum,
                 bool sourceAlpha, const std::shared_ptr<ColorProfileWrapper>& destinationProfile, int destinationBytes,
                 int destinationMaximum, bool destinationAlpha, int destinationColorModel, bool cacheTransform);

    // Writes the destination over the intersection of both bounds from the source's pixels of
    // the same coordinates, converted through the transform. False, writing nothing, when the
    // buffers do not match the transform's sample sizes or either is planar.
    static bool transformImage(const ColorTransformWrapper& transform, const KSImageBuffer& source,
                               KSImageBuffer& destination);

private:
    ColorManager() = default;

    std::mutex mutex_; // guards the two tables below
    std::map<int, std::shared_ptr<ColorProfileWrapper>> builtIn_;
    std::map<QString, std::shared_ptr<ColorProfileWrapper>> embedded_;
};

// A new profile without a handle and with an empty name.
std::shared_ptr<ColorManager::ColorProfileWrapper> makeNullColorProfile();
