#pragma once

#include <utility>
#include <vector>

#include <QString>

#include "FrameworkLib/raw/CameraProfile.h"

#include <memory>

class DngInfoRecord;
struct LibRawFacts;
struct LibRawInfoProxy;

// The signature camera calibrations of this program's camera profiles carry.
extern const char kCameraCalibrationSignature[];

// Fills the record's colour values from a camera profile and the decoder's values the record
// holds: the negative's colour description, the DNG profile, the as-shot white point, ISO,
// baseline black and exposure by ISO and the neutral processing parameters. Throws int 0 when
// the record holds no decoder values, and a bad-format DngException for a channel count other
// than 1, 3 or 4; nothing is written then.
void applyCameraProfileColors(const CameraProfile& profile, DngInfoRecord& record);

// The decoder's values a record keeps (ISO, exposure shift, camera and pre-multipliers), for
// applyCameraProfileColors.
std::shared_ptr<LibRawInfoProxy> libRawInfoFromFacts(const LibRawFacts& facts);

// The parameters for an ISO, interpolated linearly between the entries around it; the
// nearest end outside them; (iso, 0, 1) for an empty list. The answer's iso is the request.
CameraIsoParameters InterpolateByISO(const std::vector<CameraIsoParameters>& parameters, double iso);

// The as-shot white point of a raw file without developing it: D50 and false when the file
// does not open; D50 and true when the camera has no supported profile.
bool rawWhitePoint(const QString& path, std::pair<double, double>& xy);
