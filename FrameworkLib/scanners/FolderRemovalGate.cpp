#include "FrameworkLib/scanners/FolderRemovalGate.h"

#include "FrameworkLib/scanners/ReconcileRequest.h"
#include "FrameworkLib/util/FilePathString.h"

VolumeRecord VolumeRecord::of(const platform::files::MountEntry& mount)
{
    return VolumeRecord{mount.uuid, mount.source, mount.mountPoint};
}

bool VolumeRecord::matches(const platform::files::MountEntry& mount) const
{
    if (!uuid.isEmpty())
        return mount.uuid == uuid;
    return !source.isEmpty() && mount.source == source && mount.mountPoint == mountPoint;
}

void VolumeRecords::setRecord(const QString& rootFolder, const VolumeRecord& record)
{
    QMutexLocker lock(&mutex_);
    records_.insert(withTrailingSlash(rootFolder), record);
}

void VolumeRecords::removeRecord(const QString& rootFolder)
{
    QMutexLocker lock(&mutex_);
    records_.remove(withTrailingSlash(rootFolder));
}

bool VolumeRecords::recordFor(const QString& folder, QString* rootFolder, VolumeRecord* record) const
{
    const QString path = withTrailingSlash(folder);
    QMutexLocker lock(&mutex_);
    const QString* best = nullptr;
    for (auto it = records_.cbegin(); it != records_.cend(); ++it) {
        if (isPathUnder(path, it.key()) && (!best || it.key().size() > best->size()))
            best = &it.key();
    }
    if (!best)
        return false;
    if (rootFolder)
        *rootFolder = *best;
    if (record)
        *record = records_.value(*best);
    return true;
}

bool mayRemoveFolder(const QString& folder, const VolumeRecords* records,
                     const QList<platform::files::MountEntry>& mountTable, QString* why)
{
    const auto refuse = [why](const QString& text) {
        if (why)
            *why = text;
        return false;
    };
    QString root;
    VolumeRecord record;
    if (!records || !records->recordFor(folder, &root, &record))
        return refuse(QStringLiteral("no volume is recorded for the root folder of %1").arg(folder));
    QString cleanFolder = folder;
    if (cleanFolder.size() > 1 && cleanFolder.endsWith(QLatin1Char('/')))
        cleanFolder.chop(1);
    platform::files::MountEntry mount;
    if (!platform::files::mountRootOf(cleanFolder, mountTable, &mount))
        return refuse(QStringLiteral("no mounted volume holds %1").arg(folder));
    if (!record.matches(mount))
        return refuse(QStringLiteral("the volume recorded for %1 (%2) is not the one mounted at %3 (%4)")
                          .arg(root, record.uuid.isEmpty() ? record.source : record.uuid, mount.mountPoint,
                               mount.uuid.isEmpty() ? mount.source : mount.uuid));
    return true;
}
