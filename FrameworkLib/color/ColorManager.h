#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include <QString>

class KSImageBuffer;
class PixelOrganization;

// ICC bytes travel shared; an empty pointer means there are none.
using IccBytes = std::shared_ptr<const std::vector<unsigned char>>;

// Colour services of the process, over lcms2: the profiles of the colour-space codes, the
// four built-in profiles, transforms and their process-wide cache, whole-image conversion
// (through ColorSpaceConversion where it applies) and the screens' display profiles.
// Failures never throw: they give empty pointers, wrappers without a profile (whose
// transforms only convert the sample format) or sRGB.
class ColorManager
{
public:
    using ProfileHandle = void*; // an lcms2 cmsHPROFILE
    using TransformHandle = void*; // an lcms2 cmsHTRANSFORM

    // An lcms2 profile (possibly none) with the name that keys its transforms and the
    // ConversionSpace code of the same space for the program's own converter. Owns and
    // closes its profile.
    class ColorProfileWrapper
    {
    public:
        // An empty name becomes a new QUuid text.
        explicit ColorProfileWrapper(ProfileHandle profile = nullptr, const QString& name = QString());
        ~ColorProfileWrapper();
        ColorProfileWrapper(const ColorProfileWrapper&) = delete;
        ColorProfileWrapper& operator=(const ColorProfileWrapper&) = delete;

        bool hasHandle() const { return handle != nullptr; }
        // Whether the profile supports the intent in that direction; without a profile, nothing.
        bool supportsIntent(int intent, bool asInput) const;

        ProfileHandle const handle;
        const QString name;
        int32_t conversionSpace = 0;
    };

    // An lcms2 transform (possibly none), owned, with the flag that lets transformImage hand
    // the work to ColorSpaceConversion and the two conversion spaces it would use.
    class ColorTransformWrapper
    {
    public:
        // Takes the transform; the two profiles it was made from decide the fast-path flag
        // (see isMatrixShaperPair). Null profiles (a format-only transform) never qualify.
        explicit ColorTransformWrapper(TransformHandle transform, ProfileHandle sourceProfile = nullptr,
                                       ProfileHandle destinationProfile = nullptr);
        ~ColorTransformWrapper();
        ColorTransformWrapper(const ColorTransformWrapper&) = delete;
        ColorTransformWrapper& operator=(const ColorTransformWrapper&) = delete;

        // The lcms2 format words the transform was made for (0 without a transform).
        uint32_t inputFormat() const;
        uint32_t outputFormat() const;

        // The fast-path rule: both profiles are matrix-shapers from RGB to the XYZ connection
        // space whose three tone curves pass isSimpleCurveSet, and both layouts are chunky
        // three-colour RGB(A) of 1, 2 or 4 bytes: exactly the transforms that are curves, a
        // matrix and curves, which the program's tables evaluate.
        static bool isMatrixShaperPair(ProfileHandle source, ProfileHandle destination, uint32_t inputFormat,
                                       uint32_t outputFormat);
        // Three lcms2 tone curves, each tabulated or of one parametric segment of type 1, -1,
        // 4 or -4. curves points to count cmsToneCurve pointers.
        static bool isSimpleCurveSet(const void* const* curves, int count);

        TransformHandle const transform;
        // Read on every transformImage without a lock; a holder that changes it changes it for
        // every holder, so a change must not overlap a conversion on another thread.
        bool fastPath = false;
        int32_t sourceSpace = 0;
        int32_t destinationSpace = 0;
    };

    // The fields of a transform-cache key, compared one by one (names may hold any text, so
    // running them together would let two requests meet under one key).
    struct TransformCacheKey
    {
        bool protectedEntry = false; // both profiles built-in: never evicted
        QString sourceName;
        int sourceBytes = 0;
        int sourceMaximum = 0;
        bool sourceAlpha = false;
        QString destinationName;
        int destinationBytes = 0;
        int destinationMaximum = 0;
        bool destinationAlpha = false;
        int colorModel = 0;

        // The fields run together, "DoNotDelete" first for a protected entry (for logs).
        QString text() const;
        bool operator<(const TransformCacheKey& o) const;
        bool operator==(const TransformCacheKey& o) const { return !(*this < o) && !(o < *this); }
    };

    // Transforms by key. Unprotected entries leave in bulk once more than 20 gather.
    class TransformCache
    {
    public:
        static constexpr size_t kUnprotectedLimit = 20;
        // Whether the key is present; value receives the stored pointer (possibly empty).
        bool find(const TransformCacheKey& key, std::shared_ptr<ColorTransformWrapper>& value) const;
        void insert(const TransformCacheKey& key, const std::shared_ptr<ColorTransformWrapper>& value);
        size_t size() const;
        size_t protectedCount() const;

    private:
        mutable std::mutex mutex_; // guards both members below; any thread
        std::map<TransformCacheKey, std::shared_ptr<ColorTransformWrapper>> entries_;
        size_t protected_ = 0; // entries whose key is protected, counted as they are added
    };

    static ColorManager& instance();

