#include "GenFilter/QuitSequence.h"

#include <QElapsedTimer>

#include <utility>

QuitSequence::QuitSequence(Steps steps) : m_steps(std::move(steps)) {}

bool QuitSequence::run(int exitCode)
{
    if (m_started)
        return false;
    m_started = true;

    try {
        m_steps.cancelAllProcessing();
        waitForBackgroundWork();
        m_steps.shutDownScanner();
        if (m_steps.shutDownCatalogue)
            m_steps.shutDownCatalogue();
        m_steps.shutDownThreadPool();
    } catch (...) {
        if (m_steps.quitLoopAfterFailure)
            m_steps.quitLoopAfterFailure();
        else
            m_steps.quitLoop(exitCode);
        throw;
    }
    m_steps.quitLoop(exitCode);
    return true;
}

void QuitSequence::waitForBackgroundWork()
{
    QElapsedTimer clock;
    clock.start();
    const auto elapsed = [&] { return m_steps.elapsedMs ? m_steps.elapsedMs() : clock.elapsed(); };
    QStringList busy = m_steps.busyWork();
    while (!busy.isEmpty()) {
        if (elapsed() >= m_steps.waitLimitMs) {
            if (m_steps.log)
                m_steps.log(QStringLiteral("Quit: gave up waiting after %1 ms; still running: %2")
                                .arg(m_steps.waitLimitMs)
                                .arg(busy.join(QStringLiteral(", "))));
            return;
        }
        m_steps.pauseAndProcessEvents();
        busy = m_steps.busyWork();
    }
}
