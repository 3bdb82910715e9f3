#include <gtest/gtest.h>

#include "GenFilter/QuitSequence.h"

#include <QStringList>

#include <stdexcept>

namespace {

struct RecordingQuit
{
    QStringList calls;
    int busyRounds = 2;
    bool withCatalogue = true;
    std::function<void()> duringWait;

    QuitSequence::Steps make()
    {
        QuitSequence::Steps s;
        s.cancelAllProcessing = [this] { calls << "cancel"; };
        s.isStillProcessing = [this] { return busyRounds-- > 0; };
        s.pauseAndProcessEvents = [this] {
            calls << "wait";
            if (duringWait)
                duringWait();
        };
        s.shutDownScanner = [this] { calls << "scanner"; };
        if (withCatalogue)
            s.shutDownCatalogue = [this] { calls << "catalogue"; };
        s.shutDownThreadPool = [this] { calls << "pool"; };
        s.quitLoop = [this] { calls << "quit"; };
        return s;
    }
};

} // namespace

TEST(QuitSequence, RunsInOrderOnceEvenWhenAskedAgainDuringTheWait)
{
    RecordingQuit rec;
    QuitSequence quit(rec.make());
    // Events processed during the wait ask to quit again (a cancel and the host's exit).
    int reentries = 0;
    rec.duringWait = [&] {
        EXPECT_FALSE(quit.run());
        ++reentries;
    };
    EXPECT_FALSE(quit.started());
    EXPECT_TRUE(quit.run());
    EXPECT_EQ(reentries, 2);
    EXPECT_EQ(rec.calls, QStringList({"cancel", "wait", "wait", "scanner", "catalogue", "pool", "quit"}));

    // The end of an export after the quit changes nothing either.
    EXPECT_FALSE(quit.run());
    EXPECT_TRUE(quit.started());
    EXPECT_EQ(rec.calls.size(), 7);
}

TEST(QuitSequence, WithoutCatalogueAndNothingBusy)
{
    RecordingQuit rec;
    rec.busyRounds = 0;
    rec.withCatalogue = false;
    QuitSequence quit(rec.make());
    EXPECT_TRUE(quit.run());
    EXPECT_EQ(rec.calls, QStringList({"cancel", "scanner", "pool", "quit"}));
}

TEST(QuitSequence, AFailingStepStillEndsTheLoop)
{
    for (const bool withFailureStep : {true, false}) {
        SCOPED_TRACE(withFailureStep);
        RecordingQuit rec;
        rec.busyRounds = 0;
        QuitSequence::Steps steps = rec.make();
        steps.shutDownScanner = [] { throw std::runtime_error("scanner"); };
        if (withFailureStep)
            steps.quitLoopAfterFailure = [&rec] { rec.calls << "failed"; };
        QuitSequence quit(steps);
        EXPECT_THROW(quit.run(), std::runtime_error);
        EXPECT_EQ(rec.calls, QStringList({"cancel", withFailureStep ? "failed" : "quit"}));
        EXPECT_FALSE(quit.run()); // still once only
    }
}
