#pragma once

#include <cstdint>
#include <vector>

#include "platform/dng/DngCameraProfile.h"

namespace platform {
namespace dng {

// The bytes of a camera-profile file ("IIRC", little-endian) that readCameraProfileFile reads
// back as an equal profile: names, illuminants, every matrix the profile holds (as signed
// rationals over 10000, the precision the setters keep), hue/saturation maps and look table
// with their encodings, tone curve, baseline exposure offset (to 1e-6), default black render
// and embed policy. The second illuminant is written only with a second colour matrix, the
// second map only with a first one, as the reader reads them.
std::vector<uint8_t> writeCameraProfileFile(const DngCameraProfile& profile);

} // namespace dng
} // namespace platform
