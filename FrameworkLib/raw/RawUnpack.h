#pragma once

#include <atomic>
#include <memory>
#include <utility>

#include <QString>

#include "FrameworkLib/imageio/ReadImageResult.h"
#include "FrameworkLib/raw/CfaPattern.h"
#include "kslib/KSRect.h"
#include "platform/dng/DngLinearization.h"

class KSImageBuffer;
class ProgressAbortDelegate;
struct CameraProfile;
struct LibRawFacts;
class RawDecoder;

// What the raw image reader asks of one read.
struct RawReadOptions
{
    int requestedWidth = 0;
    int requestedHeight = 0;
    int mode = 0; // the develop's business; passed on
    int orientationOverride = 0; // 0: the file's own
    std::shared_ptr<ProgressAbortDelegate> progress;
};

// Duration of the last decoder unpack, for the timing tools; the last writer wins.
extern std::atomic<int> lastRawUnpackMs;

// How a read unpacks its opened decoder: the decoder's own unpack, unless one is installed
// through Service<RawDataUnpacker> (tests stand in for decoder failures with it). Returns the
// decoder's code; anything but success ends the read.
class RawDataUnpacker
{
public:
    virtual ~RawDataUnpacker() = default;
    virtual int unpack(RawDecoder& decoder) = 0;
};

// Reads one raw file into a linear 16-bit RGB image with its develop record. Code 0 with the
// image in out; else code 2 with details: B 32 (camera or CFA layout not supported), B 33 and
// C 50 (the develop failed), C 51 (the file cannot be opened). A cancel noticed while waiting
// for the unpack gate ends with code 2; later ones throw RenderAbortException.
ReadImageResult& unpackRawImage(ReadImageResult& result, const QString& path, std::shared_ptr<KSImageBuffer>& out,
                                const RawReadOptions& options);

// How the sensor of a decoded mosaic file is described to the develop.
struct RawSensorDescription
{
    bool supported = false; // false: a CFA layout the develop cannot take
    platform::dng::DngLinearizationInfo linearization;
    CfaPattern pattern; // indexed from the active area's top-left
    int cfaLayout = 1;
    IntRect defaultCrop; // relative to the active area; all zero for 45-degree sensors
    std::pair<int, int> fujiSizes = {0, 0};
    bool canon = false;
};

// The description from the decoder's facts and the camera profile: active area (the profile's,
// else the margins, the whole frame for a few cameras, always inside the frame), black levels
// per CFA cell (pattern black plus the black of the cell's colour), white level, pattern in the
// active area's phase, default crop.
RawSensorDescription describeRawSensor(const LibRawFacts& facts, const CameraProfile& profile);

// Whether the decoder's row pitch and sizes describe a mosaic buffer the view may cover.
bool rawMosaicLayoutValid(const LibRawFacts& facts);

// The first three components of four-component data, black-subtracted and scaled to 16 bits;
// null when the sizes or levels cannot describe an image.
std::shared_ptr<KSImageBuffer> convertFourComponentImage(const LibRawFacts& facts, int orientation);
