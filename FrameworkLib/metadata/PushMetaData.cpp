#include "FrameworkLib/metadata/PushMetaData.h"

#include <QFileInfo>
#include <QImageReader>
#include <QMutex>
#include <QMutexLocker>

#include "FrameworkLib/mediaitems/ImageMediaItem.h"
#include "FrameworkLib/mediaitems/MediaItemValidity.h"
#include "FrameworkLib/util/MediaFileType.h"

namespace {

QMutex readerMutex;
MetaDataReader& reader()
{
    static MetaDataReader r;
    return r;
}

bool readPixelSize(const MediaItem& item)
{
    const QString path = item.filePath().filePath();
    const QFileInfo info(path);
    if (!info.isFile() || !info.isReadable())
        return false;
    if (mediaFileTypeFromPath(path) == MediaFileType_Unknown) {
        MediaItem(item).setValidity(int(MIV_Unsupported));
        return false;
    }
    QImageReader image(path);
    const QSize size = image.size();
    if (!size.isValid())
        return false;
    ImageMediaItem::setUncroppedDimensions(item, size);
    return true;
}

} // namespace

void setMetaDataReader(MetaDataReader r)
{
    QMutexLocker lock(&readerMutex);
    reader() = std::move(r);
}

bool PushMetaData(const MediaItem& item)
{
    MetaDataReader r;
    {
        QMutexLocker lock(&readerMutex);
        r = reader();
    }
    return r ? r(item) : readPixelSize(item);
}
