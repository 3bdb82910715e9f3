#pragma once

#include <QCoreApplication>
#include <QEvent>

#include "FrameworkLib/mediaitems/MediaItem.h"
#include "FrameworkLib/mediapool/PoolNeighbours.h"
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

// Neighbours of a pool that do nothing: no loads, no writes, nothing cached.
class NullLoader : public AbstractPoolLoader
{
public:
    void setListener(PoolLoaderListener*) override {}
    void addRequest(const MediaItemsRequestPtr&) override {}
    void processRequest(const MediaItemsRequestPtr&) override {}
};

class NullBuffer : public AbstractPoolWriteBuffer
{
public:
    void add(int, const MediaList&) override {}
    void add(int, const QVariant&) override {}
    void add(int, const MediaList&, const QVariant&) override {}
    void flush(bool) override {}
    bool hasPendingChanges() const override { return false; }
};

class NullCache : public AbstractPoolUncommittedCache
{
public:
    void setActive(bool) override {}
    void addPending(int, const MediaList&) override {}
    void opStarted(int, const MediaList&) override {}
    void opDone(int, const MediaList&) override {}
    bool search(const UniPath&, const SearchCriteria&, MediaList*, MediaList*, const QUuid&) override { return false; }
    void clearSearch() override {}
};

} // namespace pooltest
