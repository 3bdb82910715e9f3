#include "FrameworkLib/scanners/ReconcilerScanState.h"

#include <algorithm>

#include "FrameworkLib/scanners/ReconcileRequest.h"

namespace {

bool isExcludedFolder(const QString& folder, const QStringList& excluded)
{
    return std::any_of(excluded.cbegin(), excluded.cend(), [&](const QString& e) { return isPathUnder(folder, e); });
}

bool samePath(const ScanEntry& e, const FilePathString& path)
{
    const FilePathString p = e.mediaFile.filePath();
    return p.folder == path.folder && p.fileName == path.fileName;
}

} // namespace

void ReconcilerScanState::enqueue(const ScanEntry& entry)
{
    if (entry.isEmpty())
        return;
    if (entry.resolution == OnDemand) {
        onDemand.append(entry);
        return;
    }
    const FilePathString path = entry.mediaFile.filePath();
    for (ScanEntry& h : hot) {
        if (samePath(h, path)) {
            h.resolution = std::min(h.resolution, entry.resolution);
            return;
        }
    }
    QMap<QString, ScanEntry>& files = folders[FolderString(path.folder)];
    auto it = files.find(path.fileName);
    if (it == files.end())
        files.insert(path.fileName, entry);
    else
        it->resolution = std::min(it->resolution, entry.resolution);
}

ScanEntry ReconcilerScanState::takePending(const QString& fullPath)
{
    const FilePathString path(fullPath);
    auto folder = folders.find(FolderString(path.folder));
    if (folder == folders.end())
        return ScanEntry();
    const ScanEntry entry = folder->take(path.fileName);
    if (folder->isEmpty())
        folders.erase(folder);
    return entry;
}

void ReconcilerScanState::returnHotEntry(const ScanEntry& entry)
{
    if (entry.isEmpty())
        return;
    const FilePathString path = entry.mediaFile.filePath();
    QMap<QString, ScanEntry>& files = folders[FolderString(path.folder)];
    auto it = files.find(path.fileName);
    if (it == files.end())
        files.insert(path.fileName, entry);
    else
        it->resolution = std::min(it->resolution, entry.resolution);
}

void ReconcilerScanState::cancelFile(const QString& fullPath)
{
    canceled.append(fullPath);
}

void ReconcilerScanState::cancelFilesUnder(const QString& path, const QStringList& excluded)
{
    Q_UNUSED(excluded)
    canceled.append(path + QLatin1Char('*'));
}

void ReconcilerScanState::dropUnder(const QString& path, const QStringList& excluded)
{
    if (path.isEmpty())
        return;
    for (auto it = folders.begin(); it != folders.end();) {
        const QString f = it.key().toString();
        if (isPathUnder(f, path) && !isExcludedFolder(f, excluded))
            it = folders.erase(it);
        else
            ++it;
    }
    hot.erase(std::remove_if(hot.begin(), hot.end(),
                             [&](const ScanEntry& e) {
                                 const QString f = e.mediaFile.filePath().folder;
                                 return isPathUnder(f, path) && !isExcludedFolder(f, excluded);
                             }),
              hot.end());
}

bool ReconcilerScanState::isWaiting(const QString& fullPath) const
{
    const FilePathString path(fullPath);
    const auto folder = folders.constFind(FolderString(path.folder));
    if (folder != folders.cend() && folder->contains(path.fileName))
        return true;
    return std::any_of(hot.cbegin(), hot.cend(), [&](const ScanEntry& e) { return samePath(e, path); });
}
