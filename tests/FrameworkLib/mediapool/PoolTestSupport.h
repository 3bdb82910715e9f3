#pragma once

#include <QCoreApplication>
#include <QEvent>

#include "FrameworkLib/mediaitems/MediaItem.h"
#include "FrameworkLib/mediapool/PoolTypes.h"

namespace pooltest {

// Delivers queued calls and posted events, then deferred deletions, a few rounds deep.
inline void drain()
{
    for (int i = 0; i < 4; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// An image item in a folder, optionally filed under virtual paths.
inline MediaItem makeItem(const QString& folder, const QString& name, const QList<VirtualPath>& paths = {})
{
    auto data = std::make_shared<MediaItem::Data>(MediaItem::ImageItemType, QUuid::createUuid(), folder, name);
    for (const VirtualPath& p : paths)
        data->edit.virtualPaths.insert(p);
    return MediaItem(data);
}

} // namespace pooltest
