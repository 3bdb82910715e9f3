#pragma once

// The picture the shadow and highlight benchmarks share: RGB (4000 x 3000 unless said otherwise)
// with smooth dark and bright areas and a fine texture, as interleaved floats in [0, 1], and the
// same picture as a 16-bit RGB TIFF for the peer tools.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <tiffio.h>

namespace shadowhighlightbench {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

inline float sampleAt(int x, int y, int c)
{
    const float wave = 0.5f + 0.5f * std::sin(0.0031f * float(x) + 0.0023f * float(y) + 1.3f * float(c));
    const float texture = 0.05f * std::sin(0.9f * float(x)) * std::sin(0.7f * float(y));
    return std::clamp(0.9f * wave * wave + texture + 0.05f, 0.0f, 1.0f);
}

inline bool writeTiff(const std::string& path, int width = kWidth, int height = kHeight)
{
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (tif == nullptr)
        return false;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 64);
    std::vector<uint16_t> row(size_t(width) * 3);
    bool ok = true;
    for (int y = 0; y < height && ok; ++y) {
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                row[size_t(x) * 3 + size_t(c)] = uint16_t(std::lround(sampleAt(x, y, c) * 65535.0f));
        ok = TIFFWriteScanline(tif, row.data(), uint32_t(y), 0) >= 0;
    }
    TIFFClose(tif);
    return ok;
}

} // namespace shadowhighlightbench
