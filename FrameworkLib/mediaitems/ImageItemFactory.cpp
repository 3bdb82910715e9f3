#include "FrameworkLib/mediaitems/ImageItemFactory.h"

#include <QFileInfo>

#include "FrameworkLib/core/Service.h"
#include "FrameworkLib/mediaitems/ItemMetadataReader.h"
#include "FrameworkLib/mediaitems/MediaItemValidity.h"

ImageMediaItem imageItemForMediaFile(const MediaFile& mediaFile, const QUuid& id)
{
    const QUuid itemId = id.isNull() ? QUuid::createUuid() : id;
    return ImageMediaItem(MediaItem(std::make_shared<ImageMediaItem::ImageData>(itemId, mediaFile)));
}

ImageMediaItem imageItemForFile(const QString& folder, const QString& fileName, const QDateTime& lastModified,
                                qint64 fileSize)
{
    MediaFile file(folder, fileName);
    MediaFileInfo& info = file.infoForWrite();
    info.lastModified = lastModified;
    info.fileSize = fileSize;
    return imageItemForMediaFile(file);
}

ImageMediaItem imageItemForFileWithSize(const QString& folder, const QString& fileName, const QSize& size,
                                        const QDateTime& lastModified)
{
    ImageMediaItem item = imageItemForFile(folder, fileName, lastModified, -1);
    ImageMediaItem::ImageData* d = ImageMediaItem::imageData(item);
    d->payload.dimensions = size;
    const QSize previous = d->payload.uncroppedDimensions;
    d->payload.uncroppedDimensions = size;
    if (previous != size)
        d->payload.dimensions = ImageMediaItem::computeCroppedDimensions(item);
    item.setLoaded(true);
    return item;
}

ImageMediaItem loadImageItemForPath(const QString& path)
{
    const QFileInfo info(path);
    ImageMediaItem item = imageItemForFile(info.absolutePath(), info.fileName(), info.lastModified(), -1);
    const auto reader = Service<ItemMetadataReader>::get();
    const bool read = reader && reader->read(item);
    if (!read && item.validity() != MIV_Unsupported)
        item.setValidity(int(MIV_Invalid));
    item.setLoaded(true);
    return item;
}
