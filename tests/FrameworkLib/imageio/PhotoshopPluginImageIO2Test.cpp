#include <gtest/gtest.h>

#include "FrameworkLib/core/Service.h"
#include "FrameworkLib/imageio/HostDocumentAccess.h"
#include "FrameworkLib/imageio/ImageIO2.h"
#include "kslib/KSImageBuffer.h"

namespace {

// Plays the plug-in session: a 40 x 30 document, optionally with a 20 x 10 selection mask.
class FakeRemoteHostAdapter : public HostDocumentAccess
{
public:
    explicit FakeRemoteHostAdapter(bool withMask)
    {
        image = std::make_shared<KSImageBuffer>(PixelOrganization(ColorModelRGB, 3, false), IntRect(0, 0, 40, 30), 2,
                                                false);
        if (withMask)
            mask = std::make_shared<KSImageBuffer>(PixelOrganization(ColorModelGray, 1, false), IntRect(0, 0, 20, 10),
                                                   1, false);
    }
    std::shared_ptr<KSImageBuffer> sourceImage() override { return image; }
    std::shared_ptr<KSImageBuffer> sourceMask() override { return mask; }
    IntRect sourceRect() const override { return IntRect(5, 5, 45, 35); }
    bool hasSourceMask() const override { return mask != nullptr; }
    int putResultImage(const std::shared_ptr<KSImageBuffer>& result) override
    {
        received = result;
        return answer;
    }

    std::shared_ptr<KSImageBuffer> image;
    std::shared_ptr<KSImageBuffer> mask;
    std::shared_ptr<KSImageBuffer> received;
    int answer = 0;
};

const QString kImage = QStringLiteral("::PHOTOSHOP_SINGLE_IMAGE::");
const QString kMask = QStringLiteral("::PHOTOSHOP_SINGLE_IMAGE_MASK::");

TEST(PhotoshopPluginImageIO2Test, DocumentImageIsSharedAndMaskMarkerReadsTheMask)
{
    auto host = std::make_shared<FakeRemoteHostAdapter>(true);
    Service<HostDocumentAccess>::ScopedOverride installed(host);

    ImageBufferPtr first, second, mask;
    const ReadImageResult result = ImageIO2::createReaderForPath(kImage)->read(first, ReadImageOptions());
    EXPECT_EQ(result.code, GenericResultCode::SuccessWithInfo);
    EXPECT_EQ(result.successInfo, ReadImageSuccessInfo::Decoded);
    ImageIO2::createReaderForPath(kImage)->read(second, ReadImageOptions());
    EXPECT_EQ(first, host->image);
    EXPECT_EQ(second, host->image);

    ReadImageOptions small;
    small.width = small.height = 4;
    const auto maskReader = ImageIO2::createReaderForPath(kMask);
    EXPECT_EQ(maskReader->read(mask, small).code, GenericResultCode::Success);
    EXPECT_EQ(mask, host->mask); // at its own size
    EXPECT_TRUE(maskReader->hasMask());

    QSize size;
    EXPECT_EQ(ImageIO2::createReaderForPath(kImage)->readImageSize(size, true).code, 0);
    EXPECT_EQ(size, QSize(40, 30));
    EXPECT_EQ(maskReader->readImageSize(size, true).code, 0);
    EXPECT_EQ(size, QSize(20, 10));
}

TEST(PhotoshopPluginImageIO2Test, DocumentWithoutSelection)
{
    Service<HostDocumentAccess>::ScopedOverride installed(std::make_shared<FakeRemoteHostAdapter>(false));
    const auto maskReader = ImageIO2::createReaderForPath(kMask);
    ImageBufferPtr out = std::make_shared<KSImageBuffer>(PixelOrganization(), IntRect(0, 0, 1, 1), 1, false);
    const ReadImageResult result = maskReader->read(out, ReadImageOptions());
    EXPECT_EQ(result.code, 2);
    EXPECT_EQ(result.failReason, 0);
    EXPECT_EQ(out, nullptr);
    EXPECT_FALSE(maskReader->hasMask());
    QSize size;
    EXPECT_EQ(maskReader->readImageSize(size, false).code, 0);
    EXPECT_EQ(size, QSize(40, 30)); // the filter rectangle
}

TEST(PhotoshopPluginImageIO2Test, WritesGoToTheHost)
{
    auto host = std::make_shared<FakeRemoteHostAdapter>(false);
    Service<HostDocumentAccess>::ScopedOverride installed(host);
    const auto writer = ImageIO2::createReaderForKind(6);
    EXPECT_EQ(writer->writeImage(host->image, QStringLiteral("/ignored.jpg"), nullptr).code, 0);
    EXPECT_EQ(host->received, host->image);
    host->answer = 7; // the host refuses the image
    EXPECT_EQ(writer->writeImage(host->image, QStringLiteral("/src.jpg"), {}, QString(), nullptr).code, 2);
}

TEST(PhotoshopPluginImageIO2Test, StandaloneRunHasNoHostDocument)
{
    Service<HostDocumentAccess>::ScopedOverride none(nullptr);
    for (const QString& marker : {kImage, kMask}) {
        const auto reader = ImageIO2::createReaderForPath(marker);
        ImageBufferPtr out;
        const ReadImageResult read = reader->read(out, ReadImageOptions());
        EXPECT_EQ(read.code, 2);
        EXPECT_EQ(read.failReason, ReadImageFailReason::ReadError);
        EXPECT_EQ(out, nullptr);
        QSize size;
        const ReadImageResult sizeResult = reader->readImageSize(size, false);
        EXPECT_EQ(sizeResult.code, 2);
        EXPECT_EQ(sizeResult.failReason, ReadImageFailReason::ReadError);
        EXPECT_FALSE(reader->hasMask());
    }
    const auto image = std::make_shared<KSImageBuffer>(PixelOrganization(), IntRect(0, 0, 1, 1), 1, false);
    EXPECT_EQ(ImageIO2::createReaderForKind(6)->writeImage(image, QString(), nullptr).code, 2);
}

} // namespace
