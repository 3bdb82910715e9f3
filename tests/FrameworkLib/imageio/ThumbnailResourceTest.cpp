#include <gtest/gtest.h>

#include "FrameworkLib/imageio/JpegImageIO2.h"
#include "FrameworkLib/imageio/ThumbnailResource.h"
#include "FrameworkLib/metadata/ImageResourceBlocks.h"
#include "JpegTestSupport.h"
#include "kslib/KSImageBuffer.h"

namespace {

uint32_t big32(const QByteArray& b, int at)
{
    return (uint32_t(uchar(b[at])) << 24) | (uint32_t(uchar(b[at + 1])) << 16) | (uint32_t(uchar(b[at + 2])) << 8)
        | uint32_t(uchar(b[at + 3]));
}

QByteArray block(quint16 id, const QByteArray& data)
{
    QByteArray b("8BIM", 4);
    b.append(char(id >> 8)).append(char(id & 0xFF));
    b.append("\0\0", 2);
    const uint32_t size = uint32_t(data.size());
    for (int shift = 24; shift >= 0; shift -= 8)
        b.append(char((size >> shift) & 0xFF));
    b.append(data);
    if (size % 2)
        b.append('\0');
    return b;
}

TEST(ThumbnailResourceTest, AThumbnailRoundTripsToTheSamePixelsAsItsJpeg)
{
    TestJpeg spec;
    spec.width = 1200;
    spec.height = 1200;
    spec.quality = 100;
    const QByteArray jpeg = encodeTestJpeg(spec);
    QByteArray resources;
    ASSERT_TRUE(encodeThumbnailResource(jpeg, 1200, 1200, resources));

    ImageBufferPtr fromBlock;
    ImageBufferPtr direct;
    ASSERT_TRUE(decodeThumbnailResource(resources, fromBlock, ReadImageOptions(), false));
    ASSERT_TRUE(decodeJpegBytes(jpeg, direct, ReadImageOptions(), false).Succeeded());
    ASSERT_EQ(fromBlock->bounds, direct->bounds);
    long long difference = 0;
    for (int y = 0; y < 1200; ++y)
        for (int x = 0; x < 1200 * 3; ++x)
            difference += std::abs(int(fromBlock->PixelAddress(0, y)[x]) - int(direct->PixelAddress(0, y)[x]));
    EXPECT_EQ(difference, 0);
}

TEST(ThumbnailResourceTest, BlockLayoutPadsOddJpegsAndTheDataBehindTheHeaderIsTheJpeg)
{
    const QByteArray odd("JPEGBYTES", 9);
    QByteArray out("kept", 4);
    encodeThumbnailResource(odd, 161, 120, out);
    ASSERT_EQ(out.left(4), QByteArray("kept"));
    const QByteArray b = out.mid(4);
    EXPECT_EQ(b.left(4), QByteArray("8BIM"));
    EXPECT_EQ(b.mid(4, 4), QByteArray("\x04\x0C\0\0", 4));
    EXPECT_EQ(big32(b, 8), 28u + 9u + 1u); // data size
    EXPECT_EQ(big32(b, 12), 1u); // JPEG RGB
    EXPECT_EQ(big32(b, 16), 161u);
    EXPECT_EQ(big32(b, 20), 120u);
    EXPECT_EQ(big32(b, 24), 484u); // 161 x 3 rounded up to a multiple of 4
    EXPECT_EQ(big32(b, 28), 484u * 120u);
    EXPECT_EQ(big32(b, 32), 10u); // the padded length
    EXPECT_EQ(b.mid(36, 4), QByteArray("\0\x18\0\x01", 4));
    EXPECT_EQ(b.mid(40), odd + QByteArray(1, '\0'));

    // Exactly the data size behind the header is the JPEG: not the next block's bytes.
    QByteArray two;
    encodeThumbnailResource(odd, 161, 120, two);
    encodeThumbnailResource("NEXT", 10, 10, two);
    QByteArray jpeg;
    ASSERT_TRUE(findThumbnailResource(two, -1, -1, false, jpeg));
    EXPECT_EQ(jpeg, odd + QByteArray(1, '\0'));
}

TEST(ThumbnailResourceTest, RequestsAcceptOrRefuseTheThumbnail)
{
    QByteArray resources = block(0x03ED, QByteArray("odd", 3)); // skipped with its pad byte
    encodeThumbnailResource("J", 160, 120, resources);
    struct Case
    {
        int width;
        int height;
        bool exactSize;
        bool accepted;
    };
    const Case cases[] = {
        {1024, 768, true, false}, {100, 100, true, true},
        {1024, 768, false, true}, {-1, -1, true, false}, // full size never takes a thumbnail when exact
        {-1, -1, false, true},    {100, -1, true, false}, // no height asked: the width alone does not make it fit
        {100, 1, true, true}, // a one-row request is a request like any other
        {200, 100, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " exact " << c.exactSize);
        QByteArray jpeg;
        EXPECT_EQ(findThumbnailResource(resources, c.width, c.height, c.exactSize, jpeg), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(jpeg, QByteArray("J\0", 2));
        }
    }
    // A refused thumbnail is skipped: a later, larger one serves.
    encodeThumbnailResource("BIG", 2048, 1536, resources);
    QByteArray jpeg;
    ASSERT_TRUE(findThumbnailResource(resources, 1024, 768, true, jpeg));
    EXPECT_EQ(jpeg, QByteArray("BIG\0", 4));
}

TEST(ThumbnailResourceTest, MalformedBytesGiveFalseAndLeaveTheOutputAlone)
{
    QByteArray good;
    encodeThumbnailResource("JPEG", 160, 120, good);
    QByteArray shortSize = block(0x040C, QByteArray(20, 'x')); // data smaller than the header
    QByteArray pastEnd = good;
    pastEnd[11] = char(0x7F); // data size runs past the end
    QByteArray longName = good;
    longName[6] = char(0xFF); // name runs past the end
    const QByteArray cases[] = {QByteArray(),
                                QByteArray("8BI"),
                                QByteArray("XXXX\x04\x0C", 6),
                                QByteArray("8BIM\x04", 5),
                                shortSize,
                                pastEnd,
                                longName,
                                good.left(good.size() - 3),
                                block(0x03ED, QByteArray(5, 'x')).left(10)};
    int index = 0;
    for (const QByteArray& bytes : cases) {
        SCOPED_TRACE(index++);
        QByteArray jpeg("untouched");
        EXPECT_FALSE(findThumbnailResource(bytes, -1, -1, false, jpeg));
        EXPECT_EQ(jpeg, QByteArray("untouched"));
        ImageBufferPtr out;
        EXPECT_FALSE(decodeThumbnailResource(bytes, out, ReadImageOptions(), false));
        EXPECT_EQ(out, nullptr);
    }
    // Found, but not a JPEG: false with an empty buffer.
    ImageBufferPtr out;
    EXPECT_FALSE(decodeThumbnailResource(good, out, ReadImageOptions(), false));
    EXPECT_EQ(out, nullptr);
}

} // namespace
