// JPEG decoding of one large file: "jpeg_read make FILE" writes a 6000 x 4000 q90 JPEG with
// detail everywhere; "jpeg_read FILE full" decodes it at full size, "jpeg_read FILE eighth"
// asks 750 x 500 (a 1/8 DCT-scaled decode). Each decode prints the mean sample and its time.
#include <QByteArray>
#include <QFile>
#include <QString>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

#include "FrameworkLib/imageio/JpegImageIO2.h"
#include "kslib/KSImageBuffer.h"

namespace {

int make(const char* path)
{
    const int width = 6000, height = 4000;
    FILE* file = std::fopen(path, "wb");
    if (!file)
        return 1;
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = width;
    info.image_height = height;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<unsigned char> row(size_t(width) * 3);
    uint32_t seed = 12345;
    while (info.next_scanline < info.image_height) {
        const int y = int(info.next_scanline);
        for (int x = 0; x < width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int noise = int(seed >> 28);
            row[size_t(3 * x)] = (unsigned char)((x / 24 + noise) & 0xFF);
            row[size_t(3 * x + 1)] = (unsigned char)((y / 16 + 2 * noise) & 0xFF);
            row[size_t(3 * x + 2)] = (unsigned char)(((x + y) / 32) & 0xFF);
        }
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&info, &r, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return std::fclose(file) == 0 ? 0 : 1;
}

int decode(const char* path, bool eighth)
{
    ReadImageOptions options;
    if (eighth) {
        options.width = 750;
        options.height = 500;
    }
    const auto start = std::chrono::steady_clock::now();
    ImageBufferPtr out;
    const ReadImageResult result = decodeJpeg(QVariant(QString::fromLocal8Bit(path)), out, options, false);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (!result.Succeeded() || !out) {
        std::fprintf(stderr, "decode failed: %d %d %d\n", result.code, result.failReason, result.failInfo);
        return 1;
    }
    double sum = 0;
    const int w = out->bounds.Width(), h = out->bounds.Height(), n = out->organization.channelCount;
    for (int y = 0; y < h; ++y) {
        const unsigned char* p = out->PixelAddress(0, y);
        for (int i = 0; i < w * n; ++i)
            sum += p[i];
    }
    std::printf("%dx%d mean %.4f decode %.1f ms\n", w, h, sum / (double(w) * h * n), ms);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && QByteArray(argv[1]) == "make")
        return make(argv[2]);
    if (argc == 3 && (QByteArray(argv[2]) == "full" || QByteArray(argv[2]) == "eighth"))
        return decode(argv[1], QByteArray(argv[2]) == "eighth");
    std::fprintf(stderr, "usage: jpeg_read make FILE | jpeg_read FILE full|eighth\n");
    return 2;
}
