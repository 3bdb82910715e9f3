#include "FrameworkLib/scanners/FileScanRequest.h"

#include <algorithm>

#include "FrameworkLib/util/FilePathString.h"
#include "FrameworkLib/util/StringUtils.h"
#include "platform/files/FolderListing.h"

namespace {

// In UTC: the instant is what the reconciler compares, and a local-time conversion costs the
// C library a look at the zone file for every date made.
QDateTime utcSeconds(const timespec& t)
{
    return QDateTime::fromSecsSinceEpoch(qint64(t.tv_sec), Qt::UTC);
}

} // namespace

FileScanRequest listFolderForScan(const FolderString& folder)
{
    FileScanRequest scan;
    scan.folders.append(folder);
    const QString base = withTrailingSlash(folder.toString());
    QList<Util::FileEntry> sidecars;
    const auto onEntry = [&](const platform::files::FolderEntry& e) {
        if (e.hidden)
            return;
        if (e.kind == platform::files::EntryKind::Directory) {
            scan.subfolders.append(FolderString(base + e.name + QLatin1Char('/')));
            return;
        }
        if (e.kind == platform::files::EntryKind::Symlink) {
            scan.linkedFolders.append(FolderString(base + e.name + QLatin1Char('/')));
            return;
        }
        if (e.kind != platform::files::EntryKind::Regular)
            return;
        Util::FileEntry entry;
        entry.path = FilePathString(base, e.name);
        entry.modified = utcSeconds(e.modified);
        entry.accessed = utcSeconds(e.accessed);
        entry.size = e.size;
        entry.isFile = true;
        if (entry.path.suffix().compare(QLatin1String("xmp"), Qt::CaseInsensitive) == 0)
            sidecars.append(entry);
        else
            scan.files.append(entry);
    };
    bool complete = false;
    scan.complete = platform::files::listFolder(base, onEntry, true, &complete) && complete;
    const auto byPath = [](const Util::FileEntry& a, const Util::FileEntry& b) { return a.path < b.path; };
    std::sort(scan.files.begin(), scan.files.end(), byPath);
    std::sort(sidecars.begin(), sidecars.end(), byPath);
    std::sort(scan.subfolders.begin(), scan.subfolders.end());
    std::sort(scan.linkedFolders.begin(), scan.linkedFolders.end());
    if (!sidecars.isEmpty())
        scan.fileInfo.insert(kCurrentSidecarEdition, sidecars);
    return scan;
}
