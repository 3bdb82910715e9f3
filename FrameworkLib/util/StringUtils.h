#pragma once

#include <QList>
#include <QStorageInfo>
#include <QString>
#include <QStringList>

// Natural order of path text: letter case ignored (with Qt::CaseInsensitive), digit runs
// compared as numbers, '/' before every other character. Only the sign and the zero test
// of the result carry meaning. Allocation-free: it is the comparator of every path sort.
// Paths that differ only in letter case compare as zero; use ks_pathcmp where two such
// paths must stay two files.
int ks_pathicmp(const QString& a, const QString& b, Qt::CaseSensitivity cs = Qt::CaseInsensitive);

// ks_pathicmp with its case-only ties broken by the exact code units: a total order in
// which only identical texts are equal. Linux file systems are case-sensitive, so path
// identity (catalogue keys, FilePathString equality) uses this.
int ks_pathcmp(const QString& a, const QString& b);

// Unicode normal form C, the form in which paths and volume names are kept for display
// and text comparison. File access always uses the bytes the file system gave.
QString normalizePathUnicode(const QString& path);

// One mounted volume with its root path and name in normal form C.
struct MountedVolume
{
    QStorageInfo storageInfo;
    QString rootPath;
    QString displayName;

    MountedVolume();
    explicit MountedVolume(const QStorageInfo& info);
};

// The mounted volumes the user can hold photos on, in the platform's order. Pseudo file
// systems (proc, sysfs, cgroup, tmpfs, snap images...) are left out.
QList<MountedVolume> mountedVolumes();

// Display form of a folder path: a standard folder (Desktop, Pictures, home, Documents,
// Downloads) or a removable volume is shown by its name. With pretty set the parts are
// joined by " \u25B9 "; without it the '/' separators are kept for callers that split again.
QString displayPath(const QString& path, bool pretty = true);

// The same over a given standard-folder list (longest first); displayPath uses the user's.
QString displayPathWithFolders(const QString& path, bool pretty, const QStringList& standardFolders);

// The standard folders that displayPath names, absolute, longest first.
QStringList standardDisplayFolders();
