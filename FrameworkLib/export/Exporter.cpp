#include "FrameworkLib/export/Exporter.h"

#include "FrameworkLib/core/ApplicationLog.h"

#include <QTimer>

void Exporter::exportItems(const QList<MediaItem>& items, bool)
{
    logMessage(QStringLiteral("Exporter: export is not available in this build; %1 item(s) were not written.")
                   .arg(items.size()));
    // Finished, as seen from the caller, once the event loop turns.
    QTimer::singleShot(0, this, &Exporter::FinishedRendering);
}
