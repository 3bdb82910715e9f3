#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "FrameworkLib/core/Service.h"
#include "FrameworkLib/metadata/CameraIdentity.h"
#include "FrameworkLib/metadata/KSXmpPathInfo.h"
#include "MetadataTestSupport.h"

TEST(CameraIdentityTest, MakerAndBackNamesTakeTheFirstContainedRow)
{
    const std::pair<const char*, const char*> makers[] = {
        {"NIKON CORPORATION", "Nikon"}, {"KONICA MINOLTA", "Minolta"}, {"Phase One A/S", "Phase One"}, {"SONY", "Sony"},
        {"PENTAX RICOH", "Pentax"},     {"Hasselblad", "Hasselblad"},  {"Panasonic", "Panasonic"},     {"", ""},
    };
    for (const auto& m : makers)
        EXPECT_EQ(canonicalMakerName(QString::fromLatin1(m.first)), QString::fromLatin1(m.second)) << m.first;

    const std::pair<const char*, const char*> backs[] = {{"Leaf Aptus 75S", "Aptus 75S"},
                                                         {"Aptus 75", "Aptus 75"},
                                                         {"Credo 40", "Credo 40"},
                                                         {"leaf valeo 17", "Valeo 17"}};
    for (const auto& b : backs)
        EXPECT_EQ(canonicalLeafModel(QString::fromLatin1(b.first)), QString::fromLatin1(b.second)) << b.first;
}

TEST(CameraIdentityTest, LensSpecificationText)
{
    const std::pair<const char*, const char*> cases[] = {
        {"24/1 70/1 28/10 28/10", "24-70mm f/2.8"},
        {"18/1 55/1 35/10 56/10", "18-55mm f/3.5-5.6"},
        {"50/1 50/1 14/10 0/0", "50mm f/1.4"},
        {"70/1 200/1 4/1 4/1", "70-200mm f/4"},
        {"0/0 0/0 0/0 0/0", ""},
        {"Sigma 35mm", "Sigma 35mm"},
        // Digits beyond every integer type count as a zero denominator, not as a wrapped value.
        {"24/1 99999999999999999999999/1 4/1 4/1", "24mm f/4"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lensSpecificationText(QString::fromLatin1(c.first)), QString::fromLatin1(c.second)) << c.first;
}

TEST(CameraIdentityTest, OrientationHelpers)
{
    EXPECT_EQ(sizeForOrientation({6000, 4000}, 6), std::make_pair(4000, 6000));
    EXPECT_EQ(sizeForOrientation({6000, 4000}, 3), std::make_pair(6000, 4000));
    for (int bad : {0, 9, -1})
        EXPECT_EQ(validOrientation(bad), 0);
    EXPECT_EQ(validOrientation(8), 8);
    EXPECT_TRUE(isOrientationTransposed(5));
    EXPECT_FALSE(isOrientationTransposed(4));
}

namespace {

struct FakeRawNames : RawCameraNameSource
{
    bool opens = true;
    int calls = 0;
    bool readMakeAndModel(const QString&, QString& make, QString& model) override
    {
        ++calls;
        if (!opens)
            return false;
        make = QStringLiteral("NIKON CORPORATION");
        model = QStringLiteral("NIKON D850");
        return true;
    }
};

KSXmpPathInfo pathInfo(const char* path)
{
    return KSXmpPathInfo(FilePathString(QString::fromLatin1(path)));
}

} // namespace

TEST(CameraIdentityTest, MakerAndModelFromExifXmpAndTheRawDecoder)
{
    ensureXmpNamespaces();
    auto raw = std::make_shared<FakeRawNames>();
    Service<RawCameraNameSource>::ScopedOverride installed(raw);

    Exiv2::ExifData exif;
    Exiv2::XmpData xmp;
    exif["Exif.Image.Make"] = "Canon";
    exif["Exif.Image.Model"] = "Canon EOS R5";
    EXPECT_EQ(readCameraMakerAndModel(xmp, exif, pathInfo("/p/a.jpg")),
              std::make_pair(QStringLiteral("Canon"), QStringLiteral("EOS R5")));

    // A placeholder model of one maker is dropped and the XMP model taken.
    exif["Exif.Image.Make"] = "SONY";
    exif["Exif.Image.Model"] = "MODEL-NAME";
    xmp["Xmp.tiff.Model"] = "Leaf Aptus 75S";
    EXPECT_EQ(readCameraMakerAndModel(xmp, exif, pathInfo("/p/a.jpg")),
              std::make_pair(QStringLiteral("Sony"), QStringLiteral("Aptus 75S")));

    // A model equal to the maker empties; for a JPEG nothing else answers.
    xmp.clear();
    exif["Exif.Image.Make"] = "Canon";
    exif["Exif.Image.Model"] = "CANON";
    EXPECT_EQ(readCameraMakerAndModel(xmp, exif, pathInfo("/p/a.jpg")),
              std::make_pair(QStringLiteral("Canon"), QString()));
    EXPECT_EQ(raw->calls, 0);
    // For a raw file the decoder's texts replace both, untouched by the tables.
    EXPECT_EQ(readCameraMakerAndModel(xmp, exif, pathInfo("/p/a.nef")),
              std::make_pair(QStringLiteral("NIKON CORPORATION"), QStringLiteral("NIKON D850")));
    raw->opens = false;
    EXPECT_EQ(readCameraMakerAndModel(xmp, exif, pathInfo("/p/a.dng")),
              std::make_pair(QStringLiteral("Canon"), QString()));

    // XMP makers when Exif has none, the video key as the fallback.
    Exiv2::ExifData noExif;
    xmp["Xmp.video.Make"] = "FUJIFILM";
    EXPECT_EQ(readCameraMaker(xmp, noExif), QStringLiteral("Fujifilm"));
    EXPECT_EQ(readCameraMaker(Exiv2::XmpData(), noExif), QString());
}

TEST(CameraIdentityTest, LensCopyAddsOnlyWhereNoneExistsAndTag935CGoes)
{
    ensureXmpNamespaces();
    Exiv2::XmpData xmp;
    Exiv2::ExifData exif;
    copyLensToExifLensModel(xmp, exif);
    EXPECT_TRUE(exif.empty());

    xmp["Xmp.kessrowstrovan.lens"] = "24-70mm f/2.8";
    copyLensToExifLensModel(xmp, exif);
    copyLensToExifLensModel(xmp, exif);
    int count = 0;
    for (const auto& e : exif)
        count += e.key() == "Exif.Photo.LensModel";
    EXPECT_EQ(count, 1);
    EXPECT_EQ(exif["Exif.Photo.LensModel"].toString(), "24-70mm f/2.8");

    exif["Exif.Photo.LensModel"] = "Own lens";
    copyLensToExifLensModel(xmp, exif);
    EXPECT_EQ(exif["Exif.Photo.LensModel"].toString(), "Own lens");

    exif.add(Exiv2::ExifKey(0x935C, "Photo"), Exiv2::Value::create(Exiv2::undefined).get());
    exif.add(Exiv2::ExifKey(0x935C, "Image"), Exiv2::Value::create(Exiv2::undefined).get());
    removeExifTag935C(exif);
    count = 0;
    for (const auto& e : exif)
        count += e.tag() == 0x935C;
    EXPECT_EQ(count, 1);
}
