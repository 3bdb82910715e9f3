#pragma once

#include <QList>
#include <QMap>
#include <QMetaType>

#include "FrameworkLib/util/FolderString.h"
#include "FrameworkLib/util/Util.h"

// Sidecar files of a listed folder by sidecar edition, each list sorted as the files are.
using FileInfoTable = QMap<int, QList<Util::FileEntry>>;

// The result of one folder listing.
struct FileScanRequest
{
    QList<FolderString> folders; // the first is the listed folder
    QList<Util::FileEntry> files; // sorted by folder, then name (ks_pathcmp)
    FileInfoTable fileInfo;
    QList<FolderString> subfolders;
    // Entries that are symbolic links, as folders ('/' appended): never followed, but present,
    // so a catalogued folder reached through one is not taken for vanished.
    QList<FolderString> linkedFolders;
    // True only when every entry of the folder was read: deletions and removals of subfolders
    // rest on the listing being whole.
    bool complete = false;
};

// The sidecar edition that listings file sidecars under.
constexpr int kCurrentSidecarEdition = 5;

// Lists one folder as the folder scanner does: visible regular files (sidecars, by their
// "xmp" suffix, under the current edition), plain subfolders and links, each sorted, and
// whether the listing is complete.
FileScanRequest listFolderForScan(const FolderString& folder);

Q_DECLARE_METATYPE(FileScanRequest)
