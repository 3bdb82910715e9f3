#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

class QIODevice;

// Photoshop documents (version 1, big-endian throughout): the header, the image resources the
// program uses, the presence and sign of the layer count, the merged (composite) image, and the
// writing of a one-layer document. Every size read from a file is checked against the bytes
// that hold it before it is used.
namespace psd {

constexpr int kMaxChannels = 56;
constexpr uint32_t kMaxDimension = 30000;
constexpr size_t kHeaderBytes = 26;

enum ColorMode : uint16_t
{
    ModeBitmap = 0,
    ModeGrayscale = 1,
    ModeIndexed = 2,
    ModeRGB = 3,
    ModeCMYK = 4,
    ModeMultichannel = 7,
    ModeDuotone = 8,
    ModeLab = 9,
};

enum ResourceId : uint16_t
{
    ResourceThumbnail = 1036,
    ResourceIccProfile = 1039,
    ResourceVersionInfo = 1057,
};

enum class Status
{
    Ok,
    NotDocument, // no signature, a version other than 1, or header values out of range
    Malformed, // a section, resource or row that does not fit where it must
    UnsupportedCompression,
    TooLarge, // more pixels than the caller allows
};

struct Header
{
    uint16_t channels = 0;
    uint32_t height = 0;
    uint32_t width = 0;
    uint16_t depth = 0; // bits per channel: 1, 8, 16 or 32
    uint16_t colorMode = 0;
};

// The 26-byte header; false for anything that is not a version-1 document with 1 to 56
// channels and sizes of 1 to 30,000.
bool parseHeader(const uint8_t* data, size_t size, Header& header);

struct Resources
{
    QByteArray thumbnailJpeg; // resource 1036 in JPEG form, behind its 28-byte header
    uint32_t thumbnailWidth = 0;
    uint32_t thumbnailHeight = 0;
    QByteArray iccProfile;
    bool hasVersionInfo = false;
    bool hasRealMergedData = true; // only a version-info resource says otherwise
};

// A document over bytes that outlive it (a mapped file). open() reads the header and the
// sections; the composite is then decoded a row of one plane at a time.
class Document
{
public:
    Status open(const uint8_t* data, size_t size, uint64_t maxPixels);

    const Header& header() const { return header_; }
    bool hasResourceSection() const { return hasResources_; }
    const Resources& resources() const { return resources_; }
    bool hasLayerSection() const { return hasLayerSection_; }
    // The layer count was stored negative: the first extra plane of the composite is its transparency.
    bool layerCountNegative() const { return layerCountNegative_; }
    bool hasImageData() const { return imageDataSize_ > 0; }
    size_t rowBytes() const { return size_t(header_.width) * header_.depth / 8; }

    // Checks the composite's layout for its first planeCount planes (at most the header's
    // channels); rows can be read only after it answered Ok.
    Status prepareComposite(int planeCount);
    // Row y of a prepared plane into row (rowBytes() bytes, in file byte order).
    Status readRow(int plane, uint32_t y, uint8_t* row) const;

private:
    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
    Header header_;
    bool hasResources_ = false;
    Resources resources_;
    bool hasLayerSection_ = false;
    bool layerCountNegative_ = false;
    size_t imageDataOffset_ = 0;
    size_t imageDataSize_ = 0;
    uint16_t compression_ = 0;
    int preparedPlanes_ = 0;
    std::vector<uint64_t> rowOffsets_; // per prepared plane and row, PackBits only
    std::vector<uint16_t> rowLengths_;
};

// Parses image resource blocks (the bytes of the resources section); false when a block does
// not fit inside them.
bool parseResources(const uint8_t* data, size_t size, Resources& resources);

// Packs one row; the result is never longer than n + ceil(n / 128) bytes.
void packBitsEncode(const uint8_t* row, size_t n, std::vector<uint8_t>& out);
// Unpacks exactly n bytes from the packed bytes; false when they run short, overrun the row,
// or bytes are left over.
bool packBitsDecode(const uint8_t* packed, size_t packedSize, uint8_t* row, size_t n);

// A one-layer RGB document to write. Channel indexes 0, 1, 2 are red, green and blue, 3 the
// transparency when there is one.
struct WriteSpec
{
    uint32_t width = 0;
    uint32_t height = 0;
    int depth = 8; // 8 or 16
    int layerChannels = 3; // 3, or 4 with transparency
    int compositeChannels = 3; // 3, or 4: the layer count is then stored negative
    QString layerName;
    QByteArray iccProfile;
    QByteArray thumbnailJpeg;
    uint32_t thumbnailWidth = 0;
    uint32_t thumbnailHeight = 0;
    QString writerName; // stored in the version information
};

// Fills row (width * depth / 8 bytes, big-endian samples) with row y of a channel.
using RowSource = std::function<void(int channel, uint32_t y, uint8_t* row)>;
// Called after each channel has been packed; false stops the write.
using ChannelDone = std::function<bool(int channel)>;

// Writes the document (every channel PackBits-packed) onto device; false, with a reason, when
// the WriteSpec is out of range, the write stops or the device refuses bytes.
bool writeDocument(QIODevice& device, const WriteSpec& spec, const RowSource& rows, const ChannelDone& done,
                   QString* error);

} // namespace psd
