#include <QRegularExpression>

#include "FrameworkLib/metadata/CameraIdentity.h"
#include "FrameworkLib/metadata/KSXmpPathInfo.h"
#include "FrameworkLib/metadata/MetaDataIO.h"
#include "FrameworkLib/metadata/NikonLensTable.h"
#include "FrameworkLib/metadata/VirtualCopyFields.h"

namespace {

const Exiv2::Exifdatum* usableExif(const Exiv2::ExifData& exif, const char* key)
{
    if (exif.empty())
        return nullptr;
    const auto it = exif.findKey(Exiv2::ExifKey(key));
    return it == exif.end() || it->size() == 0 ? nullptr : &*it;
}

const Exiv2::Xmpdatum* usableXmp(const Exiv2::XmpData& xmp, const char* key)
{
    if (xmp.empty())
        return nullptr;
    const auto it = xmp.findKey(Exiv2::XmpKey(key));
    return it == xmp.end() || it->size() == 0 ? nullptr : &*it;
}

QString printed(const Exiv2::Exifdatum& datum, const Exiv2::ExifData& exif)
{
    return QString::fromUtf8(datum.print(&exif).c_str());
}

QString plain(const Exiv2::Metadatum& datum)
{
    return QString::fromUtf8(datum.toString().c_str());
}

// An identifier entry that names a lens: neither 0 nor 0xFFFF ("none" and "unknown").
bool namesALens(const Exiv2::Exifdatum& datum)
{
    const long id = datum.toLong(0);
    return id != 65535 && id != 0;
}

QString canonLensName(const Exiv2::ExifData& exif)
{
    if (const auto* d = usableExif(exif, "Exif.Photo.LensModel"))
        return printed(*d, exif);
    for (const char* key : {"Exif.Canon.LensModel", "Exif.CanonCs.Lens"}) {
        const auto* d = usableExif(exif, key);
        if (d && namesALens(*d))
            return printed(*d, exif);
    }
    return QString();
}

QString dngProfileLensName(const Exiv2::XmpData& xmp)
{
    const auto* format = usableXmp(xmp, "Xmp.dc.format");
    if (!format || !plain(*format).contains(QLatin1String("image/dng")))
        return QString();
    const auto* profile = usableXmp(xmp, "Xmp.crs.LensProfileName");
    if (!profile)
        return QString();
    static const QRegularExpression pattern(QStringLiteral("^Adobe \\((.+)\\)$"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = pattern.match(plain(*profile));
    return match.hasMatch() ? match.captured(1) : QString();
}

// The library's own lens names, keyed by the makers' lens identifiers.
QString libraryLensName(const Exiv2::ExifData& exif)
{
    static const char* const keys[]
        = {"Exif.CanonCs.LensType",      "Exif.Photo.LensModel",       "Exif.NikonLd1.LensIDNumber",
           "Exif.NikonLd2.LensIDNumber", "Exif.NikonLd3.LensIDNumber", "Exif.Pentax.LensType",
           "Exif.PentaxDng.LensType",    "Exif.Minolta.LensID",        "Exif.SonyMinolta.LensID",
           "Exif.Sony1.LensID",          "Exif.Sony2.LensID",          "Exif.OlympusEq.LensType",
           "Exif.Panasonic.LensType",    "Exif.Samsung2.LensType"};
    for (const char* key : keys) {
        const auto* d = usableExif(exif, key);
        if (!d)
            continue;
        // The first usable entry decides; a bare identifier number is no name.
        if (!namesALens(*d))
            return QString();
        const QString text = printed(*d, exif);
        return text.size() >= 6 ? text : QString();
    }
    return QString();
}

bool correctionsAlreadyApplied(const Exiv2::XmpData& xmp)
{
    for (const char* key :
         {"Xmp.aux.DistortionCorrectionAlreadyApplied", "Xmp.aux.LateralChromaticAberrationCorrectionAlreadyApplied",
          "Xmp.aux.VignetteCorrectionAlreadyApplied"}) {
        const auto* d = usableXmp(xmp, key);
        if (d && plain(*d).compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace

QString MetaDataIO::resolveLensName(const Exiv2::Image& image, const KSXmpPathInfo& pathInfo, const QString& maker)
{
    const Exiv2::ExifData& exif = image.exifData();
    const Exiv2::XmpData& xmp = image.xmpData();
    QString lens;
    if (pathInfo.xmpVersion() == XmpBaseName) {
        if (const auto* d = usableXmp(xmp, "Xmp.aux.Lens"))
            lens = plain(*d);
    }
    if (lens.isEmpty() && maker == QLatin1String("Canon"))
        lens = canonLensName(exif);
    if (lens.isEmpty())
        lens = dngProfileLensName(xmp);
    if (lens.isEmpty())
        lens = libraryLensName(exif);
    if (lens.isEmpty() && maker == QLatin1String("Nikon"))
        lens = nikonLensName(exif);
    if (lens.isEmpty()) {
        if (const auto* d = usableExif(exif, "Exif.Photo.LensSpecification"))
            lens = lensSpecificationText(printed(*d, exif));
    }
    // A file whose lens corrections another converter applied must not be corrected again.
    if (correctionsAlreadyApplied(xmp))
        return QString();
    return lens;
}

void MetaDataIO::resolveLensName(const Exiv2::Image& image, const KSXmpPathInfo& pathInfo, const QString& maker,
                                 const MediaItem& item)
{
    const QString lens = resolveLensName(image, pathInfo, maker);
    if (!lens.isEmpty())
        setLensNameProperty(item, lens);
}
