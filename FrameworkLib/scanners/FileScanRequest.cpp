#include "FrameworkLib/scanners/FileScanRequest.h"

#include <algorithm>

#include "FrameworkLib/util/FilePathString.h"
#include "FrameworkLib/util/StringUtils.h"

FileScanRequest listFolderForScan(const FolderString& folder)
{
    FileScanRequest scan;
    scan.folders.append(folder);
    FileExtensionFilter all;
    all.acceptAll = true;
    QList<Util::FileEntry> sidecars;
    Util::enumerateFolderEntries(
        folder.toString(), all,
        [&](const Util::FileEntry& e) {
            if (e.path.suffix().compare(QLatin1String("xmp"), Qt::CaseInsensitive) == 0)
                sidecars.append(e);
            else
                scan.files.append(e);
        },
        [&](const Util::FileEntry& e) { scan.subfolders.append(FolderString(withTrailingSlash(e.path.filePath()))); });
    const auto byPath = [](const Util::FileEntry& a, const Util::FileEntry& b) { return a.path < b.path; };
    std::sort(scan.files.begin(), scan.files.end(), byPath);
    std::sort(sidecars.begin(), sidecars.end(), byPath);
    std::sort(scan.subfolders.begin(), scan.subfolders.end());
    if (!sidecars.isEmpty())
        scan.fileInfo.insert(kCurrentSidecarEdition, sidecars);
    return scan;
}
