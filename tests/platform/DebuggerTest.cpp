#include "platform/debugger/Debugger.h"

#include <gtest/gtest.h>

TEST(DebuggerTest, TracerPidIsReadFromStatusText)
{
    struct Case
    {
        const char* status;
        long pid;
    };
    const Case cases[] = {
        {"Name:\tstrovan\nState:\tS (sleeping)\nTracerPid:\t0\nUid:\t1000\n", 0},
        {"Name:\tstrovan\nTracerPid:\t4242\nUid:\t1000\n", 4242},
        {"Name:\tstrovan\nUid:\t1000\n", 0},
        {"TracerPid:\tgarbage\n", 0},
        {"", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::tracerPidFromStatus(QByteArray(c.status)), c.pid) << c.status;
}
