#pragma once

#include <QByteArray>
#include <QString>

#include "FrameworkLib/util/FilePathString.h"

namespace Kessrow {
class FileSystemWatcher;
}

// The file-system calls a sidecar move or removal makes. Installed through
// Service<SidecarFileSystem> by tests that inject faults; absent means these defaults.
class SidecarFileSystem
{
public:
    virtual ~SidecarFileSystem();
    // rename(2): 0, or the errno of the failure.
    virtual int rename(const QByteArray& from, const QByteArray& to);
    virtual bool moveToTrash(const QString& path);
};

// How long a sidecar move or removal waits for the path locks of the files it touches.
constexpr int kSidecarLockTimeoutMs = 30000;

// Moves the sidecar of source (the first that exists, in the order of editions) so that it
// becomes the current edition's sidecar of destination, creating its folder when missing.
// True at once when source has none. A sidecar already at the target goes to the Trash
// first; when the Trash refuses, nothing is overwritten and the answer is false. Sidecars
// are never unlinked. Across file systems the sidecar is copied to a temporary name beside
// the target, synced and renamed into place before the source is removed, so an interrupted
// move leaves the source whole and no partial target. The watcher, when given, is told of
// the writes to both paths.
bool moveSidecarOfFile(const FilePathString& source, const FilePathString& destination,
                       Kessrow::FileSystemWatcher* watcher);

// Puts the sidecar of the image in the Trash; true when it has none. False (and logged) when
// the Trash refuses: the sidecar then stays where it is.
bool deleteSidecarOfFile(const FilePathString& image, Kessrow::FileSystemWatcher* watcher);
