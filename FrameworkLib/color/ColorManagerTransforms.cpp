#include <cmath>
#include <tuple>
#include <type_traits>
#include <vector>

#include <lcms2.h>

#include "FrameworkLib/color/ColorManager.h"
#include "FrameworkLib/color/ColorSpaceConversion.h"
#include "FrameworkLib/color/LcmsFifteenBitFormats.h"
#include "kslib/KSImageBuffer.h"
#include "kslib/KSPixelOrg.h"

namespace {

const QString kProtectedPrefix = QStringLiteral("DoNotDelete");

bool simpleRgbLayout(uint32_t format)
{
    const uint32_t bytes = T_BYTES(format);
    return T_COLORSPACE(format) == PT_RGB && T_CHANNELS(format) == 3 && !T_PLANAR(format) && !T_DOSWAP(format)
        && !T_SWAPFIRST(format) && (bytes == 1 || bytes == 2 || bytes == 4);
}

bool simpleMatrixShaper(cmsHPROFILE profile)
{
    if (!profile || !cmsIsMatrixShaper(profile) || cmsGetColorSpace(profile) != cmsSigRgbData
        || cmsGetPCS(profile) != cmsSigXYZData)
        return false;
    const void* curves[3] = {cmsReadTag(profile, cmsSigRedTRCTag), cmsReadTag(profile, cmsSigGreenTRCTag),
                             cmsReadTag(profile, cmsSigBlueTRCTag)};
    return ColorManager::ColorTransformWrapper::isSimpleCurveSet(curves, 3);
}

// Whether a buffer's samples are laid out as the lcms2 format word says: the transform
// reads and writes whole rows of that layout, so anything else would run past the pixels.
bool bufferMatchesFormat(const KSImageBuffer& b, uint32_t format)
{
    const PixelOrganization& o = b.organization;
    const int channels = int(T_CHANNELS(format)), extra = int(T_EXTRA(format));
    const int bytes = int(T_BYTES(format));
    return b.data != nullptr && !o.IsPlanar() && !(o.hasOpacity && !o.opacityLast) && b.sampleBytes == bytes
        && o.colorChannels == channels && o.hasOpacity == (extra == 1) && o.channelCount == channels + extra
        && b.pixelBytes == o.channelCount * bytes && b.maxValue > 0;
}

template <class T> constexpr bool isFloat()
{
    return std::is_same<T, float>::value;
}

template <class S, class D>
void lcmsRows(const ColorManager::ColorTransformWrapper& t, const KSImageBuffer& source, KSImageBuffer& destination,
              const IntRect& region)
{
    const int w = region.Width();
    const int colours = source.organization.colorChannels;
    const int sourceSamples = source.organization.channelCount,
              destinationSamples = destination.organization.channelCount;
    const int sourceAlpha = source.organization.OpacityIndex(),
              destinationAlpha = destination.organization.OpacityIndex();
    const bool flatten = source.organization.hasOpacity && !destination.organization.hasOpacity;
    const bool carry = source.organization.hasOpacity && destination.organization.hasOpacity;
    const int sourceMax = source.maxValue, destinationMax = destination.maxValue;
    std::vector<S> scratch(flatten ? size_t(w) * size_t(sourceSamples) : 0, S(0));

    for (int y = region.top; y < region.bottom; ++y) {
        const S* in = reinterpret_cast<const S*>(source.PixelAddress(region.left, y));
        D* out = reinterpret_cast<D*>(destination.PixelAddress(region.left, y));
        const void* transformInput = in;
        if (flatten) {
            // Transparent pixels become their colour over white.
            for (int k = 0; k < w; ++k) {
                const S* p = in + size_t(k) * size_t(sourceSamples);
                S* q = scratch.data() + size_t(k) * size_t(sourceSamples);
                float a;
                if (isFloat<S>())
                    a = float(p[sourceAlpha]) / float(sourceMax);
                else
                    a = float(double(p[sourceAlpha]) / double(sourceMax));
                const float white = (1.0f - a) * float(sourceMax);
                for (int c = 0; c < colours; ++c) {
                    const float v = float(p[c]) * a + white;
                    q[c] = isFloat<S>() ? S(v) : S(std::trunc(v));
                }
            }
            transformInput = scratch.data();
        }
        cmsDoTransform(t.transform, transformInput, out, cmsUInt32Number(w));
        if (carry) {
            for (int k = 0; k < w; ++k) {
                const S a = in[size_t(k) * size_t(sourceSamples) + size_t(sourceAlpha)];
                D& target = out[size_t(k) * size_t(destinationSamples) + size_t(destinationAlpha)];
                if (isFloat<S>())
                    target = D(float(a) * float(destinationMax) / float(sourceMax));
                else if (isFloat<D>())
                    target = D(float(int64_t(a) * int64_t(destinationMax)) / float(sourceMax));
                else // 64-bit: 0xFFFF x 0xFFFF does not fit in an int
                    target = D(int64_t(a) * int64_t(destinationMax) / int64_t(sourceMax));
            }
        }
    }
}

template <class S>
void lcmsRowsFrom(const ColorManager::ColorTransformWrapper& t, const KSImageBuffer& source, KSImageBuffer& destination,
                  const IntRect& region)
{
    switch (destination.sampleBytes) {
    case 1: lcmsRows<S, uint8_t>(t, source, destination, region); break;
    case 2: lcmsRows<S, uint16_t>(t, source, destination, region); break;
    default: lcmsRows<S, float>(t, source, destination, region); break;
    }
}

} // namespace

