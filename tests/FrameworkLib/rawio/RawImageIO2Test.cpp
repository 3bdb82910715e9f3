#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "FrameworkLib/core/Service.h"
#include "FrameworkLib/imageio/RawImageIO2.h"
#include "FrameworkLib/metadata/CameraIdentity.h"
#include "FrameworkLib/metadata/KSXmpPathInfo.h"
#include "FrameworkLib/metadata/RawImageSizeCorrector.h"
#include "FrameworkLib/raw/CameraColorValues.h"
#include "FrameworkLib/raw/CameraProfile.h"
#include "FrameworkLib/rawio/RawFileServices.h"
#include "common/TestDng.h"
#include "imageio/JpegTestSupport.h"
#include "kslib/KSImageBuffer.h"

namespace {

class FakeProfiles : public CameraProfileSource
{
public:
    std::shared_ptr<const CameraProfile> findCameraProfile(const QString& make, const QString&) override
    {
        return make == QLatin1String("Strovan") ? profile : nullptr;
    }
    std::shared_ptr<CameraProfile> profile = std::make_shared<CameraProfile>();
};

// Installs the raw services and a profile for the test camera; puts everything back after.
class RawImageIO2Test : public ::testing::Test
{
protected:
    RawImageIO2Test()
        : reader_(Service<RawFileReader>::get()), names_(Service<RawCameraNameSource>::get()),
          sizes_(Service<CameraProfileSizes>::get())
    {
        installRawFileServices();
        auto fake = std::make_shared<FakeProfiles>();
        fake->profile->supported = true;
        auto dng = std::make_shared<platform::dng::DngCameraProfile>();
        const double cm[9] = {0.8, -0.2, 0, -0.4, 1.2, 0.2, -0.1, 0.3, 0.6};
        dng->setColorMatrix1(platform::dng::DngMatrix(3, 3, cm));
        dng->setCalibrationIlluminant1(21);
        fake->profile->dngCameraProfile = dng;
        profiles_ = std::make_unique<Service<CameraProfileSource>::ScopedOverride>(fake);
    }
    ~RawImageIO2Test() override
    {
        Service<RawFileReader>::install(reader_);
        Service<RawCameraNameSource>::install(names_);
        Service<CameraProfileSizes>::install(sizes_);
    }

    QTemporaryDir dir;

private:
    std::shared_ptr<RawFileReader> reader_;
    std::shared_ptr<RawCameraNameSource> names_;
    std::shared_ptr<CameraProfileSizes> sizes_;
    std::unique_ptr<Service<CameraProfileSource>::ScopedOverride> profiles_;
};

ReadImageOptions sized(int width, int height, bool allowPreview)
{
    ReadImageOptions options;
    options.width = width;
    options.height = height;
    options.allowPreview = allowPreview;
    return options;
}

} // namespace

TEST_F(RawImageIO2Test, DecodesSensorDataAndCannotWrite)
{
    // A raw suffix over DNG content: the raw member, which the decoder opens whatever the name.
    const QString path = dir.filePath("sensor.nef");
    ASSERT_TRUE(testutils::writeTestDng(path, testutils::TestDngSpec()));
    const auto member = ImageIO2::createReaderForPath(path);
    ASSERT_TRUE(std::dynamic_pointer_cast<RawImageIO2>(member));
    ImageBufferPtr out;
    const ReadImageResult r = member->read(out, sized(16, 16, true)); // no preview in the file
    ASSERT_EQ(r.code, GenericResultCode::Success) << r.failReason << " " << r.failInfo;
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->sampleBytes, 2);
    EXPECT_FALSE(out->isEmbeddedPreview);

    QSize size;
    EXPECT_EQ(member->readImageSize(size, true).code, GenericResultCode::Success);
    EXPECT_GT(size.width(), 0);
    double x = 0, y = 0;
    EXPECT_TRUE(member->readWhiteXY(x, y));
    EXPECT_GT(x, 0.0);

    for (const WriteImageResult& w : {member->writeImage(out, dir.filePath("w.nef"), nullptr),
                                      member->writeImage(out, path, {}, dir.filePath("w.nef"), nullptr)})
        EXPECT_EQ(w.code, GenericResultCode::Failure);
    EXPECT_EQ(ImageIO2::createReaderForKind(7)->writeImage(out, dir.filePath("w.dng"), nullptr).code,
              GenericResultCode::Failure);

    // The camera-name fallback asks the same decoder.
    const auto names
        = readCameraMakerAndModel(Exiv2::XmpData(), Exiv2::ExifData(), KSXmpPathInfo(FilePathString(path)));
    EXPECT_EQ(names, std::make_pair(QStringLiteral("Strovan"), QStringLiteral("Test Camera")));
}

TEST_F(RawImageIO2Test, SizedReadsWithPreviewsAllowedTakeTheEmbeddedPreview)
{
    const QString path = writeWithPreviews(dir.filePath("previewed.cr2"), 6000, 4000, {160, 120}, {1620, 1080}, 0);
    ASSERT_FALSE(path.isEmpty());
    RawImageIO2 member(path);
    ImageBufferPtr out;
    const ReadImageResult r = member.read(out, sized(512, 512, true));
    EXPECT_EQ(r.code, GenericResultCode::Success);
    EXPECT_EQ(r.successInfo, 0);
    ASSERT_NE(out, nullptr);
    EXPECT_TRUE(out->isEmbeddedPreview);

    // Full size never takes the preview; without the switch neither: this is no raw file.
    EXPECT_EQ(member.read(out, sized(-1, 512, true)).code, GenericResultCode::Failure);
    EXPECT_EQ(out, nullptr);
    member.useEmbeddedPreview = false;
    EXPECT_EQ(member.read(out, sized(512, 512, true)).code, GenericResultCode::Failure);
    EXPECT_EQ(out, nullptr);
}
