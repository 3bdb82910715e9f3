#pragma once

#include <QByteArray>
#include <QFile>
#include <QSize>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include <exiv2/exiv2.hpp>
#include <jpeglib.h>

// What a test JPEG holds: a smooth gradient of the given size, layout and quality, and any
// APP2 chunks written verbatim after the header.
struct TestJpeg
{
    int width = 64;
    int height = 48;
    int components = 3; // 1 grey, 3 RGB, 4 CMYK
    int quality = 90;
    bool flat = false; // one grey level everywhere: tiny files of any size
    std::vector<QByteArray> app2Chunks;
    QByteArray exif; // an APP1 Exif segment's body, written before the chunks
};

// The body of an APP1 segment holding Exif entries (key, unsigned short value).
inline QByteArray exifSegment(const std::vector<std::pair<const char*, int>>& entries)
{
    Exiv2::ExifData exif;
    for (const auto& e : entries)
        exif[e.first] = uint16_t(e.second);
    Exiv2::Blob blob;
    Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, exif);
    return QByteArray("Exif\0\0", 6) + QByteArray(reinterpret_cast<const char*>(blob.data()), int(blob.size()));
}

inline unsigned char testSample(int x, int y, int c)
{
    return static_cast<unsigned char>((x * 3 + y * 2 + c * 40) & 0xFF);
}

inline QByteArray encodeTestJpeg(const TestJpeg& spec)
{
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* memory = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &memory, &size);
    info.image_width = JDIMENSION(spec.width);
    info.image_height = JDIMENSION(spec.height);
    info.input_components = spec.components;
    info.in_color_space = spec.components == 1 ? JCS_GRAYSCALE : spec.components == 4 ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, spec.quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    if (!spec.exif.isEmpty())
        jpeg_write_marker(&info, JPEG_APP0 + 1, reinterpret_cast<const JOCTET*>(spec.exif.constData()),
                          unsigned(spec.exif.size()));
    for (const QByteArray& chunk : spec.app2Chunks)
        jpeg_write_marker(&info, JPEG_APP0 + 2, reinterpret_cast<const JOCTET*>(chunk.constData()),
                          unsigned(chunk.size()));
    std::vector<unsigned char> row(size_t(spec.width) * size_t(spec.components));
    while (info.next_scanline < info.image_height) {
        for (int x = 0; x < spec.width; ++x)
            for (int c = 0; c < spec.components; ++c)
                row[size_t(x * spec.components + c)] = spec.flat ? 128 : testSample(x, int(info.next_scanline), c);
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&info, &r, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    QByteArray bytes(reinterpret_cast<const char*>(memory), int(size));
    std::free(memory);
    return bytes;
}

inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// One chunk of an ICC profile as JPEG files embed it: "ICC_PROFILE\0", sequence, count, data.
inline QByteArray iccChunk(int sequence, int count, const QByteArray& data)
{
    QByteArray chunk("ICC_PROFILE", 12);
    chunk.append(char(sequence));
    chunk.append(char(count));
    chunk.append(data);
    return chunk;
}

// Sets Exif entries on a written file (key, integer value).
inline void setExifNumbers(const QString& path, const std::vector<std::pair<const char*, int>>& entries)
{
    auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
    image->readMetadata();
    for (const auto& e : entries)
        image->exifData()[e.first] = uint16_t(e.second);
    image->writeMetadata();
}

inline QByteArray jpegOfSize(int width, int height)
{
    TestJpeg spec;
    spec.width = width;
    spec.height = height;
    spec.quality = 40;
    spec.flat = true;
    return encodeTestJpeg(spec);
}

// A JPEG whose frame header claims width x height (only the header is read for its size),
// with an Exif thumbnail and optionally a second, larger preview in its XMP.
inline QString writeWithPreviews(const QString& path, int width, int height, QSize thumbnail, QSize large,
                                 int orientation)
{
    QByteArray main = jpegOfSize(60 * width / height, 60);
    for (int i = 2; i + 8 < main.size(); ++i) {
        if (uchar(main[i]) == 0xFF && uchar(main[i + 1]) == 0xC0) {
            main[i + 5] = char(height >> 8);
            main[i + 6] = char(height & 0xFF);
            main[i + 7] = char(width >> 8);
            main[i + 8] = char(width & 0xFF);
            break;
        }
    }
    if (!writeFile(path, main))
        return QString();
    auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
    image->readMetadata();
    const QByteArray thumb = jpegOfSize(thumbnail.width(), thumbnail.height());
    Exiv2::ExifThumb(image->exifData())
        .setJpegThumbnail(reinterpret_cast<const Exiv2::byte*>(thumb.constData()), long(thumb.size()));
    if (orientation)
        image->exifData()["Exif.Image.Orientation"] = uint16_t(orientation);
    if (large.isValid()) {
        const QByteArray bytes = jpegOfSize(large.width(), large.height());
        Exiv2::XmpTextValue array("");
        array.setXmpArrayType(Exiv2::XmpValue::xaAlt);
        image->xmpData().add(Exiv2::XmpKey("Xmp.xmp.Thumbnails"), &array);
        image->xmpData()["Xmp.xmp.Thumbnails[1]/xmpGImg:width"] = std::to_string(large.width());
        image->xmpData()["Xmp.xmp.Thumbnails[1]/xmpGImg:height"] = std::to_string(large.height());
        image->xmpData()["Xmp.xmp.Thumbnails[1]/xmpGImg:format"] = "JPEG";
        image->xmpData()["Xmp.xmp.Thumbnails[1]/xmpGImg:image"] = bytes.toBase64().toStdString();
    }
    image->writeMetadata();
    return path;
}
