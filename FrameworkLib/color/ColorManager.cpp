#include "FrameworkLib/color/ColorManager.h"

#include <QCryptographicHash>
#include <QSettings>
#include <QUuid>

#include <lcms2.h>

#include "FrameworkLib/color/ColorSpaceConversion.h"
#include "FrameworkLib/color/DisplayProfileSource.h"
#include "FrameworkLib/color/LcmsFifteenBitFormats.h"
#include "FrameworkLib/core/Service.h"
#include "FrameworkLib/core/SettingsKeys.h"
#include "kslib/KSPixelOrg.h"

namespace {

const QString kMultiMonitorKey = QStringLiteral("ColorManager MultiMonitor");

QString fixedName(int colorSpace)
{
    switch (colorSpace) {
    case kColorSpaceSRGB: return QStringLiteral("sRGB IEC61966-2.1");
    case kColorSpaceAdobeRGB: return QStringLiteral("Adobe RGB (1998)");
    case kColorSpaceProPhoto: return QStringLiteral("ProPhoto RGB");
    case kColorSpaceLinearCamera: return QStringLiteral("Linear raw");
    default: return QStringLiteral("Unknown");
    }
}

void writeDescription(cmsHPROFILE profile, const QString& text)
{
    if (!profile)
        return;
    cmsMLU* mlu = cmsMLUalloc(nullptr, 1);
    if (!mlu)
        return;
    cmsMLUsetASCII(mlu, "en", "US", text.toLocal8Bit().constData());
    cmsWriteTag(profile, cmsSigProfileDescriptionTag, mlu);
    cmsMLUfree(mlu);
}

std::shared_ptr<ColorManager::ColorProfileWrapper> makeRgbProfile(double temperature, const cmsCIExyYTRIPLE& primaries,
                                                                  cmsToneCurve* curve, const QString& name,
                                                                  int32_t conversionSpace)
{
    cmsHPROFILE profile = nullptr;
    if (curve) {
        cmsCIExyY white;
        cmsWhitePointFromTemp(&white, temperature);
        cmsToneCurve* curves[3] = {curve, curve, curve};
        profile = cmsCreateRGBProfile(&white, &primaries, curves);
    }
    auto wrapper = std::make_shared<ColorManager::ColorProfileWrapper>(profile, name);
    wrapper->conversionSpace = conversionSpace;
    if (curve)
        cmsFreeToneCurve(curve);
    return wrapper;
}

const cmsCIExyYTRIPLE kProPhotoPrimaries
    = {{0.7347, 0.2653, 0.28804}, {0.1596, 0.8404, 0.711874}, {0.0366, 0.0001, 0.000086}};
constexpr double kProPhotoTemperature = 5002.78164116829;

// Closes an lcms2 profile at the end of a scope.
struct ProfileCloser
{
    cmsHPROFILE profile;
    ~ProfileCloser()
    {
        if (profile)
            cmsCloseProfile(profile);
    }
};

uint32_t bigEndian32(const unsigned char* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

} // namespace

ColorManager::ColorProfileWrapper::ColorProfileWrapper(ProfileHandle profile, const QString& profileName)
    : handle(profile), name(profileName.isEmpty() ? QUuid::createUuid().toString() : profileName)
{}

ColorManager::ColorProfileWrapper::~ColorProfileWrapper()
{
    if (handle)
        cmsCloseProfile(handle);
}

bool ColorManager::ColorProfileWrapper::supportsIntent(int intent, bool asInput) const
{
    return handle
        && cmsIsIntentSupported(handle, cmsUInt32Number(intent), asInput ? LCMS_USED_AS_INPUT : LCMS_USED_AS_OUTPUT);
}

ColorManager& ColorManager::instance()
{
    static ColorManager manager;
    return manager;
}

ColorManager::ColorManager()
{
    // The 15-bit layouts must be known to lcms2 before the first transform is made.
    registerFifteenBitFormatters();
    sRGB_ = createSRGBProfile();
    adobeRGB_ = createAdobeRGBProfile();
    proPhoto_ = createProPhotoProfile();
    linearProPhoto_ = createLinearProPhotoProfile();
}

std::shared_ptr<ColorManager::ColorProfileWrapper> ColorManager::createSRGBProfile()
{
    auto wrapper = std::make_shared<ColorProfileWrapper>(cmsCreate_sRGBProfile(), QStringLiteral("sRGB"));
    wrapper->conversionSpace = kConversionSRGB;
    writeDescription(wrapper->handle, fixedName(kColorSpaceSRGB));
    return wrapper;
}

std::shared_ptr<ColorManager::ColorProfileWrapper> ColorManager::createAdobeRGBProfile()
{
    const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 0.297361}, {0.21, 0.71, 0.627355}, {0.15, 0.06, 0.075285}};
    auto wrapper = makeRgbProfile(6503.616133518777, primaries, cmsBuildGamma(nullptr, 2.2), QStringLiteral("AdobeRGB"),
                                  kConversionAdobeRGB);
    if (wrapper->handle)
        cmsSetProfileVersion(wrapper->handle, 3.4);
    writeDescription(wrapper->handle, fixedName(kColorSpaceAdobeRGB));
    return wrapper;
}

