#include "FrameworkLib/render/RenderResult.h"

#include <QString>

#include "FrameworkLib/core/ApplicationLog.h"

void ReduceTaskResults(KSResult& accumulated, const KSResult& next)
{
    switch (next) {
    case kKSResultAborted:
        if (accumulated == kKSResultSuccess)
            accumulated = kKSResultAborted;
        break;
    case kKSResultFailure:
        if (accumulated == kKSResultSuccess || accumulated == kKSResultAborted)
            accumulated = kKSResultFailure;
        break;
    case kKSResultOutOfMemory: accumulated = kKSResultOutOfMemory; break;
    default: break;
    }
}

void logWorkUnitFailure(const char* where, const char* what)
{
    logMessage(QStringLiteral("%1 failed: %2")
                   .arg(QString::fromUtf8(where ? where : "render work"),
                        what ? QString::fromUtf8(what) : QStringLiteral("unknown exception")));
}
