#include <gtest/gtest.h>

#include <QBuffer>

#include <cstring>
#include <vector>

#include "platform/psd/PsdDocument.h"

namespace {

std::vector<uint8_t> bytes(std::initializer_list<int> values)
{
    std::vector<uint8_t> out;
    for (const int v : values)
        out.push_back(uint8_t(v));
    return out;
}

void put16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

void put32(std::vector<uint8_t>& out, uint32_t v)
{
    put16(out, v >> 16);
    put16(out, v & 0xFFFF);
}

std::vector<uint8_t> header(uint16_t version, uint16_t channels, uint32_t height, uint32_t width, uint16_t depth,
                            uint16_t mode)
{
    std::vector<uint8_t> out = bytes({'8', 'B', 'P', 'S'});
    put16(out, version);
    out.insert(out.end(), 6, 0);
    put16(out, channels);
    put32(out, height);
    put32(out, width);
    put16(out, depth);
    put16(out, mode);
    return out;
}

} // namespace

TEST(PsdDocument, PackBitsRoundTripsAndStaysWithinItsBound)
{
    std::vector<std::vector<uint8_t>> rows = {
        bytes({7}),
        bytes({1, 2, 3, 4, 5}),
        std::vector<uint8_t>(300, 9), // runs longer than one packet
        bytes({1, 1, 2, 2, 2, 3, 4, 4, 4, 4, 5}),
    };
    std::vector<uint8_t> noise(1000);
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = uint8_t((i * 7919u) >> 3);
    rows.push_back(noise);
    for (const std::vector<uint8_t>& row : rows) {
        std::vector<uint8_t> packed;
        psd::packBitsEncode(row.data(), row.size(), packed);
        EXPECT_LE(packed.size(), row.size() + (row.size() + 127) / 128);
        std::vector<uint8_t> back(row.size());
        ASSERT_TRUE(psd::packBitsDecode(packed.data(), packed.size(), back.data(), back.size()));
        EXPECT_EQ(back, row);
    }
}

