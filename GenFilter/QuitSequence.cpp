#include "GenFilter/QuitSequence.h"

#include <utility>

QuitSequence::QuitSequence(Steps steps)
    : m_steps(std::move(steps))
{
}

bool QuitSequence::run()
{
    if (m_started)
        return false;
    m_started = true;

    try {
        m_steps.cancelAllProcessing();
        while (m_steps.isStillProcessing())
            m_steps.pauseAndProcessEvents();
        m_steps.shutDownScanner();
        if (m_steps.shutDownCatalogue)
            m_steps.shutDownCatalogue();
        m_steps.shutDownThreadPool();
    } catch (...) {
        if (m_steps.quitLoopAfterFailure)
            m_steps.quitLoopAfterFailure();
        else
            m_steps.quitLoop();
        throw;
    }
    m_steps.quitLoop();
    return true;
}
