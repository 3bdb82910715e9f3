#include "FrameworkLib/metadata/CameraIdentity.h"

#include <QRegularExpression>

#include <array>
#include <cmath>
#include <limits>

#include "FrameworkLib/core/Service.h"
#include "FrameworkLib/metadata/KSXmpPathInfo.h"
#include "FrameworkLib/util/MediaFileType.h"

bool isOrientationTransposed(int orientation)
{
    return orientation >= 5 && orientation <= 8;
}

int validOrientation(int orientation)
{
    return orientation >= 1 && orientation <= 8 ? orientation : 0;
}

std::pair<int, int> sizeForOrientation(const std::pair<int, int>& size, int orientation)
{
    return isOrientationTransposed(orientation) ? std::make_pair(size.second, size.first) : size;
}

namespace {

// Digits of any length: a value that does not fit counts like a zero denominator.
float rationalValue(const QString& numerator, const QString& denominator)
{
    bool okN = false;
    bool okD = false;
    const qulonglong n = numerator.toULongLong(&okN, 10);
    const qulonglong d = denominator.toULongLong(&okD, 10);
    if (!okN || !okD || d == 0)
        return 0.0f;
    return float(double(n) / double(d));
}

QString formatted(float value)
{
    return QString::number(double(value), 'g', 6);
}

} // namespace

QString lensSpecificationText(const QString& text)
{
    static const QRegularExpression pattern(
        QStringLiteral("(\\d+)/(\\d+)\\s+(\\d+)/(\\d+)\\s+(\\d+)/(\\d+)\\s+(\\d+)/(\\d+)"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return text;
    std::array<float, 4> v{};
    for (int i = 0; i < 4; ++i)
        v[size_t(i)] = rationalValue(match.captured(2 * i + 1), match.captured(2 * i + 2));
    const float minFocal = v[0], maxFocal = v[1], minAperture = v[2], maxAperture = v[3];
    QString result;
    if (minFocal > 0)
        result = formatted(minFocal);
    if (maxFocal > 0 && std::fabs(maxFocal - minFocal) > 1e-6f)
        result += QLatin1Char('-') + formatted(maxFocal);
    if (!result.isEmpty())
        result += QLatin1String("mm");
    if (minAperture > 0)
        result += QLatin1String(" f/") + formatted(minAperture);
    if (maxAperture > 0 && std::fabs(maxAperture - minAperture) > 1e-6f)
        result += QLatin1Char('-') + formatted(maxAperture);
    return result;
}

namespace {

template <size_t N> QString firstContained(const std::array<const char*, N>& table, const QString& text)
{
    for (const char* name : table) {
        const QString candidate = QString::fromLatin1(name);
        if (text.contains(candidate, Qt::CaseInsensitive))
            return candidate;
    }
    return text;
}

// Order counts: a text naming two makers takes the earlier row.
constexpr std::array<const char*, 22> kMakers = {
    "AgfaPhoto", "Canon", "Casio",   "Epson",  "Fujifilm",  "Mamiya", "Minolta", "Motorola", "Kodak", "Konica", "Leica",
    "Nikon",     "Nokia", "Olympus", "Pentax", "Phase One", "Ricoh",  "Samsung", "Sigma",    "Sinar", "Sony",   "Leaf"};

// "Aptus 75S" before "Aptus 75", so the longer name is not cut short.
constexpr std::array<const char*, 10> kLeafBacks = {"Aptus 22", "Aptus 54S", "Aptus 65", "Aptus 75S", "Aptus 75",
                                                    "CMost",    "Valeo 6",   "Valeo 11", "Valeo 17",  "Valeo 22"};

// Found, with a value, as plain text trimmed; empty otherwise.
template <class Data, class Iterator> QString entryText(const Data& data, Iterator it)
{
    if (data.empty() || it == data.end() || it->size() == 0)
        return QString();
    return QString::fromUtf8(it->toString().c_str()).trimmed();
}

QString xmpText(const Exiv2::XmpData& xmp, const char* key, const char* fallbackKey)
{
    if (xmp.empty())
        return QString();
    auto it = xmp.findKey(Exiv2::XmpKey(key));
    if (it == xmp.end() || it->size() == 0)
        it = xmp.findKey(Exiv2::XmpKey(fallbackKey));
    return entryText(xmp, it);
}

} // namespace

QString canonicalMakerName(const QString& text)
{
    return firstContained(kMakers, text);
}

QString canonicalLeafModel(const QString& text)
{
    return firstContained(kLeafBacks, text);
}

QString readCameraMaker(const Exiv2::XmpData& xmp, const Exiv2::ExifData& exif)
{
    QString maker;
    if (!exif.empty()) {
        const QString text = entryText(exif, Exiv2::make(exif));
        if (!text.isEmpty())
            maker = canonicalMakerName(text);
    }
    if (maker.isEmpty() && !xmp.empty()) {
        const QString text = xmpText(xmp, "Xmp.tiff.Make", "Xmp.video.Make");
        if (!text.isEmpty())
            maker = canonicalMakerName(text);
    }
    return maker;
}

std::pair<QString, QString> readCameraMakerAndModel(const Exiv2::XmpData& xmp, const Exiv2::ExifData& exif,
                                                    const KSXmpPathInfo& pathInfo)
{
    QString maker = readCameraMaker(xmp, exif);
    QString model;
    if (!exif.empty()) {
        model = entryText(exif, Exiv2::model(exif));
        if (!model.isEmpty() && !maker.isEmpty())
            model = model.remove(maker, Qt::CaseInsensitive).trimmed();
    }
    // Some cameras write a placeholder where the model belongs.
    if (maker.contains(QLatin1String("Sony"), Qt::CaseInsensitive)
        && model.contains(QLatin1String("MODEL-NAME"), Qt::CaseInsensitive))
        model.clear();
    if (model.isEmpty() && !xmp.empty()) {
        const QString text = xmpText(xmp, "Xmp.tiff.Model", "Xmp.video.Model");
        if (!text.isEmpty())
            model = canonicalLeafModel(text);
    }
    if (maker.isEmpty() || model.isEmpty()) {
        const QString path = pathInfo.mediaPath().filePath();
        const int kind = mediaFileTypeFromPath(path);
        if (kind == MediaFileType_Raw || kind == MediaFileType_Raw2 || kind == MediaFileType_DNG) {
            if (const auto source = Service<RawCameraNameSource>::get()) {
                QString rawMaker, rawModel;
                if (source->readMakeAndModel(path, rawMaker, rawModel)) {
                    maker = rawMaker;
                    model = rawModel;
                }
            }
        }
    }
    return {maker, model};
}

void copyLensToExifLensModel(const Exiv2::XmpData& xmp, Exiv2::ExifData& exif)
{
    if (xmp.empty())
        return;
    const auto lens = xmp.findKey(Exiv2::XmpKey("Xmp.kessrowstrovan.lens"));
    if (lens == xmp.end() || lens->size() == 0)
        return;
    // Adding beside an existing entry would write two lens models into the file.
    const Exiv2::ExifKey key("Exif.Photo.LensModel");
    if (exif.findKey(key) != exif.end())
        return;
    Exiv2::Value::AutoPtr value = Exiv2::Value::create(Exiv2::asciiString);
    value->read(lens->toString());
    exif.add(key, value.get());
}

void removeExifTag935C(Exiv2::ExifData& exif)
{
    for (auto it = exif.begin(); it != exif.end(); ++it) {
        if (it->tag() == 0x935C) {
            exif.erase(it);
            return;
        }
    }
}
