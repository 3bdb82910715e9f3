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
};

// The sidecar edition that listings file sidecars under.
constexpr int kCurrentSidecarEdition = 5;

// Lists one folder as the folder scanner does: visible regular files (sidecars, by their
// "xmp" suffix, under the current edition) and plain subfolders, each sorted.
FileScanRequest listFolderForScan(const FolderString& folder);

Q_DECLARE_METATYPE(FileScanRequest)
