#pragma once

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
        std::function<bool()> isStillProcessing;
        std::function<void()> pauseAndProcessEvents;
        std::function<void()> shutDownScanner;
        std::function<void()> shutDownCatalogue; // may be empty: not opened in this run
        std::function<void()> shutDownThreadPool;
        std::function<void()> quitLoop;
        // Ends the loop when a step threw (the exception then goes on to the caller):
        // the sequence does not run again, so without it the run would never end.
        std::function<void()> quitLoopAfterFailure;
    };

    explicit QuitSequence(Steps steps);

    // False, doing nothing, when the sequence has already started.
    bool run();
    bool started() const { return m_started; }

private:
    Steps m_steps;
    bool m_started = false;
};
