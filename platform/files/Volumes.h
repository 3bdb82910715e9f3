#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Volumes on Linux: which mounts hold user files, which are removable, which are remote.
namespace platform {
namespace files {

// File systems that never hold the user's photos (kernel interfaces, in-memory mounts,
// read-only package images); they are left out of volume lists.
bool isPseudoFileSystem(const QByteArray& type, const QString& rootPath);

// Folders under which removable media are mounted (/run/media/<user>, /media/<user>,
// /media, /mnt), deepest first; a volume is one folder below one of them.
QStringList removableMountRoots();
// Replaces the roots (tests point them at a temporary folder); an empty list restores them.
void setRemovableMountRoots(const QStringList& roots);

// The mount point of a removable volume that a path lies on by its name (for example
// /media/<user>/Card for /media/<user>/Card/DCIM), or the empty text.
QString removableMountPointOf(const QString& absolutePath);

// Whether the volume holding the path is removable: the block device (or the disk it is a
// partition of) says so in sysfs, or it hangs off a USB bus. False when nothing answers.
bool isRemovableVolume(const QString& path);

// Whether the volume holding the path is a network file system (by its statfs magic, or
// its FUSE subtype for the usual network ones). Unknown paths answer true, as callers
// treat an unreachable volume like a slow remote one.
bool isRemotePath(const QString& path);

// The sysfs folder of a block device number, or the empty text (exposed for tests).
QString sysfsBlockFolder(unsigned int major, unsigned int minor, const QString& sysRoot = QStringLiteral("/sys"));

// Whether the block device whose sysfs folder is given is removable (exposed for tests).
bool sysfsDeviceIsRemovable(const QString& blockFolder);

} // namespace files
} // namespace platform
