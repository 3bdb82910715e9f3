#include "platform/memory/PhysicalMemory.h"

#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

namespace platform {
namespace memory {

namespace {

// A limit file holds a decimal number of bytes, or "max" when there is no limit.
std::int64_t readLimit(const std::string& path)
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
            return -1;
        value = value * 10 + (c - '0');
    }
    // v1 reports "no limit" as the largest page multiple below 2^63.
    return value > 0 && value < (INT64_MAX >> 1) ? value : -1;
}

// The smallest limit set on the group or any group above it (a parent's limit binds its children).
std::int64_t smallestLimitUpwards(const std::string& base, std::string group, const char* fileName)
{
    std::int64_t smallest = -1;
    for (;;) {
        const std::int64_t limit = readLimit(base + group + "/" + fileName);
        if (limit > 0 && (smallest < 0 || limit < smallest))
            smallest = limit;
        if (group.empty())
            return smallest;
        group.erase(group.rfind('/'));
    }
}

bool isPlainGroupPath(const std::string& path)
{
    if (path.empty() || path[0] != '/')
        return false;
    return path.find("/../") == std::string::npos && path.find("/./") == std::string::npos
        && (path.size() < 3 || path.compare(path.size() - 3, 3, "/..") != 0)
        && (path.size() < 2 || path.compare(path.size() - 2, 2, "/.") != 0);
}

} // namespace

std::int64_t cgroupMemoryLimit(const std::string& procSelfCgroup, const std::string& cgroupRoot)
{
    std::int64_t smallest = -1;
    const auto take = [&smallest](std::int64_t limit) {
        if (limit > 0 && (smallest < 0 || limit < smallest))
            smallest = limit;
    };
    // Lines are "id:controllers:path"; v2 has the id 0 and no controllers, v1 names "memory".
    std::istringstream lines(procSelfCgroup);
    std::string line;
    while (std::getline(lines, line)) {
        const std::size_t first = line.find(':');
        const std::size_t second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second == std::string::npos)
            continue;
        const std::string controllers = "," + line.substr(first + 1, second - first - 1) + ",";
        std::string path = line.substr(second + 1);
        if (!isPlainGroupPath(path))
            continue;
        while (path.size() > 1 && path.back() == '/')
            path.pop_back();
        if (path == "/")
            path.clear();
        if (line.compare(0, first, "0") == 0 && controllers == ",,")
            take(smallestLimitUpwards(cgroupRoot, path, "memory.max"));
        else if (controllers.find(",memory,") != std::string::npos)
            take(smallestLimitUpwards(cgroupRoot + "/memory", path, "memory.limit_in_bytes"));
    }
    return smallest;
}

std::int64_t physicalMemoryBytes()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return -1;
    std::int64_t bytes = std::int64_t(pages) * std::int64_t(pageSize);
    // The limit is set on the process's own group (or one above it), not only at the root.
    std::ifstream in("/proc/self/cgroup");
    std::stringstream text;
    text << in.rdbuf();
    std::int64_t limit = cgroupMemoryLimit(text.str(), "/sys/fs/cgroup");
    // Inside a container the group's own files may sit at the root of the mount.
    const std::int64_t rootLimit = cgroupMemoryLimit("0::/\n1:memory:/\n", "/sys/fs/cgroup");
    if (rootLimit > 0 && (limit < 0 || rootLimit < limit))
        limit = rootLimit;
    if (limit > 0 && limit < bytes)
        bytes = limit;
    return bytes;
}

} // namespace memory
} // namespace platform
