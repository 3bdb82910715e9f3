#pragma once

#include <memory>

#include <QElapsedTimer>
#include <QHash>
#include <QMap>
#include <QMutex>
#include <QStringList>
#include <QUuid>
#include <QVariant>

#include "kslib/KSRect.h"

class KSImageBuffer;
struct ActiveImageCacheEntry;

// The preview cache, so far only its store of the active item's stage
// outputs. Every operation may be called from any render thread.
class MediaCache
{
public:
    static MediaCache& instance();

    std::shared_ptr<ActiveImageCacheEntry> lookupActiveItemRender(const QUuid& item, const QString& key,
                                                                  const IntRect& outputBounds, const IntRect& rect);
    std::shared_ptr<ActiveImageCacheEntry> activeItemEntry(const QUuid& item, const QString& key);
    QStringList activeItemKeys(const QUuid& item);
    void storeActiveItemRender(const QUuid& item, const std::shared_ptr<ActiveImageCacheEntry>& entry,
                               const IntRect& outputBounds, const QString& key);
    void removeActiveItemRender(const QUuid& item, const QString& key);
    void touchActiveItemRender(const QUuid& item, const QString& key);
    void releaseOtherItemsRenders(const QUuid& item, const QString& name);
    // Empties the whole store (tests, shutdown).
    void clearActiveItemRenders();

private:
    MediaCache();

    struct StoredOutput
    {
        std::shared_ptr<KSImageBuffer> image;
        IntRect outputBounds;
        qint64 lastUse = 0;
    };
    struct StoredState
    {
        QVariant state;
        bool realImage = false;
    };

    QMutex mutex_; // guards the three tables below
    QHash<QUuid, QMap<QString, StoredOutput>> outputs_;
    QHash<QUuid, QMap<QString, StoredState>> states_;
    QElapsedTimer clock_;
};
