#pragma once

#include <cstdint>
#include <string>

namespace platform {
namespace memory {

// Bytes of physical memory the program may use: the machine's memory, capped by the
// control group's memory limit when one is set. -1 when the size cannot be read.
std::int64_t physicalMemoryBytes();

// The smallest memory limit that binds the process, from the text of /proc/self/cgroup and
// the folder where control groups are mounted: cgroup v2's memory.max or v1's
// memory/memory.limit_in_bytes of its group and every group above it. -1 when none is set.
std::int64_t cgroupMemoryLimit(const std::string& procSelfCgroup, const std::string& cgroupRoot);

} // namespace memory
} // namespace platform