TEST(PsdDocument, PackBitsRefusesRowsThatDoNotFit)
{
    struct Case
    {
        const char* what;
        std::vector<uint8_t> packed;
        size_t rowBytes;
    };
    const Case cases[] = {
        {"run past the row", bytes({0xFD, 5}), 3}, // four bytes into three
        {"literal past the row", bytes({3, 1, 2, 3, 4}), 3},
        {"literal past the input", bytes({4, 1, 2}), 5},
        {"run without its byte", bytes({0xFE}), 3},
        {"row left short", bytes({1, 1, 2}), 3},
        {"bytes after a full row", bytes({0xFE, 1, 0, 2}), 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> row(c.rowBytes + 8, 0xAA); // guard bytes beyond the row
        EXPECT_FALSE(psd::packBitsDecode(c.packed.data(), c.packed.size(), row.data(), c.rowBytes));
        for (size_t i = c.rowBytes; i < row.size(); ++i)
            EXPECT_EQ(row[i], 0xAA);
    }
}

TEST(PsdDocument, HeaderBounds)
{
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        bool ok;
    };
    std::vector<uint8_t> badSignature = header(1, 3, 2, 2, 8, 3);
    badSignature[0] = 'X';
    std::vector<uint8_t> cut = header(1, 3, 2, 2, 8, 3);
    cut.pop_back();
    const Case cases[] = {
        {"rgb", header(1, 3, 200, 300, 8, 3), true},
        {"largest", header(1, 56, 30000, 30000, 16, 1), true},
        {"large document format", header(2, 3, 2, 2, 8, 3), false},
        {"signature", badSignature, false},
        {"no channel", header(1, 0, 2, 2, 8, 3), false},
        {"57 channels", header(1, 57, 2, 2, 8, 3), false},
        {"no width", header(1, 3, 2, 0, 8, 3), false},
        {"too tall", header(1, 3, 30001, 2, 8, 3), false},
        {"depth 12", header(1, 3, 2, 2, 12, 3), false},
        {"cut", cut, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        psd::Header h;
        EXPECT_EQ(psd::parseHeader(c.bytes.data(), c.bytes.size(), h), c.ok);
        if (c.ok && std::strcmp(c.what, "rgb") == 0) {
            EXPECT_EQ(h.width, 300u);
            EXPECT_EQ(h.height, 200u);
        }
    }
}

TEST(PsdDocument, SectionsAndRowsMustFitTheirParents)
{
    const auto document = [](const std::vector<uint8_t>& resources, uint16_t rowLength) {
        std::vector<uint8_t> file = header(1, 1, 1, 4, 8, 1);
        put32(file, 0);
        put32(file, uint32_t(resources.size()));
        file.insert(file.end(), resources.begin(), resources.end());
        put32(file, 0);
        put16(file, 1); // PackBits
        put16(file, rowLength);
        const std::vector<uint8_t> row = bytes({3, 1, 2, 3, 4});
        file.insert(file.end(), row.begin(), row.end());
        return file;
    };
    std::vector<uint8_t> fine = bytes({'8', 'B', 'I', 'M', 0x04, 0x21, 0, 0});
    put32(fine, 5);
    const std::vector<uint8_t> version = bytes({0, 0, 0, 1, 0, 0});
    fine.insert(fine.end(), version.begin(), version.end());
    std::vector<uint8_t> pastSection(fine.begin(), fine.begin() + 8);
    put32(pastSection, 40); // its data would run past the section
    pastSection.insert(pastSection.end(), version.begin(), version.end());

    psd::Document doc;
    std::vector<uint8_t> file = document(fine, 5);
    ASSERT_EQ(doc.open(file.data(), file.size(), 100), psd::Status::Ok);
    EXPECT_TRUE(doc.resources().hasVersionInfo);
    EXPECT_FALSE(doc.resources().hasRealMergedData);
    ASSERT_EQ(doc.prepareComposite(1), psd::Status::Ok);
    std::vector<uint8_t> row(4);
    ASSERT_EQ(doc.readRow(0, 0, row.data()), psd::Status::Ok);
    EXPECT_EQ(row, bytes({1, 2, 3, 4}));
    EXPECT_EQ(doc.prepareComposite(2), psd::Status::Malformed); // more planes than the document has

    file = document(pastSection, 5);
    EXPECT_EQ(doc.open(file.data(), file.size(), 100), psd::Status::Malformed);
    file = document(fine, 6); // a row length past the end of the file
    ASSERT_EQ(doc.open(file.data(), file.size(), 100), psd::Status::Ok);
    EXPECT_EQ(doc.prepareComposite(1), psd::Status::Malformed);
    file = document(fine, 5);
    EXPECT_EQ(doc.open(file.data(), file.size(), 3), psd::Status::TooLarge);
}

TEST(PsdDocument, WrittenDocumentReadsBack)
{
    psd::WriteSpec spec;
    spec.width = 5;
    spec.height = 3;
    spec.depth = 16;
    spec.layerChannels = 4;
    spec.compositeChannels = 4;
    spec.layerName = QStringLiteral("Base Layer");
    spec.iccProfile = QByteArray("profile");
    spec.thumbnailJpeg = QByteArray("jpeg!");
    spec.thumbnailWidth = 2;
    spec.thumbnailHeight = 1;
    spec.writerName = QStringLiteral("writer");
    const auto sample = [](int c, uint32_t x, uint32_t y) { return uint16_t(c * 10000 + int(y) * 100 + int(x)); };
    const psd::RowSource rows = [&](int c, uint32_t y, uint8_t* row) {
        for (uint32_t x = 0; x < 5; ++x) {
            row[2 * x] = uint8_t(sample(c, x, y) >> 8);
            row[2 * x + 1] = uint8_t(sample(c, x, y));
        }
    };
    QByteArray file;
    QBuffer device(&file);
    device.open(QIODevice::WriteOnly);
    ASSERT_TRUE(psd::writeDocument(device, spec, rows, nullptr, nullptr));

    psd::Document doc;
    const auto* data = reinterpret_cast<const uint8_t*>(file.constData());
    ASSERT_EQ(doc.open(data, size_t(file.size()), 100), psd::Status::Ok);
    EXPECT_EQ(doc.header().channels, 4);
    EXPECT_EQ(doc.header().colorMode, psd::ModeRGB);
    EXPECT_TRUE(doc.hasLayerSection());
    EXPECT_TRUE(doc.layerCountNegative());
    EXPECT_TRUE(doc.resources().hasRealMergedData);
    EXPECT_EQ(doc.resources().iccProfile, QByteArray("profile"));
    EXPECT_EQ(doc.resources().thumbnailJpeg, QByteArray("jpeg!"));
    EXPECT_EQ(doc.resources().thumbnailWidth, 2u);
    ASSERT_EQ(doc.prepareComposite(4), psd::Status::Ok);
    std::vector<uint8_t> row(10);
    for (int c = 0; c < 4; ++c)
        for (uint32_t y = 0; y < 3; ++y) {
            ASSERT_EQ(doc.readRow(c, y, row.data()), psd::Status::Ok);
            for (uint32_t x = 0; x < 5; ++x)
                EXPECT_EQ(uint16_t((row[2 * x] << 8) | row[2 * x + 1]), sample(c, x, y));
        }
    // The layer section holds one record named in both forms.
    EXPECT_NE(file.indexOf("8BIMnorm"), -1);
    EXPECT_NE(file.indexOf("\x0a"
                           "Base Layer"),
              -1);
    EXPECT_NE(file.indexOf("8BIMluni"), -1);

    spec.depth = 32;
    EXPECT_FALSE(psd::writeDocument(device, spec, rows, nullptr, nullptr));
}
