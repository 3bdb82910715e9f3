#include <gtest/gtest.h>

#include "GenFilter/IMainWindow.h"
#include "GenFilter/QuitSequence.h"

#include <QSemaphore>
#include <QStringList>
#include <QtConcurrent/QtConcurrentRun>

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
        s.busyWork = [this] { return busyRounds-- > 0 ? QStringList{"export"} : QStringList(); };
        s.pauseAndProcessEvents = [this] {
            calls << "wait";
            if (duringWait)
                duringWait();
        };
        s.shutDownScanner = [this] { calls << "scanner"; };
        if (withCatalogue)
            s.shutDownCatalogue = [this] { calls << "catalogue"; };
        s.shutDownThreadPool = [this] { calls << "pool"; };
        s.quitLoop = [this](int code) { calls << QStringLiteral("quit %1").arg(code); };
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
    EXPECT_EQ(rec.calls, QStringList({"cancel", "wait", "wait", "scanner", "catalogue", "pool", "quit 0"}));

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
    EXPECT_EQ(rec.calls, QStringList({"cancel", "scanner", "pool", "quit 0"}));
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
        EXPECT_EQ(rec.calls, QStringList({"cancel", withFailureStep ? "failed" : "quit 0"}));
        EXPECT_FALSE(quit.run()); // still once only
    }
}

TEST(QuitSequence, AFailedRunEndsTheLoopWithItsCode)
{
    RecordingQuit rec;
    rec.busyRounds = 0;
    QuitSequence quit(rec.make());
    EXPECT_TRUE(quit.run(-1));
    EXPECT_EQ(rec.calls.last(), QStringLiteral("quit -1"));
}

TEST(QuitSequence, StuckWorkIsWaitedForAtMostTheLimitAndNamed)
{
    RecordingQuit rec;
    rec.busyRounds = 1000000;
    QuitSequence::Steps steps = rec.make();
    qint64 now = 0;
    QStringList logged;
    steps.pauseAndProcessEvents = [&] { now += 50; };
    steps.elapsedMs = [&] { return now; };
    steps.waitLimitMs = 1000;
    steps.log = [&](const QString& text) { logged << text; };
    QuitSequence quit(steps);
    EXPECT_TRUE(quit.run());
    EXPECT_EQ(now, 1000);
    ASSERT_EQ(logged.size(), 1);
    EXPECT_TRUE(logged.first().contains("still running: export")) << logged.first().toStdString();
    EXPECT_EQ(rec.calls, QStringList({"cancel", "scanner", "catalogue", "pool", "quit 0"}));
}

TEST(QuitSequence, ALongTaskOnTheGlobalPoolDoesNotHoldTheQuit)
{
    // Stands for the preset pre-read of a slow disk: nobody waits for it.
    QSemaphore release;
    QFuture<void> task = QtConcurrent::run([&release] { release.acquire(); });
    RecordingQuit rec;
    QuitSequence::Steps steps = rec.make();
    steps.busyWork = &busyBackgroundWork;
    int pauses = 0;
    steps.pauseAndProcessEvents = [&] {
        // Let the task go after a while so that a wrong wait ends, and fails below.
        if (++pauses == 20)
            release.release();
    };
    QuitSequence quit(steps);
    EXPECT_TRUE(quit.run());
    EXPECT_EQ(pauses, 0);
    if (pauses < 20)
        release.release();
    task.waitForFinished();
}
