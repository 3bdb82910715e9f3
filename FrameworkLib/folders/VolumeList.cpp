#include "FrameworkLib/folders/VolumeList.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSettings>

#include <algorithm>

using platform::files::MountEntry;

namespace {

const QString groupName = QStringLiteral("VolumeManager");
const QString listKey = QStringLiteral("RootFolders");

// Stored per folder under an index, not under the path itself: a path as a key nests groups
// at each '/' and cannot hold every character a folder name may have.
QString entryKey(int i, const char* field)
{
    return QStringLiteral("Folder%1/%2").arg(i).arg(QLatin1String(field));
}

} // namespace

QString volumeDisplayName(const MountEntry& entry)
{
    if (entry.mountPoint == QLatin1String("/"))
        return entry.mountPoint;
    return QFileInfo(entry.mountPoint).fileName();
}

bool recordVolumeOf(const QString& path, const QList<MountEntry>& table, RootFolderRecord* record)
{
    if (!QDir::isAbsolutePath(path))
        return false;
    MountEntry entry;
    if (!platform::files::mountRootOf(QDir::cleanPath(path), table, &entry))
        return false;
    record->path = path;
    record->volumeId = platform::files::volumeIdentity(entry);
    record->volumeName = volumeDisplayName(entry);
    return true;
}

QList<VolumeRow> buildVolumeRows(const QList<RootFolderRecord>& roots, const QList<MountEntry>& table)
{
    // A later mount on the same point hides an earlier one; the same file system mounted
    // twice (a bind mount) is one volume, at its first visible mount.
    QHash<QString, int> lastAt;
    for (int i = 0; i < table.size(); ++i)
        lastAt.insert(table[i].mountPoint, i);
    QList<MountEntry> visible;
    for (int i = 0; i < table.size(); ++i) {
        if (lastAt.value(table[i].mountPoint) == i)
            visible.append(table[i]);
    }
    QHash<QString, int> rowOf;
    QList<VolumeRow> rows;
    for (const RootFolderRecord& root : roots) {
        QString id = root.volumeId;
        if (id.isEmpty()) {
            RootFolderRecord now;
            if (!recordVolumeOf(root.path, visible, &now))
                continue;
            id = now.volumeId;
        }
        int row = rowOf.value(id, -1);
        if (row < 0) {
            const auto it = std::find_if(visible.begin(), visible.end(),
                                         [&](const MountEntry& e) { return platform::files::volumeIdentity(e) == id; });
            if (it == visible.end())
                continue; // not mounted: the folder stays bookmarked for its return
            VolumeRow v;
            v.identity = id;
            v.name = volumeDisplayName(*it);
            v.mountPoint = it->mountPoint;
            row = rows.size();
            rowOf.insert(id, row);
            rows.append(v);
        }
        rows[row].rootFolders.append(root.path);
        if (!QFileInfo(root.path).isDir())
            rows[row].missingFolders.append(root.path);
    }
    std::stable_sort(rows.begin(), rows.end(), [](const VolumeRow& a, const VolumeRow& b) {
        return QString::compare(a.name, b.name, Qt::CaseInsensitive) < 0;
    });
    return rows;
}

QList<RootFolderRecord> loadRootFolders(QSettings& settings)
{
    QList<RootFolderRecord> roots;
    settings.beginGroup(groupName);
    const QStringList paths = settings.value(listKey).toStringList();
    for (int i = 0; i < paths.size(); ++i) {
        if (paths[i].isEmpty())
            continue;
        RootFolderRecord r;
        r.path = paths[i];
        r.volumeId = settings.value(entryKey(i, "Volume")).toString();
        r.volumeName = settings.value(entryKey(i, "Name")).toString();
        roots.append(r);
    }
    settings.endGroup();
    return roots;
}

void saveRootFolders(QSettings& settings, const QList<RootFolderRecord>& roots)
{
    settings.remove(groupName);
    settings.beginGroup(groupName);
    QStringList paths;
    for (int i = 0; i < roots.size(); ++i) {
        paths.append(roots[i].path);
        settings.setValue(entryKey(i, "Volume"), roots[i].volumeId);
        settings.setValue(entryKey(i, "Name"), roots[i].volumeName);
    }
    settings.setValue(listKey, paths);
    settings.endGroup();
}
