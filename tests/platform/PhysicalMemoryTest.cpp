#include <gtest/gtest.h>

#include <QFile>

#include "common/TestUtils.h"
#include "platform/memory/PhysicalMemory.h"

using platform::memory::cgroupMemoryLimit;

TEST(PhysicalMemory, LimitOfTheProcessGroupOrAnyAbove)
{
    testutils::TempDir root;
    // cgroup v2: the limit sits on a parent of the process's group.
    root.writeFile("memory.max", "max\n");
    root.writeFile("user.slice/memory.max", "1000000\n");
    root.writeFile("user.slice/app.scope/memory.max", "max\n");
    root.writeFile("tight/memory.max", "5000\n");
    root.writeFile("odd/memory.max", "12abc\n");
    // cgroup v1: "no limit" is a huge number; the group's own limit is smaller.
    root.writeFile("memory/memory.limit_in_bytes", "9223372036854771712\n");
    root.writeFile("memory/jobs/j1/memory.limit_in_bytes", "2000000\n");
    const std::string base = QFile::encodeName(root.path()).toStdString();

    struct Case
    {
        const char* text;
        std::int64_t limit;
    };
    const Case cases[] = {
        {"0::/user.slice/app.scope\n", 1000000},
        {"0::/user.slice/app.scope/\n", 1000000},
        {"0::/\n", -1},
        {"0::/odd\n", -1},
        {"0::/tight\n", 5000},
        {"4:memory:/jobs/j1\n0::/\n", 2000000},
        {"3:cpu,memory,pids:/jobs/j1\n", 2000000},
        {"4:cpu:/jobs/j1\n", -1},
        {"4:memory:/jobs\n", -1},
        {"0::/user.slice/app.scope\n4:memory:/jobs/j1\n", 1000000},
        // Odd lines are passed over; a path that climbs out of the mount is not followed.
        {"garbage\n0::relative\n0::/tight/../user.slice\n0::/..\n", -1},
        {"", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cgroupMemoryLimit(c.text, base), c.limit) << c.text;
}

TEST(PhysicalMemory, MachineMemoryIsPositive)
{
    EXPECT_GT(platform::memory::physicalMemoryBytes(), 0);
}
