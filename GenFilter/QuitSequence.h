#pragma once

#include <QStringList>

#include <functional>

// The orderly end of an interactive run: cancel background work, wait for it while
// processing events, shut the scanner, the catalogue (when opened) and the own thread
// pool down, and quit the event loop. It runs once per run: the wait processes events,
// and a further quit asked for meanwhile (a cancel, the host, the end of an export)
// must not start the sequence over.
class QuitSequence
{
public:
    struct Steps
    {
        std::function<void()> cancelAllProcessing;
        // What still works in the background, by name; empty once all has stopped.
        std::function<QStringList()> busyWork;
        std::function<void()> pauseAndProcessEvents;
        std::function<void()> shutDownScanner;
        std::function<void()> shutDownCatalogue; // may be empty: not opened in this run
        std::function<void()> shutDownThreadPool;
        std::function<void(int exitCode)> quitLoop;
        // Ends the loop when a step threw (the exception then goes on to the caller):
        // the sequence does not run again, so without it the run would never end.
        std::function<void()> quitLoopAfterFailure;
        // The wait for background work gives up after this long and says what still
        // runs: a stuck worker must not hold the quit for ever.
        qint64 waitLimitMs = 60000;
        // Milliseconds since the wait began; empty: a steady clock.
        std::function<qint64()> elapsedMs;
        std::function<void(const QString&)> log;
    };

    explicit QuitSequence(Steps steps);

    // False, doing nothing, when the sequence has already started. The loop ends with
    // exitCode (non-zero for a run that failed).
    bool run(int exitCode = 0);
    bool started() const { return m_started; }

private:
    void waitForBackgroundWork();

    Steps m_steps;
    bool m_started = false;
};