std::shared_ptr<ColorManager::ColorProfileWrapper> ColorManager::createProPhotoProfile()
{
    const cmsFloat64Number parameters[5] = {1.8, 1.0, 0.0, 0.0625, 0.001953};
    auto wrapper
        = makeRgbProfile(kProPhotoTemperature, kProPhotoPrimaries, cmsBuildParametricToneCurve(nullptr, 4, parameters),
                         QStringLiteral("proPhoto"), kConversionProPhoto);
    writeDescription(wrapper->handle, fixedName(kColorSpaceProPhoto));
    return wrapper;
}

std::shared_ptr<ColorManager::ColorProfileWrapper> ColorManager::createLinearProPhotoProfile()
{
    // Conversion space none: the program's tables know no linear ProPhoto encoding.
    auto wrapper = makeRgbProfile(kProPhotoTemperature, kProPhotoPrimaries, cmsBuildGamma(nullptr, 1.0),
                                  QStringLiteral("LinearProPhoto"), kConversionNone);
    writeDescription(wrapper->handle, QStringLiteral("Linear ") + fixedName(kColorSpaceProPhoto));
    return wrapper;
}

std::shared_ptr<ColorManager::ColorProfileWrapper> ColorManager::builtInProfile(int colorSpace) const
{
    switch (colorSpace) {
    case kColorSpaceSRGB: return sRGB_;
    case kColorSpaceAdobeRGB: return adobeRGB_;
    case kColorSpaceProPhoto: return proPhoto_;
    case kColorSpaceLinearProPhoto: return linearProPhoto_;
    default: return nullptr;
    }
}

std::shared_ptr<ColorManager::ColorProfileWrapper>
ColorManager::profileForColorSpace(const PixelOrganization& organization) const
{
    switch (organization.colorSpace) {
    case kColorSpaceAdobeRGB:
    case kColorSpaceProPhoto:
    case kColorSpaceLinearProPhoto: return builtInProfile(organization.colorSpace);
    case kColorSpaceICCProfile: {
        const IccBytes& bytes = organization.iccProfile;
        if (!bytes)
            return nullptr;
        // Not cached: equal bytes give equal names, so their transforms share cache entries.
        return std::make_shared<ColorProfileWrapper>(openIcc(bytes->data(), bytes->size()), iccDigestName(*bytes));
    }
    default: return sRGB_;
    }
}

bool ColorManager::isBuiltInProfile(const std::shared_ptr<ColorProfileWrapper>& profile) const
{
    if (!profile || !profile->handle)
        return false;
    const ProfileHandle h = profile->handle;
    return h == sRGB_->handle || h == adobeRGB_->handle || h == proPhoto_->handle || h == linearProPhoto_->handle;
}

ColorManager::ProfileHandle ColorManager::openIcc(const unsigned char* data, size_t size)
{
    // A header of 128 bytes and a tag count; the size the header declares must be there.
    if (!data || size < 132 || size > kMaxIccBytes)
        return nullptr;
    const uint32_t declared = bigEndian32(data);
    if (declared < 132 || declared > size)
        return nullptr;
    return cmsOpenProfileFromMem(data, cmsUInt32Number(declared));
}

QString ColorManager::iccDigestName(const std::vector<unsigned char>& bytes)
{
    const QByteArray view = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()), int(bytes.size()));
    return QString::fromLatin1(QCryptographicHash::hash(view, QCryptographicHash::Sha256).toHex());
}

QString ColorManager::colorSpaceName(int colorSpace, const IccBytes& icc)
{
    if (colorSpace != kColorSpaceICCProfile)
        return fixedName(colorSpace);
    if (!icc)
        return fixedName(0);
    cmsHPROFILE profile = openIcc(icc->data(), icc->size());
    if (!profile)
        return fixedName(0);
    ProfileCloser closer{profile};
    const cmsUInt32Number n = cmsGetProfileInfo(profile, cmsInfoDescription, "en", "US", nullptr, 0);
    if (n == 0)
        return fixedName(0);
    // lcms2 counts bytes; the buffer holds more wide characters than that, so it stays terminated.
    std::vector<wchar_t> text(size_t(n) + 10, 0);
    cmsGetProfileInfo(profile, cmsInfoDescription, "en", "US", text.data(), n + 10);
    static_assert(sizeof(wchar_t) == 4, "descriptions are read as UCS-4");
    const QString name = QString::fromUcs4(reinterpret_cast<const uint*>(text.data()));
    if (name.startsWith(QLatin1String("ProPhoto"), Qt::CaseInsensitive))
        return fixedName(kColorSpaceProPhoto);
    if (name.startsWith(QLatin1String("sRGB"), Qt::CaseInsensitive))
        return fixedName(kColorSpaceSRGB);
    if (name.startsWith(QLatin1String("Adobe"), Qt::CaseInsensitive))
        return fixedName(kColorSpaceAdobeRGB);
    return name.isEmpty() ? fixedName(0) : name;
}

