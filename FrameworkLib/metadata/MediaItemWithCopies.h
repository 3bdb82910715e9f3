#pragma once

#include <QList>

#include "FrameworkLib/mediaitems/MediaItem.h"

// An item whose sidecar is written, with its virtual copies in sidecar order. Callers detach
// it before handing it to the sidecar writer, which then works on data no other thread sees.
struct MediaItemWithCopies
{
    MediaItem item;
    QList<MediaItem> virtualCopies;

    // Gives the item and every copy a fresh clone of its data with an edit part of its own;
    // the former data objects are left as they were.
    void detach() noexcept;
};