// ---------------------------------------------------------------------------------------
// Transform wrapper

ColorManager::ColorTransformWrapper::ColorTransformWrapper(TransformHandle handle, ProfileHandle sourceProfile,
                                                           ProfileHandle destinationProfile)
    : transform(handle)
{
    if (!transform)
        return;
    fastPath = isMatrixShaperPair(sourceProfile, destinationProfile, inputFormat(), outputFormat());
}

ColorManager::ColorTransformWrapper::~ColorTransformWrapper()
{
    if (transform)
        cmsDeleteTransform(transform);
}

uint32_t ColorManager::ColorTransformWrapper::inputFormat() const
{
    return transform ? cmsGetTransformInputFormat(transform) : 0;
}

uint32_t ColorManager::ColorTransformWrapper::outputFormat() const
{
    return transform ? cmsGetTransformOutputFormat(transform) : 0;
}

bool ColorManager::ColorTransformWrapper::isMatrixShaperPair(ProfileHandle source, ProfileHandle destination,
                                                             uint32_t inputFormat, uint32_t outputFormat)
{
    return simpleRgbLayout(inputFormat) && simpleRgbLayout(outputFormat) && simpleMatrixShaper(source)
        && simpleMatrixShaper(destination);
}

bool ColorManager::ColorTransformWrapper::isSimpleCurveSet(const void* const* curves, int count)
{
    if (!curves || count != 3)
        return false;
    for (int i = 0; i < count; ++i) {
        const auto* curve = static_cast<const cmsToneCurve*>(curves[i]);
        if (!curve || cmsIsToneCurveMultisegment(curve))
            return false;
        const int type = cmsGetToneCurveParametricType(curve);
        // Type 0: a tabulated curve (what 'curv' tags give); a single sampled segment also
        // reports 0 but profiles never hold one.
        if (type != 0 && type != 1 && type != -1 && type != 4 && type != -4)
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------
// Cache

QString ColorManager::TransformCacheKey::text() const
{
    return (protectedEntry ? kProtectedPrefix : QString()) + sourceName + QString::number(sourceBytes)
        + QString::number(sourceMaximum) + QString::number(sourceAlpha ? 1 : 0) + destinationName
        + QString::number(destinationBytes) + QString::number(destinationMaximum)
        + QString::number(destinationAlpha ? 1 : 0) + QString::number(colorModel);
}

bool ColorManager::TransformCacheKey::operator<(const TransformCacheKey& o) const
{
    return std::tie(protectedEntry, sourceName, sourceBytes, sourceMaximum, sourceAlpha, destinationName,
                    destinationBytes, destinationMaximum, destinationAlpha, colorModel)
        < std::tie(o.protectedEntry, o.sourceName, o.sourceBytes, o.sourceMaximum, o.sourceAlpha, o.destinationName,
                   o.destinationBytes, o.destinationMaximum, o.destinationAlpha, o.colorModel);
}

bool ColorManager::TransformCache::find(const TransformCacheKey& key,
                                        std::shared_ptr<ColorTransformWrapper>& value) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = entries_.find(key);
    if (it == entries_.end())
        return false;
    value = it->second;
    return true;
}

void ColorManager::TransformCache::insert(const TransformCacheKey& key,
                                          const std::shared_ptr<ColorTransformWrapper>& value)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (entries_.size() - protected_ > kUnprotectedLimit) {
        for (auto it = entries_.begin(); it != entries_.end();)
            it = it->first.protectedEntry ? std::next(it) : entries_.erase(it);
    }
    auto it = entries_.find(key);
    if (it != entries_.end()) {
        it->second = value; // another thread made the same transform meanwhile
        return;
    }
    entries_.emplace(key, value);
    if (key.protectedEntry)
        ++protected_;
}

