#include "GenFilter/StandaloneHostApplication.h"

#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Runs the guarded slot from a loop, as the start timer does; the loop's result,
// or 99 when nothing ended it.
int loopResultOf(const std::function<void()>& slot, bool* ranThrough)
{
    QEventLoop loop;
    QTimer::singleShot(0, &loop, [&] {
        // Not QCoreApplication::exit: that would end every later loop of this process.
        *ranThrough = StandaloneHostApplication::runStartSlotGuarded(slot, [&](int code) { loop.exit(code); });
        if (*ranThrough)
            loop.exit(0);
    });
    QTimer::singleShot(30000, &loop, [&] { loop.exit(99); });
    return loop.exec();
}

} // namespace

TEST(StartSlot, AFailingStartEndsTheLoopInsteadOfIdling)
{
    struct Case
    {
        std::function<void()> slot;
        bool ranThrough;
        int loopResult;
    };
    const Case cases[] = {
        {[] {}, true, 0},
        {[] { throw std::runtime_error("no profiles folder"); }, false,
         StandaloneHostApplication::kFailedStartExitCode},
        {[] { throw 7; }, false, StandaloneHostApplication::kFailedStartExitCode},
    };
    for (const Case& c : cases) {
        bool ranThrough = !c.ranThrough;
        EXPECT_EQ(loopResultOf(c.slot, &ranThrough), c.loopResult);
        EXPECT_EQ(ranThrough, c.ranThrough);
    }
}
