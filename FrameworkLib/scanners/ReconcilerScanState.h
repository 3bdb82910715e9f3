#pragma once

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUuid>

#include "FrameworkLib/mediapool/PoolTypes.h"

// Why a metadata scan of a file was asked for.
enum ScanResolution : int
{
    Fill = 0, // a file new to the catalogue: the pool adds it first, the scan fills it
    FileChanged = 1,
    SidecarChanged = 2,
    Rescan = 3, // the reconciler's own rescan of a catalogued item
    OnDemand = 4
};

// What setHotScanning does with the items it is given.
enum PrioritizeScanningHint : int
{
    Replace = 0,
    Prepend = 1,
    Append = 2,
    Withdraw = 3
};

// One file waiting for the metadata scanner.
struct ScanEntry
{
    MediaFile mediaFile;
    ScanResolution resolution = Fill;
    qint64 size = -1; // -1: no wait for the file's size to settle
    QDateTime requestTime;
    QUuid hash;

    // The entry a lookup returns when there is none.
    bool isEmpty() const { return mediaFile.filePath().fileName.isEmpty(); }
};

// The scans the reconciler has filed and not yet handed out: on-demand entries, the hot list
// served first, and the rest by folder and file name. The hand-off to the metadata scanner
// reads from here; until it exists the state only keeps what was filed. Reconciler thread only.
class ReconcilerScanState
{
public:
    // Files an entry: on-demand ones go to their list; a file already waiting (hot or by
    // folder) is not queued twice, its waiting entry keeps the lower resolution.
    void enqueue(const ScanEntry& entry);
    // Takes the file's per-folder entry out; an empty entry when there is none.
    ScanEntry takePending(const QString& fullPath);
    // Puts an entry taken from the hot list back among the per-folder entries.
    void returnHotEntry(const ScanEntry& entry);
    // The metadata queue's cancel; nothing is in flight yet, so it is only recorded.
    void cancelFile(const QString& fullPath);
    void cancelFilesUnder(const QString& path, const QStringList& excluded);
    // Drops every waiting per-folder and hot entry under path but those under an excluded folder.
    void dropUnder(const QString& path, const QStringList& excluded);
    bool isWaiting(const QString& fullPath) const;

    QList<ScanEntry> onDemand;
    QList<ScanEntry> hot;
    // Folder, then exact file name.
    QMap<FolderString, QMap<QString, ScanEntry>> folders;
    // Every cancel asked of the metadata queue, in order (full paths, or "path/*" for a folder).
    QStringList canceled;
};
