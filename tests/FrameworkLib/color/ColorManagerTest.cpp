#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <thread>

#include <QCoreApplication>
#include <QSettings>
#include <QStandardPaths>

#include <lcms2.h>

#include "FrameworkLib/color/ColorManager.h"
#include "FrameworkLib/color/ColorSpaceConversion.h"
#include "FrameworkLib/color/DisplayProfileSource.h"
#include "FrameworkLib/core/Service.h"
#include "FrameworkLib/core/SettingsKeys.h"
#include "common/TestUtils.h"
#include "kslib/KSPixelOrg.h"

namespace {

using Bytes = std::vector<unsigned char>;

ColorManager& cm()
{
    return ColorManager::instance();
}

IccBytes bytesOf(cmsHPROFILE profile)
{
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    auto bytes = std::make_shared<Bytes>(size);
    cmsSaveProfileToMem(profile, bytes->data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

// An RGB profile of gamma 1.8 with the given description, made the way a file would carry it.
IccBytes embeddedRgb(const char* description)
{
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 1.8);
    cmsToneCurve* curves[3] = {gamma, gamma, gamma};
    cmsCIExyY white;
    cmsWhitePointFromTemp(&white, 6504);
    const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1}, {0.3, 0.6, 1}, {0.15, 0.06, 1}};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(gamma);
    cmsMLU* mlu = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(mlu, "en", "US", description);
    cmsWriteTag(profile, cmsSigProfileDescriptionTag, mlu);
    cmsMLUfree(mlu);
    return bytesOf(profile);
}

PixelOrganization organization(int colorSpace, const IccBytes& icc = nullptr)
{
    PixelOrganization o(ColorModelRGB, 3, false, colorSpace);
    o.iccProfile = icc;
    return o;
}

QString description(cmsHPROFILE profile)
{
    wchar_t text[256] = {};
    cmsGetProfileInfo(profile, cmsInfoDescription, "en", "US", text, sizeof(text));
    return QString::fromWCharArray(text);
}

// Bytes 24..35 of an ICC header hold the moment of creation.
Bytes withoutDate(const IccBytes& bytes)
{
    Bytes copy = *bytes;
    std::fill(copy.begin() + 24, copy.begin() + 36, 0);
    return copy;
}

} // namespace

TEST(ColorManagerProfiles, BuiltInProfilesAndTheirCodes)
{
    struct Case
    {
        int code;
        const char* wrapperName;
        int conversionSpace;
        const char* description;
    } cases[] = {{1000, "sRGB", 8, "sRGB IEC61966-2.1"},
                 {1002, "AdobeRGB", 9, "Adobe RGB (1998)"},
                 {1003, "proPhoto", 7, "ProPhoto RGB"},
                 {1103, "LinearProPhoto", 0, "Linear ProPhoto RGB"}};
    for (const Case& c : cases) {
        auto profile = cm().builtInProfile(c.code);
        ASSERT_TRUE(profile && profile->hasHandle()) << c.code;
        EXPECT_EQ(profile->name, c.wrapperName);
        EXPECT_EQ(profile->conversionSpace, c.conversionSpace);
        EXPECT_EQ(description(profile->handle), c.description);
        EXPECT_TRUE(cm().isBuiltInProfile(profile));
        EXPECT_EQ(cm().profileForColorSpace(organization(c.code)), profile) << c.code;
    }
    EXPECT_FALSE(cm().builtInProfile(1006));
    EXPECT_FALSE(cm().builtInProfile(5000));
    EXPECT_EQ(cm().profileForColorSpace(organization(1006)), cm().builtInProfile(1000));
    EXPECT_EQ(cm().profileForColorSpace(organization(4711)), cm().builtInProfile(1000));
    // A newly built profile is not the shared one, even with the same contents.
    auto fresh = ColorManager::createSRGBProfile();
    EXPECT_FALSE(cm().isBuiltInProfile(fresh));
    EXPECT_NE(fresh->handle, ColorManager::createSRGBProfile()->handle);
    EXPECT_NEAR(cmsGetProfileVersion(cm().builtInProfile(1002)->handle), 3.4, 1e-9);
}

