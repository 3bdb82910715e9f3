#pragma once

#include <QFileInfo>
#include <QObject>
#include <QSet>
#include <QStringList>

#include "FrameworkLib/mediaitems/ImageMediaItem.h"
#include "FrameworkLib/mediapool/MediaItemsPool.h"

// What an import did not take: a flag and the paths, in the order met. Owned by
// the caller; the importer only sets the flag, never clears it.
struct ImportReport
{
    bool problem = false;
    QStringList paths;
};

// Turns paths handed over from outside (command line, file-open events, bulk
// mode) into image items offered to its own media items pool. Main thread only.
class Importer : public QObject, public MediaItemsPoolClient
{
    Q_OBJECT
public:
    Importer();

    void importHandedOverPaths(const QStringList& paths, ImportReport* report);
    void importPath(const QString& path, ImportReport* report);
    void importFile(const QFileInfo& file, QStringList& addedPaths, ImportReport* report);
    // Walks the folder: its files first in name order (letter case ignored), then
    // its sub-folders, depth first. A folder reached again through a link is
    // walked once.
    void importFolder(const QString& folder, QStringList& addedPaths, ImportReport* report);

    // "*.<ext>" for every supported extension.
    static QStringList importNameFilters();

    // The mask of the host document; empty until the host hands one over.
    static MediaItem hostMaskItem();

public slots:
    void addItem(const MediaItem& mi);

signals:
    void FilesAdded();

private:
    void importFolderOnce(const QString& folder, QStringList& addedPaths, ImportReport* report, QSet<QString>& walked);
    void pauseForLatency(const QString& path);
};
