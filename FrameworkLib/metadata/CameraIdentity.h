#pragma once

#include <QString>

#include <memory>
#include <utility>

#include <exiv2/exiv2.hpp>

class KSXmpPathInfo;

// Exif orientation codes: 1 to 8; 0 means none throughout the program.
bool isOrientationTransposed(int orientation); // 5 to 8: width and height swap on display
int validOrientation(int orientation); // the code when 1 to 8, else 0
std::pair<int, int> sizeForOrientation(const std::pair<int, int>& size, int orientation);

// "24/1 70/1 28/10 28/10" -> "24-70mm f/2.8"; a text without four rationals comes back as it is.
QString lensSpecificationText(const QString& text);

// The first canonical maker (or medium-format back) name that occurs in the text, letter case
// ignored; the text itself when none does.
QString canonicalMakerName(const QString& text);
QString canonicalLeafModel(const QString& text);

QString readCameraMaker(const Exiv2::XmpData& xmp, const Exiv2::ExifData& exif);
// Maker and model as the catalogue compares them; for raw and DNG files whose metadata names
// neither, the raw decoder's texts.
std::pair<QString, QString> readCameraMakerAndModel(const Exiv2::XmpData& xmp, const Exiv2::ExifData& exif,
                                                    const KSXmpPathInfo& pathInfo);

// Gives the product's lens name to "Exif.Photo.LensModel" when the Exif data has none.
void copyLensToExifLensModel(const Exiv2::XmpData& xmp, Exiv2::ExifData& exif);
// Removes the first entry with tag 0x935C, whatever its group.
void removeExifTag935C(Exiv2::ExifData& exif);

// The raw decoder's maker and model of a raw file. The raw library installs it through
// Service<RawCameraNameSource>; without one the fallback finds nothing.
class RawCameraNameSource
{
public:
    virtual ~RawCameraNameSource() = default;
    // False when the decoder cannot open the file; the texts are then untouched.
    virtual bool readMakeAndModel(const QString& path, QString& make, QString& model) = 0;
};