TEST(ColorManagerProfiles, PrimariesAndWhitePointsMatchTheEngineMatrices)
{
    // The colorant tags, adapted to D50, are the columns of each space's RGB-to-XYZ matrix
    // (within the difference of the two adaptations); they follow from the primaries and the
    // white point's temperature.
    struct Case
    {
        int code;
        const float* toXyz;
        double tolerance;
    } cases[] = {{1000, ColorSpaceConversion::kSRGBToXyz, 5e-4},
                 {1002, ColorSpaceConversion::kAdobeRGBToXyz, 5e-4},
                 {1003, ColorSpaceConversion::kProPhotoToXyz, 5e-4},
                 {1103, ColorSpaceConversion::kProPhotoToXyz, 5e-4}};
    const cmsTagSignature tags[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag};
    for (const Case& c : cases) {
        cmsHPROFILE p = cm().builtInProfile(c.code)->handle;
        for (int column = 0; column < 3; ++column) {
            const auto* xyz = static_cast<const cmsCIEXYZ*>(cmsReadTag(p, tags[column]));
            ASSERT_TRUE(xyz);
            EXPECT_NEAR(xyz->X, c.toXyz[column], c.tolerance) << c.code;
            EXPECT_NEAR(xyz->Y, c.toXyz[3 + column], c.tolerance) << c.code;
            EXPECT_NEAR(xyz->Z, c.toXyz[6 + column], c.tolerance) << c.code;
        }
    }
    // ProPhoto's curve: type 4 with its threshold on the encoded value.
    const auto* curve
        = static_cast<const cmsToneCurve*>(cmsReadTag(cm().builtInProfile(1003)->handle, cmsSigGreenTRCTag));
    ASSERT_TRUE(curve);
    EXPECT_EQ(cmsGetToneCurveParametricType(curve), 4);
    EXPECT_NEAR(cmsEvalToneCurveFloat(curve, 0.001f), 0.001f / 16, 1e-7);
    EXPECT_NEAR(cmsEvalToneCurveFloat(curve, 0.5f), std::pow(0.5, 1.8), 1e-5);
}

TEST(ColorManagerProfiles, NamesOfColourSpaces)
{
    struct Case
    {
        int code;
        const char* description; // for 5000: the embedded profile's description
        const char* expected;
    } cases[] = {{1000, nullptr, "sRGB IEC61966-2.1"},
                 {1002, nullptr, "Adobe RGB (1998)"},
                 {1003, nullptr, "ProPhoto RGB"},
                 {1006, nullptr, "Linear raw"},
                 {1103, nullptr, "Unknown"},
                 {77, nullptr, "Unknown"},
                 {5000, "PROPHOTO RGB v4", "ProPhoto RGB"},
                 {5000, "proPhoto", "ProPhoto RGB"},
                 {5000, "Adobe whatever follows", "Adobe RGB (1998)"},
                 {5000, "srgb built by a camera", "sRGB IEC61966-2.1"},
                 {5000, "Display P3", "Display P3"}};
    for (const Case& c : cases) {
        const IccBytes icc = c.description ? embeddedRgb(c.description) : nullptr;
        EXPECT_EQ(ColorManager::colorSpaceName(organization(c.code, icc)), c.expected) << c.code;
    }
    // Bytes that do not open, or none, are "Unknown".
    EXPECT_EQ(ColorManager::colorSpaceName(5000, nullptr), "Unknown");
    EXPECT_EQ(ColorManager::colorSpaceName(5000, std::make_shared<Bytes>(400, 0x41)), "Unknown");
}