QString ColorManager::colorSpaceName(const PixelOrganization& organization)
{
    return colorSpaceName(organization.colorSpace,
                          organization.colorSpace == kColorSpaceICCProfile ? organization.iccProfile : nullptr);
}

float ColorManager::gammaOf(const PixelOrganization& organization)
{
    switch (organization.colorSpace) {
    case kColorSpaceProPhoto: return 1.8f;
    case kColorSpaceLinearCamera:
    case kColorSpaceLinearProPhoto: return 1.0f;
    case kColorSpaceICCProfile: break;
    default: return 2.2f;
    }
    const IccBytes& icc = organization.iccProfile;
    if (!icc || icc->empty())
        return 2.2f;
    cmsHPROFILE profile = openIcc(icc->data(), icc->size());
    if (!profile)
        return 2.2f;
    ProfileCloser closer{profile};
    const auto* curve = static_cast<const cmsToneCurve*>(cmsReadTag(profile, cmsSigGreenTRCTag));
    const float estimate = curve ? float(cmsEstimateGamma(curve, 0.01)) : -1.0f;
    return estimate < 0.0f ? 2.2f : estimate;
}

IccBytes ColorManager::iccDataFor(const PixelOrganization& organization)
{
    switch (organization.colorSpace) {
    case kColorSpaceAdobeRGB: return serializeProfile(createAdobeRGBProfile());
    case kColorSpaceProPhoto: return serializeProfile(createProPhotoProfile());
    case kColorSpaceLinearProPhoto: return serializeProfile(createLinearProPhotoProfile());
    case kColorSpaceICCProfile: return organization.iccProfile;
    default: return serializeProfile(createSRGBProfile());
    }
}

IccBytes ColorManager::serializeProfile(const std::shared_ptr<ColorProfileWrapper>& profile)
{
    if (!profile || !profile->handle)
        return nullptr;
    cmsUInt32Number size = 0;
    if (!cmsSaveProfileToMem(profile->handle, nullptr, &size) || size == 0)
        return nullptr;
    auto bytes = std::make_shared<std::vector<unsigned char>>(size_t(size), 0);
    if (!cmsSaveProfileToMem(profile->handle, bytes->data(), &size))
        return nullptr;
    bytes->resize(size);
    return bytes;
}

bool ColorManager::isUsableIcc(const IccBytes& icc)
{
    if (!icc || icc->empty())
        return false;
    cmsHPROFILE profile = openIcc(icc->data(), icc->size());
    if (!profile)
        return false;
    ProfileCloser closer{profile};
    return cmsIsIntentSupported(profile, INTENT_PERCEPTUAL, LCMS_USED_AS_INPUT) != 0;
}

void ColorManager::convertColor(int fromModel, const int16_t input[4], int toModel, int16_t output[4])
{
    if (fromModel == toModel) {
        std::copy(input, input + 4, output);
    } else if (fromModel == ColorModelRGB && toModel == ColorModelGray) {
        const int g = (int(input[0]) + int(input[1]) + int(input[2]) + 1) / 3;
        std::fill(output, output + 4, int16_t(g));
    } else if (fromModel == ColorModelCMYK && toModel == ColorModelRGB) {
        double ink[4];
        for (int i = 0; i < 4; ++i)
            ink[i] = (255.0 - double(input[i])) / 255.0;
        for (int i = 0; i < 3; ++i) {
            const double v = ink[i] * (1.0 - ink[3]) + ink[3];
            const double rgb = 1.0 - (v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v));
            output[i] = int16_t(rgb * 255.0);
        }
        output[3] = 255;
    }
}

std::shared_ptr<ColorManager::ColorProfileWrapper> ColorManager::displayProfile(uintptr_t view)
{
    std::lock_guard<std::mutex> lock(displayProfileMutex_);
    std::shared_ptr<ColorProfileWrapper> result = sRGB_;
    QSettings settings;
    if (settings.value(SettingsKeys::ForceSRGBDefaultColorSpace, false).toBool())
        return result;
    const bool perScreen = settings.value(kMultiMonitorKey, true).toBool();
    std::shared_ptr<DisplayProfileSource> source = Service<DisplayProfileSource>::get();
    if (!source) {
        static const std::shared_ptr<DisplayProfileSource> x11 = makeX11DisplayProfileSource();
        source = x11;
    }
    DisplayProfileSource::Bytes bytes;
    if (!perScreen)
        bytes = source->mainDisplayProfile();
    else if (view)
        bytes = source->screenProfile(view);
    if (bytes && !bytes->empty())
        result = std::make_shared<ColorProfileWrapper>(openIcc(bytes->data(), bytes->size()), iccDigestName(*bytes));
    return result;
}

std::shared_ptr<ColorManager::ColorProfileWrapper> makeNullColorProfile()
{
    return std::make_shared<ColorManager::ColorProfileWrapper>();
}
