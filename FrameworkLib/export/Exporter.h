#pragma once

#include <QList>
#include <QObject>

#include "FrameworkLib/mediaitems/MediaItem.h"

// The exporter in its least form until export is written: it writes nothing and
// says so, through the log and ExportFailed, so that no caller takes the export
// for done.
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
    // An export run has finished rendering its items.
    void FinishedRendering();
    // An export run ended without writing what it was asked to write.
    void ExportFailed(const QString& reason);
};
