#include "FrameworkLib/mediaitems/MediaItem.h"

namespace {
const int registeredMediaItem = qRegisterMetaType<MediaItemPtr>("MediaItemPtr");
}

MediaItem MediaItem::detachedCopy(const MediaItem& item)
{
    std::shared_ptr<Data> copy = item.d_->clone();
    copy->detached = 1;
    return MediaItem(copy);
}
