#pragma once

#include <cstdint>

// lcms2 format words of 16-bit samples whose full scale is 0x8000 (the program's standard
// 16-bit layout). Bit 26 marks them; lcms2 itself has no formatters for it.
constexpr uint32_t kLcmsFifteenBitFlag = 0x4000000;
constexpr uint32_t kLcmsTypeRGB15 = 0x404001A;
constexpr uint32_t kLcmsTypeRGBA15 = 0x404009A;
constexpr uint32_t kLcmsTypeGray15 = 0x403000A;
constexpr uint32_t kLcmsTypeGrayA15 = 0x403008A;

// Registers, once per process, lcms2 formatters that read the 15-bit formats into lcms2's
// 16-bit working values (v * 65535 / 32768) and write them back. Must run before any
// transform with such a format is made; without it those transforms cannot be created.
void registerFifteenBitFormatters();
