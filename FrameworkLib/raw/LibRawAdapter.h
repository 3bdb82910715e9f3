#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include <QString>
#include <libraw/libraw.h>

// The raw decoder as the program uses it: the library's class with access to the
// packing and directory facts that it keeps internal.
class RawDecoder : public LibRaw
{
public:
    RawDecoder() : LibRaw(0) {}
    int fujiWidth() { return is_fuji_rotated(); }
    int fujiLayout() const { return int(libraw_internal_data.unpacker_data.fuji_layout); }
    // The sample depth and compression of the image directory the decoder chose.
    int tiffBitsPerSample() const { return int(libraw_internal_data.unpacker_data.tiff_bps); }
    int tiffCompression() const { return int(libraw_internal_data.unpacker_data.tiff_compress); }
};

// Every value the raw code reads from the decoder, copied in one place, so that camera
// branches can be run with made-up values. Pointers point into the decoder's buffers and live
// as long as its unpacked data.
struct LibRawFacts
{
    // Sizes (valid after open).
    int rawWidth = 0;
    int rawHeight = 0;
    int width = 0;
    int height = 0;
    int leftMargin = 0;
    int topMargin = 0;
    int rawPitch = 0; // bytes from one raw row to the next
    int flip = 0;
    int fujiWidth = 0; // 0 unless the sensor lies on a 45-degree lattice
    int fujiLayout = 0;

    // Identification and colour layout.
    QString make;
    QString model;
    QString colorLetters; // "RGBG", "GMCY", ...
    uint32_t filters = 0;
    int xtrans[6][6] = {};

    // Levels.
    uint32_t black = 0;
    std::vector<uint32_t> cblack = std::vector<uint32_t>(6, 0); // 4 per colour, repeat rows, cols, pattern
    uint32_t maximum = 0;
    std::array<std::array<uint16_t, 8>, 8> white = {}; // the decoder's 8 x 8 white table

    // Capture.
    float isoSpeed = 0.0f;
    float exposureShift = -999.0f; // -999: the file has none
    std::array<float, 4> cameraMultipliers = {};
    std::array<float, 4> preMultipliers = {};

    // Unpacked data (valid after unpack); null when absent.
    const uint16_t* rawImage = nullptr;
    const uint16_t* color4Image = nullptr; // four 16-bit components per pixel
    const uint16_t* color3Image = nullptr;
};

// Copies the facts of an opened (and, for the data pointers, unpacked) decoder.
LibRawFacts readLibRawFacts(RawDecoder& decoder);
