#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "FrameworkLib/imageio/EmbeddedPreviewReader.h"
#include "FrameworkLib/imageio/JpegImageIO2.h"
#include "FrameworkLib/metadata/MetaDataIO.h"
#include "JpegTestSupport.h"
#include "kslib/KSImageBuffer.h"

namespace {

ReadImageOptions request(int width, int height)
{
    ReadImageOptions options;
    options.width = width;
    options.height = height;
    options.allowPreview = true;
    return options;
}

} // namespace

TEST(EmbeddedPreviewReaderTest, ChoosesThePreviewThatServesTheRequest)
{
    QTemporaryDir dir;
    const QString two = writeWithPreviews(dir.filePath("two.jpg"), 6000, 4000, {160, 120}, {1620, 1080}, 0);
    const QString one = writeWithPreviews(dir.filePath("one.jpg"), 640, 480, {160, 120}, QSize(), 0);
    struct Case
    {
        QString path;
        int askW, askH;
        bool served;
        int outW, outH; // the chosen preview decoded to cover the request
    };
    const Case cases[] = {
        // 160x120 has the wrong shape for 6000x4000; 1620x1080 covers 512 at half size.
        {two, 512, 512, true, 810, 540},
        // Not covered, but 1.896 times enlargement is under the limit.
        {two, 2048, 2048, true, 3240, 2160},
        // One thumbnail: under a quarter of a large request, refused...
        {one, 700, 700, false, 0, 0},
        // ...a quarter of 600x400, served.
        {one, 600, 400, true, 320, 240},
    };
    for (const Case& c : cases) {
        MetaDataIO io;
        ImageBufferPtr out;
        EXPECT_EQ(readPreviewImage(io, c.path, out, request(c.askW, c.askH)), c.served) << c.askW;
        if (!c.served)
            continue;
        ASSERT_NE(out, nullptr);
        EXPECT_TRUE(out->isEmbeddedPreview);
        EXPECT_EQ(out->bounds.Width(), c.outW) << c.askW;
        EXPECT_EQ(out->bounds.Height(), c.outH) << c.askW;
    }

    // The JPEG member answers such reads from the preview with a plain Success.
    JpegImageIO2 reader(two);
    ImageBufferPtr out;
    const ReadImageResult r = reader.read(out, request(512, 512));
    EXPECT_EQ(r.code, GenericResultCode::Success);
    ASSERT_NE(out, nullptr);
    EXPECT_TRUE(out->isEmbeddedPreview);
}

TEST(EmbeddedPreviewReaderTest, OrientationTurnsTargetAndPixelsUnlessKept)
{
    QTemporaryDir dir;
    const QString path = writeWithPreviews(dir.filePath("turned.jpg"), 6000, 4000, {160, 120}, {1620, 1080}, 6);
    MetaDataIO io;
    ImageBufferPtr out;
    // 400x600 upright is 600x400 stored: the 1620x1080 preview, compared as height / width.
    ASSERT_TRUE(readPreviewImage(io, path, out, request(400, 600)));
    EXPECT_LT(out->bounds.Width(), out->bounds.Height());

    io.keepStoredOrientation = true;
    ASSERT_TRUE(readPreviewImage(io, path, out, request(400, 600)));
    EXPECT_GT(out->bounds.Width(), out->bounds.Height());
    EXPECT_EQ(out->organization.orientation, 6);
}

TEST(EmbeddedPreviewReaderTest, NoPreviewNoFileOrDamageGivesFalse)
{
    QTemporaryDir dir;
    MetaDataIO io;
    ImageBufferPtr out;
    const QString plain = dir.filePath("plain.jpg");
    ASSERT_TRUE(writeFile(plain, jpegOfSize(64, 48)));
    EXPECT_FALSE(readPreviewImage(io, plain, out, request(32, 24)));
    EXPECT_FALSE(readPreviewImage(io, dir.filePath("absent.jpg"), out, request(32, 24)));
    const QString damaged = dir.filePath("damaged.jpg");
    ASSERT_TRUE(writeFile(damaged, QByteArray::fromHex("FFD8FFE10001")));
    EXPECT_FALSE(readPreviewImage(io, damaged, out, request(32, 24)));
    EXPECT_EQ(out, nullptr);
}