TEST(ColorManagerProfiles, EmbeddedProfilesAndOutsideBytes)
{
    const IccBytes icc = embeddedRgb("Some camera");
    const IccBytes equal = std::make_shared<Bytes>(*icc);
    auto first = cm().profileForColorSpace(organization(5000, icc));
    auto again = cm().profileForColorSpace(organization(5000, icc));
    auto twin = cm().profileForColorSpace(organization(5000, equal));
    ASSERT_TRUE(first && first->hasHandle());
    EXPECT_NE(first, again);
    EXPECT_EQ(first->name, twin->name);
    EXPECT_EQ(first->name.size(), 64); // SHA-256 in hex
    EXPECT_EQ(first->conversionSpace, 0);
    EXPECT_FALSE(cm().profileForColorSpace(organization(5000)));
    EXPECT_TRUE(ColorManager::isUsableIcc(icc));

    // Bytes that lie about their size, are cut short or are not a profile never reach lcms2
    // as a profile: no handle, "Unknown", gamma 2.2, not usable.
    Bytes longer = *icc;
    longer[3] = static_cast<unsigned char>(longer[3] + 8); // declares more than there is
    const std::vector<IccBytes> bad
        = {std::make_shared<Bytes>(Bytes(icc->begin(), icc->begin() + 100)), std::make_shared<Bytes>(longer),
           std::make_shared<Bytes>(300, 0), std::make_shared<Bytes>()};
    for (const IccBytes& b : bad) {
        auto wrapper = cm().profileForColorSpace(organization(5000, b));
        ASSERT_TRUE(wrapper);
        EXPECT_FALSE(wrapper->hasHandle());
        EXPECT_EQ(ColorManager::colorSpaceName(organization(5000, b)), "Unknown");
        EXPECT_EQ(ColorManager::gammaOf(organization(5000, b)), 2.2f);
        EXPECT_FALSE(ColorManager::isUsableIcc(b));
    }
    EXPECT_FALSE(ColorManager::isUsableIcc(nullptr));
}

TEST(ColorManagerProfiles, Gammas)
{
    EXPECT_EQ(ColorManager::gammaOf(organization(1003)), 1.8f);
    EXPECT_EQ(ColorManager::gammaOf(organization(1006)), 1.0f);
    EXPECT_EQ(ColorManager::gammaOf(organization(1103)), 1.0f);
    EXPECT_EQ(ColorManager::gammaOf(organization(1000)), 2.2f);
    EXPECT_EQ(ColorManager::gammaOf(organization(1002)), 2.2f);
    EXPECT_NEAR(ColorManager::gammaOf(organization(5000, embeddedRgb("x"))), 1.8f, 0.01f);
    // A grey profile has a grey curve but no green one.
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 1.5);
    const IccBytes grey = bytesOf(cmsCreateGrayProfile(cmsD50_xyY(), gamma));
    cmsFreeToneCurve(gamma);
    EXPECT_EQ(ColorManager::gammaOf(organization(5000, grey)), 2.2f);
}

TEST(ColorManagerProfiles, IccBytesForWriters)
{
    const IccBytes adobe = ColorManager::iccDataFor(organization(1002));
    ASSERT_TRUE(adobe);
    cmsHPROFILE p = cmsOpenProfileFromMem(adobe->data(), cmsUInt32Number(adobe->size()));
    ASSERT_TRUE(p);
    EXPECT_NEAR(cmsGetProfileVersion(p), 3.4, 1e-9);
    EXPECT_EQ(description(p), "Adobe RGB (1998)");
    cmsCloseProfile(p);

    const IccBytes own = embeddedRgb("own");
    EXPECT_EQ(ColorManager::iccDataFor(organization(5000, own)), own);
    EXPECT_FALSE(ColorManager::iccDataFor(organization(5000)));

    struct Case
    {
        int code;
        std::shared_ptr<ColorManager::ColorProfileWrapper> (*create)();
    } cases[] = {{1000, ColorManager::createSRGBProfile},
                 {1002, ColorManager::createAdobeRGBProfile},
                 {1003, ColorManager::createProPhotoProfile},
                 {1103, ColorManager::createLinearProPhotoProfile},
                 {1006, ColorManager::createSRGBProfile}};
    for (const Case& c : cases) {
        const IccBytes written = ColorManager::iccDataFor(organization(c.code));
        const IccBytes made = ColorManager::serializeProfile(c.create());
        ASSERT_TRUE(written && made);
        EXPECT_EQ(withoutDate(written), withoutDate(made)) << c.code;
    }
    EXPECT_FALSE(ColorManager::serializeProfile(makeNullColorProfile()));
}

TEST(ColorManagerProfiles, IccBytesFromManyThreadsAtOnce)
{
    const unsigned count = std::max(2u, std::thread::hardware_concurrency());
    std::vector<std::vector<IccBytes>> results(count);
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < count; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 100; ++i)
                results[t].push_back(ColorManager::iccDataFor(organization(1000)));
        });
    for (auto& t : threads)
        t.join();
    const Bytes reference = withoutDate(results[0][0]);
    for (const auto& list : results)
        for (const IccBytes& bytes : list) {
            ASSERT_TRUE(bytes);
            ASSERT_EQ(withoutDate(bytes), reference);
        }
}