size_t ColorManager::TransformCache::size() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_.size();
}

size_t ColorManager::TransformCache::protectedCount() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return protected_;
}

// ---------------------------------------------------------------------------------------
// Transforms

uint32_t ColorManager::pixelFormatFor(int bytes, int maximum, bool alpha, int colorModel)
{
    const bool rgb = colorModel == ColorModelRGB;
    if (!rgb && colorModel != ColorModelGray)
        return 0;
    switch (bytes) {
    case 1: return rgb ? (alpha ? TYPE_RGBA_8 : TYPE_RGB_8) : (alpha ? TYPE_GRAYA_8 : TYPE_GRAY_8);
    case 2:
        if (maximum == 0x8000)
            return rgb ? (alpha ? kLcmsTypeRGBA15 : kLcmsTypeRGB15) : (alpha ? kLcmsTypeGrayA15 : kLcmsTypeGray15);
        if (maximum == 0xFFFF)
            return rgb ? (alpha ? TYPE_RGBA_16 : TYPE_RGB_16) : (alpha ? TYPE_GRAYA_16 : TYPE_GRAY_16);
        return 0;
    case 4: return rgb ? (alpha ? TYPE_RGBA_FLT : TYPE_RGB_FLT) : (alpha ? TYPE_GRAYA_FLT : TYPE_GRAY_FLT);
    default: return 0;
    }
}

ColorManager::TransformCacheKey
ColorManager::cacheKeyFor(const std::shared_ptr<ColorProfileWrapper>& sourceProfile, int sourceBytes, int sourceMaximum,
                          bool sourceAlpha, const std::shared_ptr<ColorProfileWrapper>& destinationProfile,
                          int destinationBytes, int destinationMaximum, bool destinationAlpha, int colorModel) const
{
    TransformCacheKey key;
    key.protectedEntry = isBuiltInProfile(sourceProfile) && isBuiltInProfile(destinationProfile);
    key.sourceName = sourceProfile ? sourceProfile->name : QString();
    key.sourceBytes = sourceBytes;
    key.sourceMaximum = sourceMaximum;
    key.sourceAlpha = sourceAlpha;
    key.destinationName = destinationProfile ? destinationProfile->name : QString();
    key.destinationBytes = destinationBytes;
    key.destinationMaximum = destinationMaximum;
    key.destinationAlpha = destinationAlpha;
    key.colorModel = colorModel;
    return key;
}