    // Built-in profiles: 1000 sRGB, 1002 Adobe RGB, 1003 ProPhoto, 1103 linear ProPhoto;
    // empty for every other code. Shared: all callers hold the same lcms2 handle.
    std::shared_ptr<ColorProfileWrapper> builtInProfile(int colorSpace) const;
    // The profile of a buffer's colour space: the built-ins for 1002, 1003, 1103, a new
    // wrapper of the buffer's own bytes for 5000 (empty without bytes), sRGB otherwise.
    std::shared_ptr<ColorProfileWrapper> profileForColorSpace(const PixelOrganization& organization) const;
    bool isBuiltInProfile(const std::shared_ptr<ColorProfileWrapper>& profile) const;

    static std::shared_ptr<ColorProfileWrapper> createSRGBProfile();
    static std::shared_ptr<ColorProfileWrapper> createAdobeRGBProfile();
    static std::shared_ptr<ColorProfileWrapper> createProPhotoProfile();
    static std::shared_ptr<ColorProfileWrapper> createLinearProPhotoProfile();

    static QString colorSpaceName(int colorSpace, const IccBytes& icc);
    static QString colorSpaceName(const PixelOrganization& organization);
    static float gammaOf(const PixelOrganization& organization);
    // The ICC bytes a writer embeds for the buffer; may be empty.
    static IccBytes iccDataFor(const PixelOrganization& organization);
    static IccBytes serializeProfile(const std::shared_ptr<ColorProfileWrapper>& profile);
    // Whether embedded ICC bytes may mark an image as carrying its own profile.
    static bool isUsableIcc(const IccBytes& icc);
    // Opens ICC bytes from outside (files, screens): sizes are checked before lcms2 sees them.
    // Null when they do not open. The caller owns the handle.
    static ProfileHandle openIcc(const unsigned char* data, size_t size);
    // The name of a profile made from outside bytes: their SHA-256 digest in hex.
    static QString iccDigestName(const std::vector<unsigned char>& bytes);
    static constexpr size_t kMaxIccBytes = 16u << 20;
    // One colour of four 16-bit components between RGB, CMYK and Gray.
    static void convertColor(int fromModel, const int16_t input[4], int toModel, int16_t output[4]);

    // A transform between two sample layouts (bytes per sample, maximum, alpha) for colour
    // model RGB or Gray; empty when none can be made. Transforms between two built-in
    // profiles are always cached; others when cacheTransform is set.
    std::shared_ptr<ColorTransformWrapper> getTransform(const std::shared_ptr<ColorProfileWrapper>& sourceProfile,
                                                        int sourceBytes, int sourceMaximum, bool sourceAlpha,
                                                        const std::shared_ptr<ColorProfileWrapper>& destinationProfile,
                                                        int destinationBytes, int destinationMaximum,
                                                        bool destinationAlpha, int colorModel, bool cacheTransform);
    std::shared_ptr<ColorTransformWrapper>
    getTransformSameFormat(const std::shared_ptr<ColorProfileWrapper>& sourceProfile,
                           const std::shared_ptr<ColorProfileWrapper>& destinationProfile, int bytes, int maximum,
                           bool alpha, int colorModel, bool cacheTransform);
    TransformCacheKey cacheKeyFor(const std::shared_ptr<ColorProfileWrapper>& sourceProfile, int sourceBytes,
                                  int sourceMaximum, bool sourceAlpha,
                                  const std::shared_ptr<ColorProfileWrapper>& destinationProfile, int destinationBytes,
                                  int destinationMaximum, bool destinationAlpha, int colorModel) const;
    const TransformCache& transformCache() const { return cache_; }
    // The lcms2 format word of a layout; 0 for layouts without one.
    static uint32_t pixelFormatFor(int bytes, int maximum, bool alpha, int colorModel);
    // Runs the transform over count pixels in the layouts it was made for.
    static void doTransform(const ColorTransformWrapper& transform, const void* input, void* output, int count);

    // Converts the overlap of the two buffers' bounds, through ColorSpaceConversion when the
    // transform's flag allows and the converter accepts, else through lcms2 row by row
    // (transparent pixels flattened onto white for a destination without alpha, alpha
    // carried when both have it). False, leaving the destination untouched, without a
    // transform or when a buffer's layout is not the one the transform was made for.
    static bool transformImage(const ColorTransformWrapper& transform, const KSImageBuffer& source,
                               KSImageBuffer& destination);
    static bool transformImage(const std::shared_ptr<ColorTransformWrapper>& transform, const KSImageBuffer& source,
                               KSImageBuffer& destination);

    // The profile of the screen that shows the native view (QWindow::winId), that of the main
    // display when "ColorManager MultiMonitor" is false, sRGB when "Force sRGB Default Color
    // Space" is set or no profile can be had.
    std::shared_ptr<ColorProfileWrapper> displayProfile(uintptr_t view);

private:
    ColorManager();

    std::shared_ptr<ColorProfileWrapper> sRGB_, adobeRGB_, proPhoto_, linearProPhoto_; // built once, read only
    TransformCache cache_;
    std::mutex displayProfileMutex_; // serialises displayProfile
};

// A new profile without a handle, named by a new QUuid text: format-only transforms.
std::shared_ptr<ColorManager::ColorProfileWrapper> makeNullColorProfile();
