#include "platform/memory/PhysicalMemory.h"

#include <fstream>
#include <string>

#include <unistd.h>

namespace platform {
namespace memory {

namespace {

// A limit file holds a decimal number of bytes, or "max" when there is no limit.
std::int64_t readLimit(const char* path)
{
    std::ifstream in(path);
    std::string text;
    if (!(in >> text) || text.empty() || text == "max")
        return -1;
    std::int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return -1;
        if (value > (INT64_MAX - 9) / 10)
            return -1; // v1 reports "no limit" as a huge number
        value = value * 10 + (c - '0');
    }
    return value > 0 ? value : -1;
}

} // namespace

std::int64_t physicalMemoryBytes()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return -1;
    std::int64_t bytes = std::int64_t(pages) * std::int64_t(pageSize);
    for (const char* path : {"/sys/fs/cgroup/memory.max", "/sys/fs/cgroup/memory/memory.limit_in_bytes"}) {
        const std::int64_t limit = readLimit(path);
        if (limit > 0 && limit < bytes)
            bytes = limit;
    }
    return bytes;
}

} // namespace memory
} // namespace platform
