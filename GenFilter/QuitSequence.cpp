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

    m_steps.cancelAllProcessing();
    while (m_steps.isStillProcessing())
        m_steps.pauseAndProcessEvents();
    m_steps.shutDownScanner();
    if (m_steps.shutDownCatalogue)
        m_steps.shutDownCatalogue();
    m_steps.shutDownThreadPool();
    m_steps.quitLoop();
    return true;
}
