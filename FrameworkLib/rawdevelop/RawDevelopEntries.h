#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "FrameworkLib/raw/CfaPattern.h"
#include "FrameworkLib/rawdevelop/RawDevelopSettings.h"
#include "kslib/KSRect.h"

class AbortTester;
class ColorConversionContext;
class KSImageBuffer;
class ProgressAbortDelegate;
class RawDecoder;
struct RawReaderContext;

// Ways of turning a decoded raw image into a developed RGB image outside the live raw
// pipeline. Every entry reports failure by returning false; none throws.

// What the develop driver gathered for a tiled develop.
struct TiledDevelopRequest
{
    int columnOffset = 0;
    int rowOffset = 0;
    int conversionMode = 0;
    float conversionLevel = 0.f;
    float toneParameter = 0.f;
    float colourAmount = 0.f;
    CfaPattern pattern; // by the source's own origin; re-phased by the offsets
    std::array<float, 4> channelLevels{};
    std::array<float, 12> cameraMatrix{}; // 3 rows of 4
    int outputColorSpace = 1000;
    bool adjustColours = false;
    bool lumaOnly = false;
    int demosaicLevel = 0;
    int lensMode = 0;
    IntRect lensImageRect;
    std::array<uint8_t, 168> lensParameters{};
    std::array<int64_t, 3> lensValues{};
    std::vector<RawDevelopSettings::Point> lensPointsA;
    std::vector<RawDevelopSettings::Point> lensPointsB;
    std::array<float, 9> colourMatrix{};
    std::array<float, 3> colourOffset{};
    std::array<int32_t, 5> finishing{};
    int renderMode = 0;
};

// Fills the settings of the raw colour render pipeline from the request and runs it from the
// source into the destination. Demosaics (estimating the Bayer noise levels first) only for
// conversion mode 0 with a demosaic level of 1 or more and a 4- or 6-row pattern.
bool DevelopRawTiled(const RawReaderContext& record, const std::shared_ptr<KSImageBuffer>& source,
                     const std::shared_ptr<KSImageBuffer>& destination, const TiledDevelopRequest& request,
                     const std::shared_ptr<ProgressAbortDelegate>& progress);

// Runs the pipeline as a colour correction (the matrix step alone, full amount) when the
// record's statistics show a colour cast; false, without rendering, for a neutral image, a
// record without statistics, a luma-only record or when not enabled.
bool CorrectColourTiled(const RawReaderContext& record, const std::shared_ptr<KSImageBuffer>& source,
                        const std::shared_ptr<KSImageBuffer>& destination, bool enabled,
                        const std::array<float, 9>& colourMatrix, const std::array<float, 3>& colourOffset,
                        int renderMode, const std::shared_ptr<ProgressAbortDelegate>& progress);

// Demosaics and converts a 16-bit image in place without the render framework: X-Trans
// (6 rows) with the method, Bayer (kind 0, 4 rows) with the method as the level, four-colour
// (kind 1, 8 rows) through four colour planes.
bool DevelopRawDirect(const RawReaderContext& record, KSImageBuffer& image, const CfaPattern& pattern, int columnOffset,
                      int rowOffset, int kind, float level, const float values[3],
                      const std::array<std::array<float, 4>, 3>& matrix, int method);

// What a decoder develop may be asked to stop for, and whether to read the thumbnail's facts.
struct LibRawDevelopRequest
{
    AbortTester* abort = nullptr;
    int thumbnailSetting = 0;
};

// Lets the decoder develop the opened and unpacked image (its own demosaic and colour
// conversion) and copies it, upright and shrunk, into a new image of 8 or 16 bits with a
// 1/2.2 gamma. False (no image) when the decoder fails, holds no image, is aborted or memory
// runs out. The decoder's image data is released on every path.
bool DevelopWithLibRaw(RawReaderContext& record, RawDecoder& decoder, std::shared_ptr<KSImageBuffer>& result,
                       int bitsPerSample, int outputColorSpace, int shrink, const LibRawDevelopRequest& request);

// Unpacks the decoder's embedded thumbnail and keeps its dimensions as the record's aspect
// ratio (the frame the camera composed). False, record untouched, when the setting is 0, the
// decoder has no thumbnail, or its sides are not positive or exceed largestSide (when that
// is above 0).
constexpr int kLargestThumbnailSide = 5000;
bool ReadThumbnailFacts(RawReaderContext& record, RawDecoder& decoder, int setting, int largestSide);

// Completes an image the decoder developed, after the decoder has been released: its pixels
// are upright (orientation 1), and its colour descriptor is the embedded profile when one is
// given, else the built-in profile of the decoder's output space (1 sRGB and any unknown
// space, 2 Adobe RGB, 4 ProPhoto), or the plain wide-gamut code for 3, which has none.
void FinishDevelopedImage(KSImageBuffer& image, int decoderOutputColor, std::vector<unsigned char> embeddedProfile);

// The decoder's output_color for a colour-space code: 1000, 1001, 1004 and unknown codes 1
// (sRGB), 1002 2 (Adobe RGB), 1003 4 (ProPhoto), 1005 3 (wide gamut).
int libRawOutputColor(int colorSpace);
// The embedded profile bytes when the block's big-endian length (first four bytes) equals the
// decoder's length, is at least 128 and at most 9999; empty otherwise.
std::vector<unsigned char> validEmbeddedProfile(const void* profile, unsigned profileLength);

// The tone tables of the raw colour path: count entries of the perceptual tone polynomial
// sampled at i / (count - 1) and scaled by count - 1 (clamped to 0..1 first). A: the curve
// for a parameter of 0 or more, a straight ramp below. B: the curve for a parameter above 0,
// a straight ramp for 0 (callers pass max(0, parameter)).
void BuildToneTableA(const ColorConversionContext& context, std::vector<int32_t>& table, int count, float parameter);
void BuildToneTableB(const ColorConversionContext& context, std::vector<int32_t>& table, int count, float parameter);
