#pragma once

#include <memory>

#include <QMap>
#include <QString>
#include <QStringList>
#include <QUuid>

#include "FrameworkLib/render/ActiveImageCacheEntry.h"
#include "kslib/KSRect.h"

class KSImageBuffer;

// How one render reaches the preview cache's store of stage outputs for the
// active item. A null item id switches every operation off.
class ActiveItemRenderCacheInterface
{
public:
    ActiveItemRenderCacheInterface() = default;
    ActiveItemRenderCacheInterface(const QUuid& item, int renderMode) : itemId(item), mode(renderMode) {}

    virtual std::shared_ptr<ActiveImageCacheEntry> lookup(const IntRect& outputBounds, const IntRect& stageRect,
                                                          int stageNumber, const QString& cacheKey, int unused = -1);
    virtual void store(const std::shared_ptr<ActiveImageCacheEntry>& entry, const IntRect& outputBounds,
                       int stageNumber, const QString& cacheKey, int unused = -1);
    virtual void noteStage(int stageNumber);
    virtual std::shared_ptr<ActiveImageCacheEntry> cachedEntry(int stageNumber, const QString& cacheKey);

    bool hasItem() const { return !itemId.isNull(); }
    QString makeKey(int stageNumber, const QString& cacheKey) const;
    QString modeName() const;

    std::shared_ptr<ActiveImageCacheEntry> layerImage(const IntRect&, const IntRect&, int layer) const;
    std::shared_ptr<ActiveImageCacheEntry> layerMask(const IntRect&, const IntRect&, int layer) const;
    void setLayerImage(const std::shared_ptr<ActiveImageCacheEntry>& entry, const IntRect&, int layer);
    void setLayerMask(const std::shared_ptr<ActiveImageCacheEntry>& entry, const IntRect&, int layer);

    void recordResume(int resumePoint, int stageCount);
    void applyRecordedResume();
    void removeStageEntriesFrom(int firstStage, const QString& prefix);
    QString statusReport() const;

    // The 1 x 1 stand-in stored for a stage output without an image.
    static const std::shared_ptr<KSImageBuffer>& placeholderImage();

    QUuid itemId;
    int mode = -1;
    QMap<int, std::shared_ptr<ActiveImageCacheEntry>> layerImages;
    QMap<int, std::shared_ptr<ActiveImageCacheEntry>> layerMasks;
    QStringList keptKeys;
    bool othersReleased = false;
    int recordedResumeIndex = -1;
    int recordedStageCount = 0;

private:
    void touchKeptKeys() const;
    bool layersEnabled() const;
};

// Removes the stored outputs that a resume point at stage n makes stale.
void dropStaleStageCache(ActiveItemRenderCacheInterface& cache, int resumePoint, int stageCount);
