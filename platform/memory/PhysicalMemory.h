#pragma once

#include <cstdint>

namespace platform {
namespace memory {

// Bytes of physical memory the program may use: the machine's memory, capped by the
// control group's memory limit when one is set. -1 when the size cannot be read.
std::int64_t physicalMemoryBytes();

} // namespace memory
} // namespace platform
