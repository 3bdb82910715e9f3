#pragma once

#include <QFileInfo>
#include <QString>

#include <memory>

#include "FrameworkLib/metadata/MediaItemWithCopies.h"

namespace Exiv2 {
class Image;
}

// Told before and after the program writes a sidecar, so that the file-system watcher takes
// the change as the program's own. May be absent.
class SidecarWriteObserver
{
public:
    virtual ~SidecarWriteObserver() = default;
    virtual void willWriteSidecar(const QFileInfo& sidecar) = 0;
    virtual void didWriteSidecar(const QFileInfo& sidecar) = 0;
};
using SidecarObserverPtr = std::shared_ptr<SidecarWriteObserver>;

// Results of a sidecar write.
enum SidecarResult : int32_t
{
    SidecarDone = 0,
    SidecarException = 1, // an error (of the metadata library or another) stopped the work
    SidecarNoMediaFile = 2,
    SidecarNoItemId = 3,
    SidecarInvalidItem = 4,
    SidecarNoSource = 5, // a sidecar exists, but neither it nor the media file opens
    SidecarWriteFailed = 6, // every attempt to put the new sidecar in place failed; the old one stays
};

// Writes an item's current-edition sidecar: starts from its existing sidecar of any edition,
// else from the media file's own metadata, else from an empty document; sets every key the
// product keeps (with the copies in list order; none given removes the stored ones) and puts
// the new file in place atomically, with retries.
int createSidecar(const MediaItem& item, const SidecarObserverPtr& observer);
int createSidecar(MediaItemWithCopies group, const SidecarObserverPtr& observer);
int createSidecar(MediaItemWithCopies group, const QString& sidecarPath, const SidecarObserverPtr& observer);

// The current edition's sidecar path of an item's media file.
QString currentSidecarPath(const MediaItem& item);

// Writes all metadata of source (an empty document when null or unusable) as an XMP sidecar at
// target, replacing the file there in one step; the folder is made when missing. False leaves
// any earlier file as it was.
bool writeXmpFile(const Exiv2::Image* source, const QFileInfo& target, const SidecarObserverPtr& observer);
