#pragma once

#include <QList>
#include <QObject>

#include "FrameworkLib/mediaitems/MediaItem.h"

// The exporter in its least form until export is written: it writes nothing,
// says so in the log and reports the run finished.
class Exporter : public QObject
{
    Q_OBJECT
public:
    Exporter() = default;
    // Starts an export of the items; finish marks the OK path.
    void exportItems(const QList<MediaItem>& items, bool finish);
    bool isExporting() const { return false; }
    void cancel() {}

signals:
    void FinishedRendering();
};
