#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/dng/DngCameraProfile.h"

namespace platform {
namespace dng {

// Most tone-curve points a profile may hold; more make the whole profile unreadable.
constexpr uint32_t kMaxToneCurvePoints = 8192;

// Reads a camera-profile file ("IIRC" or "MMCR", magic 0x4352): name, unique camera model
// restriction, calibration illuminants and matrices, forward and reduction matrices, hue/sat
// maps and look table with their encodings, tone curve, baseline exposure offset, default
// black render, copyright and embed policy. Tags of the wrong count or type are passed over;
// matrices whose size does not fit the channel count set by the first colour matrix, or that
// hold a value that is not finite, too. False for bytes that are not such a file, for a tag
// whose values lie outside the bytes, and for a tone curve of more than 8192 points; the
// profile is only written on success. Nothing is checked against the channel count of a
// camera here (see DngCameraProfile::isValidForChannels). Never throws for bad bytes.
bool readCameraProfileFile(const uint8_t* data, size_t size, DngCameraProfile& profile);

// The same profile tags read from the first directory of a DNG (TIFF) file.
bool readDngProfileTags(const uint8_t* data, size_t size, DngCameraProfile& profile);

} // namespace dng
} // namespace platform
