#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "GenFilter/filters/RawKernelContext.h"

class KSImageBuffer;

// The colour steps of the raw colour path, after the demosaic. Images hold three interleaved
// channels (red, green, blue); other images are left alone.

typedef std::array<std::array<float, 4>, 3> CameraMatrix3x4;
typedef std::array<std::array<float, 3>, 3> ColourMatrix3x3;

// Converts a demosaiced 16-bit tile in place from camera colour to output colour. Modes:
// -2 the tile is already in output colour (identity matrix, full-scale levels); -1, 0 and 1
// convert with the camera matrix; any other mode, or a tile of another sample size, leaves
// the tile alone. Per pixel: each channel c is scaled from [level, channelLevels[c] x 65535]
// to [0, 1] (the second green taking the green's level), the camera vector (R, G, B, G)
// goes through the 3 x 4 matrix, each result is clamped to [0, 1], goes through the tone
// table A (modes -1 and 0 with a tone parameter other than 0; mode 1 stays linear) and the
// gamma table (1/1.8 for ProPhoto 1003, 1/2.2 for others). Tables with fewer than 65,536
// entries are built here for this call. The offsets, the pattern, the adjust flag, tone
// table B and the three trailing values are accepted for callers that pass them and do not change the result.
void ConvertRawTile(const RawKernelContext& context, KSImageBuffer& tile, int columnOffset, int rowOffset, int mode,
                    const CfaPattern& pattern, float level, float toneParameter,
                    const std::vector<float>& channelLevels, const CameraMatrix3x4& cameraMatrix, int outputColorSpace,
                    bool adjust, const std::vector<int32_t>& gammaTable, const std::vector<int32_t>& toneTableA,
                    const std::vector<int32_t>& toneTableB, float extra1, float extra2, float extra3);

// Converts a demosaiced 16-bit image in place: each channel x (a fraction of full scale) is
// rolled off smoothly above the knee k = value[c] - 0.02 + level / 65535 towards
// k + 0.02 (x' = k + 0.02 (1 - exp(-(x - k) / 0.02))), then (R, G, B, G) goes through the
// 3 x 4 matrix; results are truncated and clamped to 0..65535.
void ConvertDirectTile(const RawKernelContext& context, KSImageBuffer& image, const float values[3],
                       const CameraMatrix3x4& matrix, float level);

// out = in (1 - amount) + (matrix in + offset) amount per pixel; 16-bit results truncated and
// clamped to 0..65535, 8-bit results rounded and clamped to 0..255.
void ApplyColourMatrix(const RawKernelContext& context, KSImageBuffer& image, const ColourMatrix3x3& matrix,
                       const float offset[3], float amount);

// Y = 0.299 R + 0.587 G + 0.114 B becomes Y values[0] + values[1]; the chroma
// U = -0.147 R - 0.289 G + 0.436 B, V = 0.615 R - 0.515 G - 0.1 B is kept.
void AdjustLuma(const RawKernelContext& context, KSImageBuffer& image, const float values[3]);

// Five finishing sliders, each centred on 0 (0 leaves its adjustment out), applied in order:
// [0] exposure gain (s + 100) / 100; [1] contrast about mid-grey by (s + 100) / 100;
// [2] brightness offset s / 200 of full scale; [3] saturation about the luma by
// (s + 100) / 100; [4] midtone gamma with exponent 100 / (s + 100). Sliders at or below
// -100 are taken as -99.
void ApplyFinishing(const RawKernelContext& context, KSImageBuffer& image, const int32_t sliders[5]);

// Splits a 16-bit CFA image into four single-channel 16-bit planes with the 8-row pattern
// (columns already relative to the image's left edge) and fills each plane's gaps. False
// unless the image is 16-bit and the pattern has 8 rows.
bool SplitFourColourPlanes(const RawKernelContext& context, const KSImageBuffer& image, KSImageBuffer* planes[4],
                           const CfaPattern& pattern);

// Recombines the four planes into the three-channel 16-bit destination: the camera vector
// (p0 / v0, p1 / v1, p2 / v2, p3 / v1) (levels as fractions of full scale, so p / (v x 65535)
// of full scale) goes through the 3 x 4 matrix; results truncated and clamped to 0..65535.
void MergeFourColourPlanes(const RawKernelContext& context, KSImageBuffer* const planes[4], KSImageBuffer& destination,
                           const float values[3], const CameraMatrix3x4& matrix);
