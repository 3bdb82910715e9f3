#include "FrameworkLib/color/ColorManager.h"

#include <algorithm>
#include <cmath>

#include <QCryptographicHash>

#include "kslib/KSImageBuffer.h"
#include "kslib/KSPixelOrg.h"

namespace {

QString builtInName(int colorSpace)
{
    switch (colorSpace) {
    case kColorSpaceAdobeRGB: return QStringLiteral("Adobe RGB (1998)");
    case kColorSpaceProPhoto: return QStringLiteral("ProPhoto RGB");
    case kColorSpaceLinearProPhoto: return QStringLiteral("Linear ProPhoto RGB");
    default: return QStringLiteral("sRGB");
    }
}

int builtInCode(int colorSpace)
{
    return colorSpace == kColorSpaceAdobeRGB || colorSpace == kColorSpaceProPhoto
            || colorSpace == kColorSpaceLinearProPhoto
        ? colorSpace
        : int32_t(kColorSpaceSRGB);
}

double readSample(const unsigned char* p, int bytes)
{
    switch (bytes) {
    case 1: return double(*p);
    case 2: return double(*reinterpret_cast<const unsigned short*>(p));
    default: return double(*reinterpret_cast<const float*>(p));
    }
}

void writeSample(unsigned char* p, int bytes, double v, double maximum)
{
    if (bytes == 4) {
        *reinterpret_cast<float*>(p) = float(v);
        return;
    }
    const double clamped = std::min(std::max(v + 0.5, 0.0), maximum);
    if (bytes == 1)
        *p = static_cast<unsigned char>(clamped);
    else
        *reinterpret_cast<unsigned short*>(p) = static_cast<unsigned short>(clamped);
}

} // namespace

bool ColorManager::ColorProfileWrapper::supportsIntent(int, bool) const
{
    return handle != nullptr;
}

ColorManager& ColorManager::instance()
{
    static ColorManager manager;
    return manager;
}

std::shared_ptr<ColorManager::ColorProfileWrapper> ColorManager::builtInProfile(int colorSpace)
{
    const int code = builtInCode(colorSpace);
    std::lock_guard<std::mutex> lock(mutex_);
    auto& slot = builtIn_[code];
    if (!slot)
        slot = std::make_shared<ColorProfileWrapper>(builtInName(code));
    return slot;
}

std::shared_ptr<ColorManager::ColorProfileWrapper> ColorManager::profileForColorSpace(const PixelOrganization& org)
{
    if (org.colorSpace == kColorSpaceICCProfile && org.iccProfile && !org.iccProfile->empty()) {
        const QByteArray bytes(reinterpret_cast<const char*>(org.iccProfile->data()), int(org.iccProfile->size()));
        const QString name = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
        std::lock_guard<std::mutex> lock(mutex_);
        auto& slot = embedded_[name];
        if (!slot)
            slot = std::make_shared<ColorProfileWrapper>(name);
        return slot;
    }
    return builtInProfile(org.colorSpace);
}

std::shared_ptr<ColorManager::ColorTransformWrapper>
ColorManager::getTransform(const std::shared_ptr<ColorProfileWrapper>&, int sourceBytes, int sourceMaximum,
                           bool sourceAlpha, const std::shared_ptr<ColorProfileWrapper>&, int destinationBytes,
                           int destinationMaximum, bool destinationAlpha, int destinationColorModel, bool)
{
    if (destinationColorModel != ColorModelRGB && destinationColorModel != ColorModelGray)
        return nullptr;
    auto valid = [](int bytes) { return bytes == 1 || bytes == 2 || bytes == 4; };
    if (!valid(sourceBytes) || !valid(destinationBytes))
        return nullptr;
    auto t = std::make_shared<ColorTransformWrapper>();
    t->sourceBytes = sourceBytes;
    t->sourceMaximum = sourceBytes == 4 ? 1.0 : double(std::max(1, sourceMaximum));
    t->sourceAlpha = sourceAlpha;
    t->destinationBytes = destinationBytes;
    t->destinationMaximum = destinationBytes == 4 ? 1.0 : double(std::max(1, destinationMaximum));
    t->destinationAlpha = destinationAlpha;
    t->colorModel = destinationColorModel;
    return t;
}

bool ColorManager::transformImage(const ColorTransformWrapper& t, const KSImageBuffer& source,
                                  KSImageBuffer& destination)
{
    if (source.sampleBytes != t.sourceBytes || destination.sampleBytes != t.destinationBytes
        || source.organization.IsPlanar() || destination.organization.IsPlanar())
        return false;
    const IntRect area = source.bounds.Intersection(destination.bounds);
    if (area.IsEmpty())
        return true;
    const PixelOrganization& so = source.organization;
    const PixelOrganization& dO = destination.organization;
    const int sourceColours = std::max(1, int(so.colorChannels));
    const int destinationColours = dO.colorChannels;
    const int sb = t.sourceBytes, db = t.destinationBytes;
    const double scale = t.destinationMaximum / t.sourceMaximum;
    const bool alphaIn = so.hasOpacity && t.sourceAlpha, alphaOut = dO.hasOpacity;
    for (int y = area.top; y < area.bottom; ++y) {
        const unsigned char* s = source.PixelAddress(area.left, y);
        unsigned char* d = destination.PixelAddress(area.left, y);
        for (int x = area.left; x < area.right; ++x, s += source.pixelBytes, d += destination.pixelBytes) {
            for (int c = 0; c < destinationColours; ++c) {
                const int from = so.FirstColorIndex() + std::min(c, sourceColours - 1);
                writeSample(d + (dO.FirstColorIndex() + c) * db, db, readSample(s + from * sb, sb) * scale,
                            t.destinationMaximum);
            }
            if (alphaOut) {
                const double a = alphaIn ? readSample(s + so.OpacityIndex() * sb, sb) * scale : t.destinationMaximum;
                writeSample(d + dO.OpacityIndex() * db, db, a, t.destinationMaximum);
            }
        }
    }
    return true;
}

std::shared_ptr<ColorManager::ColorProfileWrapper> makeNullColorProfile()
{
    return std::make_shared<ColorManager::ColorProfileWrapper>();
}
