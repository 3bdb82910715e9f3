#include "platform/psd/PsdDocument.h"

#include <QIODevice>

#include <algorithm>
#include <cstring>

namespace psd {

namespace {

uint16_t big16(const uint8_t* p)
{
    return uint16_t((uint32_t(p[0]) << 8) | p[1]);
}

uint32_t big32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// A read position inside [begin, end) of the input; every read checks what is left.
class Cursor
{
public:
    Cursor(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    size_t pos() const { return pos_; }
    size_t left() const { return size_ - pos_; }
    const uint8_t* here() const { return data_ + pos_; }
    bool skip(uint64_t n)
    {
        if (n > left())
            return false;
        pos_ += size_t(n);
        return true;
    }
    bool read16(uint16_t& v)
    {
        if (left() < 2)
            return false;
        v = big16(here());
        pos_ += 2;
        return true;
    }
    bool read32(uint32_t& v)
    {
        if (left() < 4)
            return false;
        v = big32(here());
        pos_ += 4;
        return true;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

bool knownSignature(const uint8_t* p)
{
    // Resource blocks of some writers carry their own signature instead of "8BIM".
    static const char* const kSignatures[] = {"8BIM", "MeSa", "AgHg", "PHUT", "DCSR"};
    for (const char* s : kSignatures)
        if (std::memcmp(p, s, 4) == 0)
            return true;
    return false;
}

void parseThumbnail(const uint8_t* p, size_t n, Resources& resources)
{
    constexpr size_t kThumbHeader = 28;
    if (n <= kThumbHeader || big32(p) != 1) // format 1: JPEG
        return;
    resources.thumbnailWidth = big32(p + 4);
    resources.thumbnailHeight = big32(p + 8);
    resources.thumbnailJpeg = QByteArray(reinterpret_cast<const char*>(p + kThumbHeader), int(n - kThumbHeader));
}

size_t packedBound(size_t n)
{
    return n + (n + 127) / 128;
}

// Output helpers: big-endian values appended to a byte array.
void put8(QByteArray& out, uint8_t v)
{
    out.append(char(v));
}
void put16(QByteArray& out, uint16_t v)
{
    put8(out, uint8_t(v >> 8));
    put8(out, uint8_t(v));
}
void put32(QByteArray& out, uint32_t v)
{
    put16(out, uint16_t(v >> 16));
    put16(out, uint16_t(v));
}
void putUnicode(QByteArray& out, const QString& text)
{
    put32(out, uint32_t(text.size()));
    for (const QChar c : text)
        put16(out, c.unicode());
}

void putResource(QByteArray& out, uint16_t id, const QByteArray& data)
{
    out.append("8BIM", 4);
    put16(out, id);
    put16(out, 0); // empty name, padded to an even length
    put32(out, uint32_t(data.size()));
    out.append(data);
    if (data.size() % 2)
        put8(out, 0);
}

QByteArray resourceSection(const WriteSpec& spec)
{
    QByteArray out;
    if (!spec.iccProfile.isEmpty())
        putResource(out, ResourceIccProfile, spec.iccProfile);
    if (!spec.thumbnailJpeg.isEmpty()) {
        QByteArray t;
        const uint32_t widthBytes = (spec.thumbnailWidth * 24 + 31) / 32 * 4;
        put32(t, 1); // JPEG RGB
        put32(t, spec.thumbnailWidth);
        put32(t, spec.thumbnailHeight);
        put32(t, widthBytes);
        put32(t, widthBytes * spec.thumbnailHeight);
        put32(t, uint32_t(spec.thumbnailJpeg.size()));
        put16(t, 24);
        put16(t, 1);
        t.append(spec.thumbnailJpeg);
        putResource(out, ResourceThumbnail, t);
    }
    // The composite is the merged image: readers may take it instead of flattening the layer.
    QByteArray v;
    put32(v, 1);
    put8(v, 1); // has real merged data
    putUnicode(v, spec.writerName);
    putUnicode(v, spec.writerName);
    put32(v, 1);
    putResource(out, ResourceVersionInfo, v);
    return out;
}

// One channel packed row by row: the row lengths and the packed bytes.
struct PackedChannel
{
    std::vector<uint16_t> lengths;
    std::vector<uint8_t> bytes;
};

bool writeAll(QIODevice& device, const char* data, qint64 n)
{
    while (n > 0) {
        const qint64 written = device.write(data, n);
        if (written <= 0)
            return false;
        data += written;
        n -= written;
    }
    return true;
}

bool writeBytes(QIODevice& device, const QByteArray& bytes)
{
    return writeAll(device, bytes.constData(), bytes.size());
}

bool writeChannelRows(QIODevice& device, const PackedChannel& channel)
{
    QByteArray lengths;
    lengths.reserve(int(channel.lengths.size() * 2));
    for (const uint16_t n : channel.lengths)
        put16(lengths, n);
    return writeBytes(device, lengths)
        && writeAll(device, reinterpret_cast<const char*>(channel.bytes.data()), qint64(channel.bytes.size()));
}

uint64_t channelBytes(const PackedChannel& channel)
{
    return 2 * uint64_t(channel.lengths.size()) + channel.bytes.size();
}

QByteArray layerRecord(const WriteSpec& spec, const std::vector<PackedChannel>& channels)
{
    QByteArray r;
    put32(r, 0); // top
    put32(r, 0); // left
    put32(r, spec.height);
    put32(r, spec.width);
    put16(r, uint16_t(spec.layerChannels));
    for (int c = 0; c < spec.layerChannels; ++c) {
        put16(r, c == 3 ? uint16_t(0xFFFF) : uint16_t(c)); // -1: transparency
        put32(r, uint32_t(2 + channelBytes(channels[size_t(c)])));
    }
    r.append("8BIMnorm", 8);
    put8(r, 255); // opacity
    put8(r, 0); // clipping: base
    put8(r, 0); // flags: visible, nothing else
    put8(r, 0); // filler

    QByteArray extra;
    put32(extra, 0); // no layer mask
    put32(extra, 0); // no blending ranges
    const QByteArray latin = spec.layerName.toLatin1().left(255);
    put8(extra, uint8_t(latin.size()));
    extra.append(latin);
    while (extra.size() % 4 != 0) // the Pascal name fills a multiple of four bytes
        put8(extra, 0);
    // The Unicode name: readers that know it prefer it to the Pascal one.
    QByteArray unicode;
    putUnicode(unicode, spec.layerName);
    if (unicode.size() % 4)
        unicode.append(QByteArray(4 - unicode.size() % 4, '\0'));
    extra.append("8BIMluni", 8);
    put32(extra, uint32_t(unicode.size()));
    extra.append(unicode);

    put32(r, uint32_t(extra.size()));
    r.append(extra);
    return r;
}

} // namespace

bool parseHeader(const uint8_t* data, size_t size, Header& header)
{
    if (!data || size < kHeaderBytes || std::memcmp(data, "8BPS", 4) != 0 || big16(data + 4) != 1)
        return false;
    Header h;
    h.channels = big16(data + 12);
    h.height = big32(data + 14);
    h.width = big32(data + 18);
    h.depth = big16(data + 22);
    h.colorMode = big16(data + 24);
    if (h.channels < 1 || h.channels > kMaxChannels || h.width < 1 || h.width > kMaxDimension || h.height < 1
        || h.height > kMaxDimension)
        return false;
    if (h.depth != 1 && h.depth != 8 && h.depth != 16 && h.depth != 32)
        return false;
    header = h;
    return true;
}

bool parseResources(const uint8_t* data, size_t size, Resources& resources)
{
    Cursor c(data, size);
    while (c.left() > 0) {
        if (c.left() < 4 || !knownSignature(c.here()))
            return false;
        c.skip(4);
        uint16_t id = 0;
        if (!c.read16(id) || c.left() < 1)
            return false;
        const uint32_t nameLength = *c.here();
        if (!c.skip((1 + nameLength + 1) / 2 * 2))
            return false;
        uint32_t length = 0;
        if (!c.read32(length) || length > c.left())
            return false;
        const uint8_t* p = c.here();
        switch (id) {
        case ResourceThumbnail: parseThumbnail(p, length, resources); break;
        case ResourceIccProfile:
            resources.iccProfile = QByteArray(reinterpret_cast<const char*>(p), int(length));
            break;
        case ResourceVersionInfo:
            if (length >= 5) {
                resources.hasVersionInfo = true;
                resources.hasRealMergedData = p[4] != 0;
            }
            break;
        default: break;
        }
        c.skip(length);
        // The pad byte of an odd length may be missing at the very end.
        if (length % 2 && c.left() > 0)
            c.skip(1);
    }
    return true;
}

Status Document::open(const uint8_t* data, size_t size, uint64_t maxPixels)
{
    *this = Document();
    if (!parseHeader(data, size, header_))
        return Status::NotDocument;
    if (uint64_t(header_.width) * header_.height > maxPixels)
        return Status::TooLarge;
    data_ = data;
    size_ = size;
    Cursor c(data, size);
    c.skip(kHeaderBytes);

    uint32_t length = 0;
    if (!c.read32(length) || !c.skip(length)) // colour mode data
        return Status::Malformed;

    if (!c.read32(length) || length > c.left())
        return Status::Malformed;
    if (length > 0) {
        hasResources_ = true;
        if (!parseResources(c.here(), length, resources_))
            return Status::Malformed;
        c.skip(length);
    }

    if (!c.read32(length) || length > c.left())
        return Status::Malformed;
    if (length > 0) {
        hasLayerSection_ = true;
        Cursor layers(c.here(), length);
        uint32_t infoLength = 0;
        if (!layers.read32(infoLength) || infoLength > layers.left())
            return Status::Malformed;
        uint16_t count = 0;
        if (infoLength >= 2 && layers.read16(count))
            layerCountNegative_ = (count & 0x8000) != 0;
        c.skip(length);
    }

    imageDataOffset_ = c.pos();
    imageDataSize_ = c.left();
    if (imageDataSize_ > 0) {
        if (imageDataSize_ < 2)
            return Status::Malformed;
        compression_ = big16(c.here());
    }
    return Status::Ok;
}

Status Document::prepareComposite(int planeCount)
{
    preparedPlanes_ = 0;
    rowOffsets_.clear();
    rowLengths_.clear();
    if (!data_ || imageDataSize_ < 2 || planeCount < 1 || planeCount > header_.channels || header_.depth < 8)
        return Status::Malformed;
    const uint64_t rows = header_.height;
    const uint64_t rowSize = rowBytes();
    const uint64_t available = imageDataSize_ - 2;
    if (compression_ == 0) {
        // Raw planes one after the other; only the planes asked for need to be there.
        if (rowSize * rows * uint64_t(planeCount) > available)
            return Status::Malformed;
        preparedPlanes_ = planeCount;
        return Status::Ok;
    }
    if (compression_ != 1)
        return Status::UnsupportedCompression;
    // The row lengths of every plane come first, then the rows in the same order.
    const uint64_t tableRows = rows * header_.channels;
    if (tableRows * 2 > available)
        return Status::Malformed;
    const uint8_t* table = data_ + imageDataOffset_ + 2;
    const uint64_t bound = packedBound(size_t(rowSize));
    uint64_t offset = imageDataOffset_ + 2 + tableRows * 2;
    const uint64_t neededRows = rows * uint64_t(planeCount);
    rowOffsets_.resize(size_t(neededRows));
    rowLengths_.resize(size_t(neededRows));
    for (uint64_t i = 0; i < neededRows; ++i) {
        const uint16_t n = big16(table + 2 * i);
        if (n > bound || offset + n > size_)
            return Status::Malformed;
        rowOffsets_[size_t(i)] = offset;
        rowLengths_[size_t(i)] = n;
        offset += n;
    }
    preparedPlanes_ = planeCount;
    return Status::Ok;
}

Status Document::readRow(int plane, uint32_t y, uint8_t* row) const
{
    if (plane < 0 || plane >= preparedPlanes_ || y >= header_.height)
        return Status::Malformed;
    const size_t n = rowBytes();
    if (compression_ == 0) {
        const uint64_t offset = imageDataOffset_ + 2 + (uint64_t(plane) * header_.height + y) * n;
        std::memcpy(row, data_ + offset, n);
        return Status::Ok;
    }
    const size_t i = size_t(uint64_t(plane) * header_.height + y);
    return packBitsDecode(data_ + rowOffsets_[i], rowLengths_[i], row, n) ? Status::Ok : Status::Malformed;
}

void packBitsEncode(const uint8_t* row, size_t n, std::vector<uint8_t>& out)
{
    size_t i = 0;
    while (i < n) {
        size_t run = 1;
        while (i + run < n && run < 128 && row[i + run] == row[i])
            ++run;
        if (run >= 2) {
            out.push_back(uint8_t(int8_t(1 - int(run))));
            out.push_back(row[i]);
            i += run;
            continue;
        }
        // A literal stretch up to the next run of three or more equal bytes.
        size_t start = i;
        size_t count = 0;
        while (i < n && count < 128) {
            if (i + 2 < n && row[i] == row[i + 1] && row[i] == row[i + 2])
                break;
            ++i;
            ++count;
        }
        out.push_back(uint8_t(count - 1));
        out.insert(out.end(), row + start, row + start + count);
    }
}

bool packBitsDecode(const uint8_t* packed, size_t packedSize, uint8_t* row, size_t n)
{
    size_t in = 0;
    size_t outPos = 0;
    while (in < packedSize) {
        const int8_t header = int8_t(packed[in++]);
        if (header >= 0) {
            const size_t count = size_t(header) + 1;
            if (count > packedSize - in || count > n - outPos)
                return false;
            std::memcpy(row + outPos, packed + in, count);
            in += count;
            outPos += count;
        } else if (header != -128) {
            const size_t count = size_t(1 - int(header));
            if (in >= packedSize || count > n - outPos)
                return false;
            std::memset(row + outPos, packed[in++], count);
            outPos += count;
        }
    }
    return outPos == n;
}

bool writeDocument(QIODevice& device, const WriteSpec& spec, const RowSource& rows, const ChannelDone& done,
                   QString* error)
{
    const auto fail = [error](const QString& reason) {
        if (error)
            *error = reason;
        return false;
    };
    if (spec.width < 1 || spec.width > kMaxDimension || spec.height < 1 || spec.height > kMaxDimension
        || (spec.depth != 8 && spec.depth != 16) || spec.layerChannels < 3 || spec.layerChannels > 4
        || spec.compositeChannels < 3 || spec.compositeChannels > 4 || !rows)
        return fail(QStringLiteral("the document's size, depth or channels are out of range"));

    const size_t rowSize = size_t(spec.width) * size_t(spec.depth / 8);
    const int channelCount = std::max(spec.layerChannels, spec.compositeChannels);
    std::vector<PackedChannel> channels(static_cast<size_t>(channelCount));
    std::vector<uint8_t> row(rowSize);
    for (int c = 0; c < channelCount; ++c) {
        PackedChannel& packed = channels[size_t(c)];
        packed.lengths.reserve(spec.height);
        for (uint32_t y = 0; y < spec.height; ++y) {
            rows(c, y, row.data());
            const size_t before = packed.bytes.size();
            packBitsEncode(row.data(), rowSize, packed.bytes);
            packed.lengths.push_back(uint16_t(packed.bytes.size() - before));
        }
        if (done && !done(c))
            return fail(QStringLiteral("the write was stopped"));
    }

    QByteArray head;
    head.append("8BPS", 4);
    put16(head, 1);
    head.append(QByteArray(6, '\0'));
    put16(head, uint16_t(spec.compositeChannels));
    put32(head, spec.height);
    put32(head, spec.width);
    put16(head, uint16_t(spec.depth));
    put16(head, ModeRGB);
    put32(head, 0); // no colour mode data
    const QByteArray resources = resourceSection(spec);
    put32(head, uint32_t(resources.size()));
    head.append(resources);

    const QByteArray record = layerRecord(spec, channels);
    uint64_t infoLength = 2 + uint64_t(record.size());
    for (int c = 0; c < spec.layerChannels; ++c)
        infoLength += 2 + channelBytes(channels[size_t(c)]);
    const bool pad = infoLength % 2 != 0;
    infoLength += pad ? 1 : 0;
    const uint64_t sectionLength = 4 + infoLength + 4;
    if (sectionLength > UINT32_MAX)
        return fail(QStringLiteral("the layer section is too large for the format"));
    put32(head, uint32_t(sectionLength));
    put32(head, uint32_t(infoLength));
    // Negative: the composite's fourth plane is the merged transparency.
    const int16_t count = spec.compositeChannels > 3 ? int16_t(-1) : int16_t(1);
    put16(head, uint16_t(count));
    head.append(record);
    if (!writeBytes(device, head))
        return fail(device.errorString());

    for (int c = 0; c < spec.layerChannels; ++c) {
        QByteArray compression;
        put16(compression, 1);
        if (!writeBytes(device, compression) || !writeChannelRows(device, channels[size_t(c)]))
            return fail(device.errorString());
    }
    QByteArray tail;
    if (pad)
        put8(tail, 0);
    put32(tail, 0); // no global layer mask
    put16(tail, 1); // composite: PackBits
    for (int c = 0; c < spec.compositeChannels; ++c)
        for (const uint16_t n : channels[size_t(c)].lengths)
            put16(tail, n);
    if (!writeBytes(device, tail))
        return fail(device.errorString());
    for (int c = 0; c < spec.compositeChannels; ++c) {
        const PackedChannel& packed = channels[size_t(c)];
        if (!writeAll(device, reinterpret_cast<const char*>(packed.bytes.data()), qint64(packed.bytes.size())))
            return fail(device.errorString());
    }
    return true;
}

} // namespace psd
