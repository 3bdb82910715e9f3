#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

// The system's table of mounted file systems, read from /proc/self/mountinfo.
namespace platform {
namespace files {

struct MountEntry
{
    QString mountPoint; // without a trailing '/', except the root "/"
    QString source; // the device or remote source as the kernel shows it
    QString fsType;
    QString uuid; // the file system's UUID when the source is a block device that has one
};

// Entries of a mountinfo text in its order (a later entry on the same mount point hides an
// earlier one). Malformed lines are skipped; octal escapes (\040) in paths are decoded.
QList<MountEntry> parseMountInfo(const QByteArray& text);

// Fills the UUIDs of entries whose source is a block device from the links of a by-uuid
// folder (/dev/disk/by-uuid on the system; absent without udev, and then nothing is filled).
void resolveUuids(QList<MountEntry>* table, const QString& byUuidFolder);

// What identifies the file system of an entry across mounts: its UUID when known, else its
// source and mount point (two cards labelled alike are still two volumes).
QString volumeIdentity(const MountEntry& entry);

// The current mount table, through the installed reader (the system's by default).
QList<MountEntry> readMountTable();

using MountTableReader = std::function<QList<MountEntry>()>;
// Replaces the reader (tests show a table of their own); an empty one restores the system's.
void setMountTableReader(MountTableReader reader);

// The entry whose mount point is the longest one that the absolute path lies at or below
// (at a '/' boundary), the last such entry when several share it; false when none does.
bool mountRootOf(const QString& absolutePath, const QList<MountEntry>& table, MountEntry* entry);

} // namespace files
} // namespace platform
