#pragma once

#include <QMap>
#include <QMutex>
#include <QString>

#include "platform/files/MountTable.h"

// The volume a root folder was catalogued on: its file-system UUID, or, for a file system
// without one, its source and mount point.
struct VolumeRecord
{
    QString uuid;
    QString source;
    QString mountPoint;

    static VolumeRecord of(const platform::files::MountEntry& mount);
    bool matches(const platform::files::MountEntry& mount) const;
};

// Root folders with the volume each was recorded on, filled by the volume manager and read by
// the reconciler (through Service<VolumeRecords>). Any thread; the mutex guards the table.
class VolumeRecords
{
public:
    void setRecord(const QString& rootFolder, const VolumeRecord& record);
    void removeRecord(const QString& rootFolder);
    // The record of the deepest root folder the folder lies at or below; false when none.
    bool recordFor(const QString& folder, QString* rootFolder, VolumeRecord* record) const;

private:
    mutable QMutex mutex_;
    QMap<QString, VolumeRecord> records_; // root folder (trailing '/') -> record
};

// Whether a vanished folder may be taken out of the catalogue: only when the volume now
// mounted at its mount root is the one recorded for its root folder. A card that was pulled
// (its folders then lie on the system disk, or are not there at all) or a different file
// system mounted in its place is offline, and nothing of it is removed. why says which.
bool mayRemoveFolder(const QString& folder, const VolumeRecords* records,
                     const QList<platform::files::MountEntry>& mountTable, QString* why);