std::shared_ptr<ColorManager::ColorTransformWrapper>
ColorManager::getTransform(const std::shared_ptr<ColorProfileWrapper>& sourceProfile, int sourceBytes,
                           int sourceMaximum, bool sourceAlpha,
                           const std::shared_ptr<ColorProfileWrapper>& destinationProfile, int destinationBytes,
                           int destinationMaximum, bool destinationAlpha, int colorModel, bool cacheTransform)
{
    if (!sourceProfile || !destinationProfile)
        return nullptr;
    const bool noProfile = !sourceProfile->handle || !destinationProfile->handle;
    const cmsUInt32Number sourceFormat = pixelFormatFor(sourceBytes, sourceMaximum, sourceAlpha, colorModel);
    const cmsUInt32Number destinationFormat
        = pixelFormatFor(destinationBytes, destinationMaximum, destinationAlpha, colorModel);
    const TransformCacheKey key
        = cacheKeyFor(sourceProfile, sourceBytes, sourceMaximum, sourceAlpha, destinationProfile, destinationBytes,
                      destinationMaximum, destinationAlpha, colorModel);
    std::shared_ptr<ColorTransformWrapper> result;
    if (cache_.find(key, result))
        return result;

    // Made outside the lock: two threads may both make one; the later insertion wins.
    cmsHTRANSFORM transform = nullptr;
    bool converts = false; // a colour transform rather than a format-only copy
    // A format word of 0 on one side only is refused by lcms2, but 0 on both sides would give
    // a transform without formatters; neither is a layout the program has.
    if (sourceFormat != 0 && destinationFormat != 0) {
        if (colorModel == ColorModelGray) {
            if (!noProfile) {
                // Grey goes through the source's green curve to linear and back through the
                // destination's: the primaries play no part.
                auto* sourceCurve = static_cast<cmsToneCurve*>(cmsReadTag(sourceProfile->handle, cmsSigGreenTRCTag));
                auto* destinationCurve
                    = static_cast<cmsToneCurve*>(cmsReadTag(destinationProfile->handle, cmsSigGreenTRCTag));
                if (sourceCurve && destinationCurve) {
                    cmsToneCurve* inverse = cmsReverseToneCurve(destinationCurve);
                    cmsHPROFILE first = cmsCreateLinearizationDeviceLink(cmsSigGrayData, &sourceCurve);
                    cmsHPROFILE second = inverse ? cmsCreateLinearizationDeviceLink(cmsSigGrayData, &inverse) : nullptr;
                    if (first && second) {
                        transform
                            = cmsCreateTransform(first, sourceFormat, second, destinationFormat, INTENT_PERCEPTUAL, 0);
                        if (!transform)
                            transform = cmsCreateTransform(first, sourceFormat, second, destinationFormat,
                                                           INTENT_PERCEPTUAL, cmsFLAGS_NULLTRANSFORM);
                    }
                    if (inverse)
                        cmsFreeToneCurve(inverse);
                    if (first)
                        cmsCloseProfile(first);
                    if (second)
                        cmsCloseProfile(second);
                }
            }
            if (!transform)
                transform = cmsCreateTransform(nullptr, sourceFormat, nullptr, destinationFormat, INTENT_PERCEPTUAL,
                                               cmsFLAGS_NULLTRANSFORM);
        } else if (colorModel == ColorModelRGB) {
            if (!noProfile) {
                transform = cmsCreateTransform(sourceProfile->handle, sourceFormat, destinationProfile->handle,
                                               destinationFormat, INTENT_PERCEPTUAL, cmsFLAGS_NOCACHE);
                converts = transform != nullptr;
            }
            if (!transform)
                transform = cmsCreateTransform(sourceProfile->handle, sourceFormat, destinationProfile->handle,
                                               destinationFormat, INTENT_PERCEPTUAL, cmsFLAGS_NULLTRANSFORM);
        }
    }
    if (transform) {
        result = converts
            ? std::make_shared<ColorTransformWrapper>(transform, sourceProfile->handle, destinationProfile->handle)
            : std::make_shared<ColorTransformWrapper>(transform);
        result->sourceSpace = sourceProfile->conversionSpace;
        result->destinationSpace = destinationProfile->conversionSpace;
    }
    if (cacheTransform || key.protectedEntry)
        cache_.insert(key, result);
    return result;
}

std::shared_ptr<ColorManager::ColorTransformWrapper>
ColorManager::getTransformSameFormat(const std::shared_ptr<ColorProfileWrapper>& sourceProfile,
                                     const std::shared_ptr<ColorProfileWrapper>& destinationProfile, int bytes,
                                     int maximum, bool alpha, int colorModel, bool cacheTransform)
{
    return getTransform(sourceProfile, bytes, maximum, alpha, destinationProfile, bytes, maximum, alpha, colorModel,
                        cacheTransform);
}

void ColorManager::doTransform(const ColorTransformWrapper& transform, const void* input, void* output, int count)
{
    if (transform.transform && count > 0)
        cmsDoTransform(transform.transform, input, output, cmsUInt32Number(count));
}

bool ColorManager::transformImage(const std::shared_ptr<ColorTransformWrapper>& transform, const KSImageBuffer& source,
                                  KSImageBuffer& destination)
{
    return transform && transformImage(*transform, source, destination);
}

bool ColorManager::transformImage(const ColorTransformWrapper& transform, const KSImageBuffer& source,
                                  KSImageBuffer& destination)
{
    if (!transform.transform || !bufferMatchesFormat(source, transform.inputFormat())
        || !bufferMatchesFormat(destination, transform.outputFormat()))
        return false;
    if (transform.fastPath && ColorSpaceConversion::supportsSpaces(transform.sourceSpace, transform.destinationSpace)
        && ColorSpaceConversion::instance().convertImage(source, transform.sourceSpace, destination,
                                                         transform.destinationSpace))
        return true;
    const IntRect region = source.bounds.Intersection(destination.bounds);
    if (region.IsEmpty())
        return true;
    switch (source.sampleBytes) {
    case 1: lcmsRowsFrom<uint8_t>(transform, source, destination, region); break;
    case 2: lcmsRowsFrom<uint16_t>(transform, source, destination, region); break;
    default: lcmsRowsFrom<float>(transform, source, destination, region); break;
    }
    return true;
}
