#pragma once

#include "platform/files/MountTable.h"

#include <QList>
#include <QString>
#include <QStringList>

class QSettings;

// A bookmarked root folder and the volume of record that holds it. The volume is known by
// its file-system identity (UUID, or source and mount point without one), so two cards
// labelled alike keep their own folders; the name is what the panel shows.
struct RootFolderRecord
{
    QString path;
    QString volumeId;
    QString volumeName;

    bool operator==(const RootFolderRecord& o) const
    {
        return path == o.path && volumeId == o.volumeId && volumeName == o.volumeName;
    }
};

// One volume row: a mounted volume that holds root folders.
struct VolumeRow
{
    QString identity;
    QString name;
    QString mountPoint;
    QStringList rootFolders; // in the order they were added, present or not
    QStringList missingFolders; // those whose folder is gone: shown as missing, never dropped
};

// The display name of a mount: the last folder of its mount point, "/" for the root.
QString volumeDisplayName(const platform::files::MountEntry& entry);

// Fills the volume of record of path from the mount table (the mount holding it at a '/'
// boundary); false when the path is not absolute.
bool recordVolumeOf(const QString& path, const QList<platform::files::MountEntry>& table, RootFolderRecord* record);

// The rows for the root folders whose volume is mounted, ordered by name ignoring case.
// Folders without a volume of record are matched by the mount that holds them now.
QList<VolumeRow> buildVolumeRows(const QList<RootFolderRecord>& roots, const QList<platform::files::MountEntry>& table);

// The stored root folders, read one by one: an entry without a volume keeps its path (its
// volume is found again when it is shown) instead of discarding the whole list.
QList<RootFolderRecord> loadRootFolders(QSettings& settings);
void saveRootFolders(QSettings& settings, const QList<RootFolderRecord>& roots);
