#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include <QString>

#include "FrameworkLib/raw/CfaPattern.h"
#include "kslib/KSRect.h"

class EarlyRawLensCorrection;
class KSImageBuffer;
class ProgressAbortDelegate;
namespace platform {
namespace dng {
class DngImage;
class DngLinearizationInfo;
class DngOpcodeList;
struct DngRawIfd;
} // namespace dng
} // namespace platform

// What a raw buffer is developed with.
struct RawDevelopInput
{
    std::pair<int, int> requestedSize = {0, 0}; // 0 or less: full size
    IntRect crop; // relative to the active area; empty: the whole area
    int renderMode = 0;
    CfaPattern pattern; // rows of plane indices, from the active area's top-left
    int layout = 1; // 1 rectangular, 2 photosites on a 45-degree lattice
    // Layout 2: the sensor's rotated sizes and the pair whose second value is the rotated
    // height; the upright image is a x sqrt 2 by (b - a) x sqrt 2 for a = rotatedSizes[1]
    // and b = rotatedPair[1].
    int rotatedSizes[2] = {0, 0};
    uint32_t rotatedPair[2] = {0, 0};
    const platform::dng::DngLinearizationInfo* linearization = nullptr; // none: the whole buffer, its own maximum
    const platform::dng::DngOpcodeList* opcodeLists[3] = {nullptr, nullptr, nullptr};
    std::shared_ptr<EarlyRawLensCorrection> lensCorrector;
    bool useDataMaximum = false;
    std::shared_ptr<ProgressAbortDelegate> progress;
};

// Develops a one-plane mosaic buffer through the early raw pipeline into linear 16-bit RGB
// (colour space 1006, the source's orientation) whose bounds start at (0, 0): at full size,
// or one pixel per pattern cell when the requested size is below the crop divided by the
// pattern. False, with output cleared, when the run fails or the input cannot describe an
// image (an empty pattern, layout 2 with b < a). Aborts pass as RenderAbortException.
bool developRawBuffer(std::shared_ptr<KSImageBuffer>& output, const std::shared_ptr<KSImageBuffer>& source,
                      const RawDevelopInput& input);

// The stage-1 pixels of a DNG's main image read by the raw decoder (uncompressed, lossless
// and lossy JPEG data), as 16-bit samples without the file's linearisation table applied.
// Throws DngException(kDngErrorBadFormat) when the decoder cannot open or unpack the file, or
// chose another image directory than ifd (size, sample depth or compression differ).
platform::dng::DngImage readDngStage1WithDecoder(const QString& path, const platform::dng::DngRawIfd& ifd);
