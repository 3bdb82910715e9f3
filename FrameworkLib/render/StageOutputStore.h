#pragma once

#include <memory>

#include <QString>
#include <QStringList>
#include <QUuid>

#include "kslib/KSRect.h"

struct ActiveImageCacheEntry;

// Where renders keep the stage outputs of the active item so that a later render can
// resume after the last unchanged stage. The preview cache implements it and start-up
// installs it through Service<StageOutputStore>; without one nothing is kept. Callable
// from any render thread.
class StageOutputStore
{
public:
    virtual ~StageOutputStore() = default;

    virtual std::shared_ptr<ActiveImageCacheEntry>
    lookupActiveItemRender(const QUuid& item, const QString& key, const IntRect& outputBounds, const IntRect& rect) = 0;
    virtual std::shared_ptr<ActiveImageCacheEntry> activeItemEntry(const QUuid& item, const QString& key) = 0;
    virtual QStringList activeItemKeys(const QUuid& item) = 0;
    virtual void storeActiveItemRender(const QUuid& item, const std::shared_ptr<ActiveImageCacheEntry>& entry,
                                       const IntRect& outputBounds, const QString& key)
        = 0;
    virtual void removeActiveItemRender(const QUuid& item, const QString& key) = 0;
    virtual void touchActiveItemRender(const QUuid& item, const QString& key) = 0;
    virtual void releaseOtherItemsRenders(const QUuid& item, const QString& name) = 0;
};
