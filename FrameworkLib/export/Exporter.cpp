#include "FrameworkLib/export/Exporter.h"

#include "FrameworkLib/core/ApplicationLog.h"

#include <QTimer>

void Exporter::exportItems(const QList<MediaItem>& items, bool)
{
    const QString reason
        = QStringLiteral("export is not available in this build; %1 item(s) were not written.").arg(items.size());
    logMessage(QStringLiteral("Exporter: %1").arg(reason));
    // Reported once the event loop turns, as a real export would report its end.
    QTimer::singleShot(0, this, [this, reason] { emit ExportFailed(reason); });
}
