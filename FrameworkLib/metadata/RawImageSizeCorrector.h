#pragma once

#include <QString>
#include <QStringList>

#include <map>
#include <utility>

#include <exiv2/exiv2.hpp>

struct CameraProfile;

using PixelSize = std::pair<int, int>; // width, height

// The camera-profile sizes the corrections snap to and crop by. The raw library installs it
// through Service<CameraProfileSizes>; without one every size comes back unchanged, as it
// does for a camera without a usable profile.
class CameraProfileSizes
{
public:
    virtual ~CameraProfileSizes() = default;
    virtual PixelSize nearestProfileImageSize(const PixelSize& size, const CameraProfile* profile) = 0;
    virtual PixelSize nearestProfileImageSizeForCamera(const PixelSize& size, const QString& maker,
                                                       const QString& model)
        = 0;
    virtual PixelSize defaultCropSize(const CameraProfile* profile, const PixelSize& size) = 0;
    virtual PixelSize defaultCropSizeForCamera(const QString& maker, const QString& model, const PixelSize& size) = 0;
};

// The stored size of a raw file after the maker- and model-specific corrections: the RAF
// header's sizes, Exif sizes of two cameras, width and height exchanged for listed backs,
// snapped to a profile size and cut to the profile's default crop. Stateless.
class RawImageSizeCorrector
{
public:
    using MakerModelTable = std::map<QString, QStringList>;

    PixelSize correctedSize(const PixelSize& size, const Exiv2::ExifData& exif, const QString& path,
                            const QString& maker, const QString& model, int orientation,
                            const CameraProfile* profile) const;

    // The size of a RAF header; -1 x -1 (or another size below 1 x 1) when there is none.
    static PixelSize fujifilmHeaderSize(const QString& path, const QString& model);
    // The same over header bytes already read (fuzzing and tests).
    static PixelSize fujifilmHeaderSize(const QByteArray& header, const QByteArray& directory, const QString& model);

    static bool usesExifPixelDimensions(const QString& maker, const QString& model);
    static bool usesSubImageDimensions(const QString& maker, const QString& model);
    static bool swapsWidthAndHeight(const QString& maker, const QString& model, const PixelSize& size, int orientation);
    static bool snapsToProfileImageSize(const QString& maker, const QString& model);
    static bool makerModelTableMatches(const MakerModelTable& table, const QString& maker, const QString& model);
    static bool modelMatchesAnyEntry(const QStringList& list, const QString& model);
    static bool isFujifilmHalfWidthModel(const QString& model);

    // The directory is read up to this many bytes, whatever length the header claims.
    static constexpr quint32 kMaxDirectoryBytes = 1u << 20;
};
