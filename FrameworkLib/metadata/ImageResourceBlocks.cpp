#include "FrameworkLib/metadata/ImageResourceBlocks.h"

#include <cstdint>

namespace {

void appendBig32(QByteArray& out, uint32_t v)
{
    out.append(char(v >> 24));
    out.append(char(v >> 16));
    out.append(char(v >> 8));
    out.append(char(v));
}

void appendBig16(QByteArray& out, uint16_t v)
{
    out.append(char(v >> 8));
    out.append(char(v));
}

// A bounds-checked reader: every read that would run past the end fails and reads nothing.
class Cursor
{
public:
    explicit Cursor(const QByteArray& bytes) : bytes_(bytes) {}

    qint64 left() const { return qint64(bytes_.size()) - pos_; }
    qint64 pos() const { return pos_; }
    bool skip(qint64 n)
    {
        if (n < 0 || n > left())
            return false;
        pos_ += n;
        return true;
    }
    bool read16(uint16_t& v)
    {
        if (left() < 2)
            return false;
        v = uint16_t((byte(0) << 8) | byte(1));
        pos_ += 2;
        return true;
    }
    bool read32(uint32_t& v)
    {
        if (left() < 4)
            return false;
        v = (uint32_t(byte(0)) << 24) | (uint32_t(byte(1)) << 16) | (uint32_t(byte(2)) << 8) | uint32_t(byte(3));
        pos_ += 4;
        return true;
    }
    bool startsWith(const char* text, qint64 n) const
    {
        return left() >= n && bytes_.mid(int(pos_), int(n)) == QByteArray(text, int(n));
    }
    // The name: a length byte and its characters, padded to an even total.
    bool skipName()
    {
        if (left() < 1)
            return false;
        const qint64 length = byte(0);
        return skip(1 + length + ((1 + length) % 2));
    }
    QByteArray take(qint64 n)
    {
        const QByteArray part = bytes_.mid(int(pos_), int(n));
        pos_ += n;
        return part;
    }

private:
    uint32_t byte(qint64 offset) const { return uint32_t(uint8_t(bytes_[int(pos_ + offset)])); }

    const QByteArray& bytes_;
    qint64 pos_ = 0;
};

// Width and height from a thumbnail block's header, 0 where the bytes run short.
void peekThumbnailSize(Cursor c, uint32_t& width, uint32_t& height)
{
    width = height = 0;
    uint32_t format = 0;
    uint32_t size = 0;
    if (!c.skipName() || !c.read32(size) || !c.read32(format))
        return;
    if (c.read32(width))
        c.read32(height);
}

} // namespace

bool encodeThumbnailResource(const QByteArray& jpeg, int width, int height, QByteArray& out)
{
    const uint32_t length = uint32_t(jpeg.size());
    const uint32_t padded = length + (length % 2);
    const uint32_t rowBytes = (uint32_t(width) * 3 + 3) & ~uint32_t(3);
    out.append("8BIM", 4);
    appendBig16(out, kThumbnailResourceId);
    appendBig16(out, 0); // empty name, padded to two bytes
    appendBig32(out, uint32_t(kThumbnailHeaderBytes) + padded);
    appendBig32(out, 1); // JPEG RGB
    appendBig32(out, uint32_t(width));
    appendBig32(out, uint32_t(height));
    appendBig32(out, rowBytes);
    appendBig32(out, rowBytes * uint32_t(height));
    appendBig32(out, padded);
    appendBig16(out, 24);
    appendBig16(out, 1);
    out.append(jpeg);
    if (length % 2)
        out.append('\0');
    return true;
}

bool findThumbnailResource(const QByteArray& resources, int width, int height, bool exactSize, QByteArray& jpeg)
{
    Cursor c(resources);
    for (;;) {
        if (!c.startsWith("8BIM", 4))
            return false;
        c.skip(4);
        uint16_t id = 0;
        if (!c.read16(id))
            return false;
        bool accepted = false;
        if (id == kThumbnailResourceId) {
            uint32_t w = 0;
            uint32_t h = 0;
            peekThumbnailSize(c, w, h);
            if (height != -1 && qint64(h) >= height)
                accepted = (width != -1 && qint64(w) >= width) || !exactSize;
            else
                accepted = !exactSize;
        }
        uint32_t size = 0;
        if (!c.skipName() || !c.read32(size))
            return false;
        if (accepted) {
            // The data size counts the header; what follows it is the JPEG file.
            if (size < uint32_t(kThumbnailHeaderBytes) || qint64(size) > c.left())
                return false;
            c.skip(kThumbnailHeaderBytes);
            jpeg = c.take(qint64(size) - kThumbnailHeaderBytes);
            return true;
        }
        if (!c.skip(qint64(size) + (size % 2)))
            return false;
    }
}
