#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include <QString>

#include "FrameworkLib/raw/CfaPattern.h"

class KSImageBuffer;
class IntRect;
struct LibRawFacts;
struct RawReaderContext;

// Operations around the develop of a raw image outside the render framework. Images hold
// three interleaved channels of 2-byte (0..65535) or 1-byte samples.

// ---- Camera data ----

// One row of the built-in camera matrix table: the key (a camera name or its start), the
// colour matrix (XYZ to camera, nine floats and three zeros), the two forward matrices
// (camera to XYZ D50, three rows of four) and the flag byte.
struct CameraMatrixRow
{
    const char* key;
    std::array<float, 12> colorMatrix;
    std::array<float, 12> forwardMatrix1;
    std::array<float, 12> forwardMatrix2;
    bool flag;
};

// The 363 rows, in table order. The colour matrices come from the raw decoder's colour data
// for the camera, filled on first use; rows the decoder has no data for stay zero, and so do
// every forward matrix (the decoder carries none).
const std::vector<CameraMatrixRow>& cameraMatrixTable();

// Sets the record's table size (363), builds the name "make model" and copies the row whose
// key is the longest start of that name; false, outputs untouched, when no key matches.
bool LookUpCameraMatrices(RawReaderContext& record, const QString& make, const QString& model, float colorMatrix[12],
                          float forwardMatrix1[12], float forwardMatrix2[12], bool& flag);

// Panasonic DMC-FZ100, DMC-FZ200 and DMC-GF2: both integers 0 and the rectangle adjusted to the
// record's aspect ratio; Sony ILCE-7S: the rectangle adjusted only; others: nothing.
void ApplyModelCropQuirks(const RawReaderContext& record, const LibRawFacts& decoder, int& first, int& second,
                          IntRect& rect);
// A Nikon D1X image gets its visible height doubled and is marked for row doubling, unless
// either size flag is set already.
void ApplyNikonD1XQuirk(RawReaderContext& record, const LibRawFacts& decoder);
// Mean white level above black per CFA colour from the decoder's 8 x 8 white table; false,
// levels untouched, unless red, green and blue all have one.
bool CameraWhiteLevels(const LibRawFacts& decoder, const CfaPattern& pattern, float levels[4], float black);

// ---- Numeric ----

typedef std::array<std::array<float, 4>, 3> RawCameraMatrix;

// Per-channel levels that make the camera matrix's rows balance between low and high.
void NeutralChannelLevels(const RawCameraMatrix& matrix, float levels[4], float high, float low);
// Factors (0.00002 x, 0.00000045 x) with x = iso x scale / 100 (ISO 100 when below 1, scale 1
// when not positive); returns the ISO used.
int IsoNoiseFactors(int iso, float factors[2], float scale);
// The two-parameter gamma curve (power, toe slope) the raw decoder builds: mode 1 the
// linearising curve, 2 and above the encoding curve, 0 no table. Entries whose input
// i / maximum is 1 or more are 65535, the others 65536 x the curve's value.
void BuildGammaCurve(int mode, int maximum, std::vector<int32_t>& curve, double power, double toeSlope);

// ---- Geometry ----

// Turns the image of a 45-degree sensor upright, bilinearly; Floor rounds the Fuji width
// down where the other rounds it up. Pixels without a full source neighbourhood keep their
// destination value.
void FujiRotateUpright(const KSImageBuffer& source, KSImageBuffer& destination, int fujiWidth, int shrink);
void FujiRotateUpright(const KSImageBuffer& source, const std::shared_ptr<KSImageBuffer>& destination, int fujiWidth,
                       int shrink);
void FujiRotateUprightFloor(const KSImageBuffer& source, KSImageBuffer& destination, int fujiWidth, int shrink);
void FujiRotateUprightFloor(const KSImageBuffer& source, const std::shared_ptr<KSImageBuffer>& destination,
                            int fujiWidth, int shrink);
// Row n into rows 2n and 2n + 1, bottom up, when the record asks for doubled rows.
void DoubleRows(const RawReaderContext& record, KSImageBuffer& image);
// The high byte of every sample of equal bounds into the 8-bit destination.
void CopyHighBytes(const KSImageBuffer& source, KSImageBuffer& destination);
// A block from (source left + column offset, absolute row offset) into the destination's origin.
void CopyRgbBlock(const KSImageBuffer& source, KSImageBuffer& destination, int columnOffset, int rowOffset);
void CopyRgbBlock(const KSImageBuffer& source, const std::shared_ptr<KSImageBuffer>& destination, int columnOffset,
                  int rowOffset);
// 1 mirrors columns, 2 mirrors rows, 3 both.
void FlipImage(KSImageBuffer& image, int kind);
void FlipImage(const std::shared_ptr<KSImageBuffer>& image, int kind);
// Kinds 4 to 7: transpose into a destination of swapped size, then flip by kind - 4.
void TransposeImage(const KSImageBuffer& source, KSImageBuffer& destination, int kind);
void TransposeImage(const KSImageBuffer& source, const std::shared_ptr<KSImageBuffer>& destination, int kind);