TEST(ColorManagerProfiles, ConvertColor)
{
    struct Case
    {
        int from;
        std::array<int16_t, 4> in;
        int to;
        std::array<int16_t, 4> out;
    } cases[] = {{0, {10, 20, 31, 0}, 4, {20, 20, 20, 20}},
                 {2, {255, 255, 255, 255}, 0, {255, 255, 255, 255}},
                 {2, {0, 255, 255, 255}, 0, {0, 255, 255, 255}},
                 {0, {1, 2, 3, 4}, 2, {-1, -1, -1, -1}}, // unchanged
                 {4, {5, 6, 7, 8}, 4, {5, 6, 7, 8}}};
    for (const Case& c : cases) {
        std::array<int16_t, 4> out = {-1, -1, -1, -1};
        ColorManager::convertColor(c.from, c.in.data(), c.to, out.data());
        EXPECT_EQ(out, c.out) << c.from << "->" << c.to;
    }
}

namespace {

class FakeScreens : public DisplayProfileSource
{
public:
    Bytes screenProfile(uintptr_t view) override { return view == 42 ? secondary : nullptr; }
    Bytes mainDisplayProfile() override { return main; }
    Bytes secondary = embeddedRgb("Secondary screen");
    Bytes main = embeddedRgb("Main screen");
};

class DisplayProfileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        oldOrg_ = QCoreApplication::organizationName();
        oldApp_ = QCoreApplication::applicationName();
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir_.path());
        QCoreApplication::setOrganizationName(QStringLiteral("ColourTest"));
        QCoreApplication::setApplicationName(QStringLiteral("DisplayProfiles"));
    }
    void TearDown() override
    {
        QCoreApplication::setOrganizationName(oldOrg_);
        QCoreApplication::setApplicationName(oldApp_);
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    }

    testutils::TempDir dir_;
    QString oldOrg_, oldApp_;
    std::shared_ptr<FakeScreens> screens_ = std::make_shared<FakeScreens>();
    Service<DisplayProfileSource>::ScopedOverride override_{screens_};
};

} // namespace

TEST_F(DisplayProfileTest, ScreensPreferencesAndFallbacks)
{
    const auto sRGB = cm().builtInProfile(1000);
    // No preferences stored: the profile of the view's screen.
    auto first = cm().displayProfile(42);
    auto second = cm().displayProfile(42);
    ASSERT_TRUE(first->hasHandle());
    EXPECT_EQ(first->name, ColorManager::iccDigestName(*screens_->secondary));
    EXPECT_NE(first, second);
    EXPECT_EQ(first->name, second->name);
    EXPECT_EQ(first->conversionSpace, 0);
    // A null view, or a view the platform cannot place, gives sRGB, not the main display's.
    EXPECT_EQ(cm().displayProfile(0), sRGB);
    EXPECT_EQ(cm().displayProfile(7), sRGB);

    QSettings().setValue(QStringLiteral("ColorManager MultiMonitor"), false);
    EXPECT_EQ(cm().displayProfile(42)->name, ColorManager::iccDigestName(*screens_->main));
    EXPECT_EQ(cm().displayProfile(0)->name, ColorManager::iccDigestName(*screens_->main));

    // Bytes that do not open: a wrapper without a profile (format-only display transforms).
    screens_->main = std::make_shared<Bytes>(200, 7);
    auto broken = cm().displayProfile(0);
    EXPECT_FALSE(broken->hasHandle());

    QSettings().setValue(SettingsKeys::ForceSRGBDefaultColorSpace, true);
    EXPECT_EQ(cm().displayProfile(42), sRGB);
    EXPECT_EQ(cm().displayProfile(42)->handle, sRGB->handle);
}

TEST_F(DisplayProfileTest, OffscreenPlatformHasNoScreenProfile)
{
    // Without an installed source the X11 reader answers, and off xcb it has nothing.
    Service<DisplayProfileSource>::ScopedOverride none(nullptr);
    EXPECT_EQ(cm().displayProfile(0), cm().builtInProfile(1000));
    EXPECT_EQ(makeX11DisplayProfileSource()->mainDisplayProfile(), nullptr);
}
