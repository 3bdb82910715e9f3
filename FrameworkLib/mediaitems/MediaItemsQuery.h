#pragma once

#include <QMetaType>
#include <QUuid>

#include "FrameworkLib/mediaitems/MediaItem.h"

// A query of the media items pool. Media items only make the strict query over one
// item; the pool's query language and its virtual-path encoding come with the pool.
class MediaItemsQuery
{
public:
    MediaItemsQuery() = default;
    // Matches exactly that item.
    explicit MediaItemsQuery(const MediaItem::Data& item) : itemId_(item.id), strict_(true) {}

    bool isStrict() const { return strict_; }
    QUuid itemId() const { return itemId_; }
    bool matches(const MediaItem& item) const { return strict_ && !item.isNull() && item.id() == itemId_; }

    bool operator==(const MediaItemsQuery& o) const { return strict_ == o.strict_ && itemId_ == o.itemId_; }
    bool operator!=(const MediaItemsQuery& o) const { return !(*this == o); }

private:
    QUuid itemId_;
    bool strict_ = false;
};

Q_DECLARE_METATYPE(MediaItemsQuery)
