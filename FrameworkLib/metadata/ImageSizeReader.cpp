#include <QFileInfo>

#include <cmath>
#include <limits>

#include "FrameworkLib/core/ApplicationLog.h"
#include "FrameworkLib/core/Service.h"
#include "FrameworkLib/metadata/CameraIdentity.h"
#include "FrameworkLib/metadata/KSXmpPathInfo.h"
#include "FrameworkLib/metadata/MetaDataIO.h"
#include "FrameworkLib/metadata/MetadataReaderChecks.h"
#include "FrameworkLib/metadata/RawImageSizeCorrector.h"
#include "FrameworkLib/util/MediaFileType.h"

namespace {

bool usable(const Exiv2::ExifData& exif, const char* key, Exiv2::ExifData::const_iterator& it)
{
    if (exif.empty())
        return false;
    it = exif.findKey(Exiv2::ExifKey(key));
    return it != exif.end() && it->size() != 0;
}

// The directory of a DNG's main image: the first whose NewSubFileType is 0.
std::string mainImageGroup(const Exiv2::ExifData& exif)
{
    for (const char* group : {"Image", "SubImage1", "SubImage2", "SubImage3", "SubImage4", "SubImage5", "SubImage6",
                              "SubImage7", "SubImage8", "SubImage9"}) {
        Exiv2::ExifData::const_iterator it;
        const std::string key = std::string("Exif.") + group + ".NewSubFileType";
        if (usable(exif, key.c_str(), it) && it->toLong(0) == 0)
            return group;
    }
    return "Image";
}

// The DNG's final size: its OriginalDefaultFinalSize (a tag of the first directory), else its
// main image's default crop at its default scale. Zero when neither gives a positive size.
std::pair<int, int> dngFinalSize(const Exiv2::ExifData& exif)
{
    constexpr float kIntMax = float(std::numeric_limits<int>::max());
    Exiv2::ExifData::const_iterator it;
    if (usable(exif, "Exif.Image.0xc791", it) && it->count() >= 2) {
        const long w = it->toLong(0), h = it->toLong(1);
        if (w > 0 && h > 0 && w <= std::numeric_limits<int>::max() && h <= std::numeric_limits<int>::max())
            return {int(w), int(h)};
    }
    const std::string group = "Exif." + mainImageGroup(exif) + ".";
    if (usable(exif, (group + "DefaultCropSize").c_str(), it) && it->count() >= 2) {
        const float cw = it->toFloat(0), ch = it->toFloat(1);
        float sx = 1, sy = 1;
        Exiv2::ExifData::const_iterator scale;
        if (usable(exif, (group + "DefaultScale").c_str(), scale) && scale->count() >= 2) {
            sx = scale->toFloat(0);
            sy = scale->toFloat(1);
        }
        const float w = std::round(cw * sx), h = std::round(ch * sy);
        // A scale of 1/0 or a product beyond int is no size.
        if (std::isfinite(w) && std::isfinite(h) && w > 0 && h > 0 && w < kIntMax && h < kIntMax)
            return {int(w), int(h)};
    }
    return {0, 0};
}

} // namespace

MetaDataIO::ImageSize MetaDataIO::imageSizeFromFile(Exiv2::Image& image, const KSXmpPathInfo& pathInfo,
                                                    const CameraProfile* profile)
{
    ImageSize size;
    try {
        const QString mediaPath = pathInfo.mediaPath().filePath();
        const MediaFileType kind = mediaFileTypeFromPath(mediaPath);
        size.width = image.pixelWidth();
        size.height = image.pixelHeight();
        const Exiv2::ExifData& exif = image.exifData();
        if (!exif.empty()) {
            const auto orientation = Exiv2::orientation(exif);
            if (orientation != exif.end() && orientation->count() > 0)
                size.orientation = validOrientation(int(orientation->toLong(0)));
        }
        if (kind == MediaFileType_Raw || kind == MediaFileType_Raw2) {
            const auto checks = Service<MetadataReaderChecks>::get();
            if (checks)
                size.orientation = checks->rawFileOrientation(mediaPath);
        }
        const auto camera = readCameraMakerAndModel(image.xmpData(), exif, pathInfo);
        if (kind == MediaFileType_DNG) {
            const auto final = dngFinalSize(exif);
            if (final.first > 0) {
                size.width = final.first;
                size.height = final.second;
            }
        } else if (kind == MediaFileType_Raw || kind == MediaFileType_Raw2) {
            const PixelSize corrected = RawImageSizeCorrector().correctedSize(
                {size.width, size.height}, exif, mediaPath, camera.first, camera.second, size.orientation, profile);
            size.width = corrected.first;
            size.height = corrected.second;
        } else if (kind == MediaFileType_Video) {
            const Exiv2::XmpData& xmp = image.xmpData();
            if (!xmp.empty()) {
                const auto w = xmp.findKey(Exiv2::XmpKey("Xmp.video.Width"));
                const auto h = xmp.findKey(Exiv2::XmpKey("Xmp.video.Height"));
                if (w != xmp.end() && h != xmp.end() && w->size() != 0 && h->size() != 0) {
                    size.width = int(w->toLong(0));
                    size.height = int(h->toLong(0));
                }
            }
        }
    } catch (const std::exception& e) {
        logMessage(
            QStringLiteral("Image size of %1: %2").arg(pathInfo.mediaPath().filePath(), QString::fromUtf8(e.what())));
    }
    return size;
}

bool MetaDataIO::sidecarMayBeStale(const KSXmpPathInfo& pathInfo)
{
    if (pathInfo.xmpVersion() == XmpNone)
        return false;
    const QDateTime sidecar = QFileInfo(pathInfo.metadataReadPath()).lastModified();
    const QDateTime media = QFileInfo(pathInfo.mediaPath().filePath()).lastModified();
    const qint64 newer = sidecar.isValid() && media.isValid() ? media.secsTo(sidecar) : 0;
    return newer < 60;
}
