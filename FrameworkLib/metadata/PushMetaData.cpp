#include "FrameworkLib/metadata/PushMetaData.h"

#include <QFileInfo>
#include <QImageReader>

#include "FrameworkLib/mediaitems/ImageMediaItem.h"
#include "FrameworkLib/mediaitems/MediaItemValidity.h"
#include "FrameworkLib/util/MediaFileType.h"

namespace {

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

bool PushMetaData(const MediaItem& item)
{
    return readPixelSize(item);
}

std::shared_ptr<ItemMetadataReader> makeItemMetadataReader()
{
    struct Reader : ItemMetadataReader
    {
        bool read(const MediaItem& item) override { return PushMetaData(item); }
    };
    return std::make_shared<Reader>();
}
