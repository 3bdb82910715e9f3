#include "GenFilter/FileNameCodec.h"

#include <gtest/gtest.h>

TEST(FileNameCodec, EveryByteStringComesBackUnchanged)
{
    const QByteArray cases[] = {
        "plain.jpg",
        "caf\xc3\xa9.jpg", // valid two-byte sequence
        "\xe6\x97\xa5\xe6\x9c\xac.tif", // valid three-byte sequences
        "emoji \xf0\x9f\x93\xb7.png", // a character outside the basic plane
        "bad\xffname.jpg", // a byte that is never UTF-8
        "latin1 caf\xe9.jpg", // a lead byte without its continuation
        "\xc0\xaf overlong", // an overlong form of '/'
        "\xed\xa0\x80 surrogate", // an encoded surrogate
        "cut \xe6\x97", // a sequence cut short at the end
        "\xf4\x90\x80\x80 beyond", // past U+10FFFF
    };
    for (const QByteArray& bytes : cases) {
        SCOPED_TRACE(bytes.toHex().toStdString());
        const QString text = decodeFileNameBytes(bytes.constData(), bytes.size());
        EXPECT_EQ(encodeFileNameText(text.constData(), text.size()), bytes);
        // Valid UTF-8 reads exactly as it always did.
        if (QString::fromUtf8(bytes).toUtf8() == bytes) {
            EXPECT_EQ(text, QString::fromUtf8(bytes));
        }
    }
    const QByteArray bad("a\xff");
    EXPECT_EQ(decodeFileNameBytes(bad.constData(), bad.size()), QString::fromUtf16(u"a\xdcff"));
}
