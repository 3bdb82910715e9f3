#include "FrameworkLib/render/ActiveItemRenderCacheInterface.h"

#include <algorithm>
#include <vector>

#include <QTime>

#include "FrameworkLib/core/Service.h"
#include "FrameworkLib/render/MediaCacheJobEntry.h"
#include "FrameworkLib/render/StageOutputStore.h"
#include "kslib/KSImageBuffer.h"

namespace {
const QString kSeparator = QStringLiteral("-=-");
const int kRenderAllLayersMode = 11;

// Without an installed store a render keeps nothing and finds nothing.
class NoStageOutputs : public StageOutputStore
{
public:
    std::shared_ptr<ActiveImageCacheEntry> lookupActiveItemRender(const QUuid&, const QString&, const IntRect&,
                                                                  const IntRect&) override
    {
        return nullptr;
    }
    std::shared_ptr<ActiveImageCacheEntry> activeItemEntry(const QUuid&, const QString&) override { return nullptr; }
    QStringList activeItemKeys(const QUuid&) override { return {}; }
    void storeActiveItemRender(const QUuid&, const std::shared_ptr<ActiveImageCacheEntry>&, const IntRect&,
                               const QString&) override
    {}
    void removeActiveItemRender(const QUuid&, const QString&) override {}
    void touchActiveItemRender(const QUuid&, const QString&) override {}
    void releaseOtherItemsRenders(const QUuid&, const QString&) override {}
};

std::shared_ptr<StageOutputStore> outputStore()
{
    if (auto installed = Service<StageOutputStore>::get())
        return installed;
    static const auto none = std::make_shared<NoStageOutputs>();
    return none;
}
} // namespace

const std::shared_ptr<KSImageBuffer>& ActiveItemRenderCacheInterface::placeholderImage()
{
    static const std::shared_ptr<KSImageBuffer> placeholder = [] {
        PixelOrganization org;
        org.colorModel = ColorModel(666);
        org.colorChannels = 1;
        org.hasOpacity = false;
        org.channelCount = 1;
        org.orientation = 0;
        org.colorSpace = kColorSpaceNone;
        return std::make_shared<KSImageBuffer>(org, IntRect(0, 0, 1, 1), 1, false);
    }();
    return placeholder;
}

QString ActiveItemRenderCacheInterface::modeName() const
{
    return mediaCacheJobTypeName(mode);
}

QString ActiveItemRenderCacheInterface::makeKey(int stageNumber, const QString& cacheKey) const
{
    return QString::number(stageNumber) + kSeparator + cacheKey + kSeparator + modeName();
}

std::shared_ptr<ActiveImageCacheEntry> ActiveItemRenderCacheInterface::lookup(const IntRect& outputBounds,
                                                                              const IntRect& stageRect, int stageNumber,
                                                                              const QString& cacheKey, int)
{
    if (!hasItem())
        return nullptr;
    auto entry = outputStore()->lookupActiveItemRender(itemId, makeKey(stageNumber, cacheKey), outputBounds, stageRect);
    if (entry && entry->image && entry->image == placeholderImage())
        entry->image.reset();
    return entry;
}

void ActiveItemRenderCacheInterface::touchKeptKeys() const
{
    for (const QString& key : keptKeys)
        outputStore()->touchActiveItemRender(itemId, key);
}

void ActiveItemRenderCacheInterface::store(const std::shared_ptr<ActiveImageCacheEntry>& entry,
                                           const IntRect& outputBounds, int stageNumber, const QString& cacheKey, int)
{
    if (!hasItem() || !entry)
        return;
    touchKeptKeys();
    if (!othersReleased) {
        othersReleased = true;
        outputStore()->releaseOtherItemsRenders(itemId, mediaCacheJobTypeName(kRenderAllLayersMode));
    }
    if (!entry->image)
        entry->image = placeholderImage();
    outputStore()->storeActiveItemRender(itemId, entry, outputBounds, makeKey(stageNumber, cacheKey));
}

void ActiveItemRenderCacheInterface::noteStage(int stageNumber)
{
    if (!hasItem())
        return;
    const QString number = QString::number(stageNumber);
    const QString name = modeName();
    for (const QString& key : outputStore()->activeItemKeys(itemId)) {
        const QStringList parts = key.split(kSeparator);
        if (parts.size() >= 3 && parts.at(0) == number && parts.at(2) == name) {
            keptKeys.append(key);
            break;
        }
    }
    touchKeptKeys();
}

std::shared_ptr<ActiveImageCacheEntry> ActiveItemRenderCacheInterface::cachedEntry(int stageNumber,
                                                                                   const QString& cacheKey)
{
    if (!hasItem())
        return nullptr;
    return outputStore()->activeItemEntry(itemId, makeKey(stageNumber, cacheKey));
}

bool ActiveItemRenderCacheInterface::layersEnabled() const
{
    return hasItem() && mode == kRenderAllLayersMode;
}

std::shared_ptr<ActiveImageCacheEntry> ActiveItemRenderCacheInterface::layerImage(const IntRect&, const IntRect&,
                                                                                  int layer) const
{
    return layersEnabled() ? layerImages.value(layer) : nullptr;
}

std::shared_ptr<ActiveImageCacheEntry> ActiveItemRenderCacheInterface::layerMask(const IntRect&, const IntRect&,
                                                                                 int layer) const
{
    return layersEnabled() ? layerMasks.value(layer) : nullptr;
}

void ActiveItemRenderCacheInterface::setLayerImage(const std::shared_ptr<ActiveImageCacheEntry>& entry, const IntRect&,
                                                   int layer)
{
    if (layersEnabled())
        layerImages.insert(layer, entry);
}

void ActiveItemRenderCacheInterface::setLayerMask(const std::shared_ptr<ActiveImageCacheEntry>& entry, const IntRect&,
                                                  int layer)
{
    if (layersEnabled())
        layerMasks.insert(layer, entry);
}

void ActiveItemRenderCacheInterface::recordResume(int resumePoint, int stageCount)
{
    if (!layersEnabled())
        return;
    recordedResumeIndex = resumePoint;
    recordedStageCount = stageCount;
}

void ActiveItemRenderCacheInterface::applyRecordedResume()
{
    if (layersEnabled() && recordedResumeIndex != -1)
        dropStaleStageCache(*this, recordedResumeIndex, recordedStageCount);
}

void ActiveItemRenderCacheInterface::removeStageEntriesFrom(int firstStage, const QString& prefix)
{
    if (!hasItem())
        return;
    const QString name = modeName();
    for (const QString& key : outputStore()->activeItemKeys(itemId)) {
        const QStringList parts = key.split(kSeparator);
        if (parts.size() < 3)
            continue;
        bool ok = false;
        const int number = parts.at(0).toInt(&ok);
        if (ok && number >= firstStage && !parts.at(1).startsWith(prefix) && parts.at(2) == name)
            outputStore()->removeActiveItemRender(itemId, key);
    }
}

QString ActiveItemRenderCacheInterface::statusReport() const
{
    if (!hasItem())
        return QString();
    const QString name = modeName();
    std::vector<std::pair<int, QString>> lines;
    for (const QString& key : outputStore()->activeItemKeys(itemId)) {
        if (!key.endsWith(name))
            continue;
        auto entry = outputStore()->activeItemEntry(itemId, key);
        if (!entry)
            continue;
        const QStringList parts = key.split(kSeparator);
        QString line = QStringLiteral("%1").arg(parts.value(1), -20);
        if (entry->image) {
            const KSImageBuffer& img = *entry->image;
            const IntRect& b = img.bounds;
            const QString rect = QStringLiteral("{%1,%2,%3,%4}").arg(b.left).arg(b.top).arg(b.right).arg(b.bottom);
            const QString time
                = QTime::fromMSecsSinceStartOfDay(std::max(0, entry->lastUse)).toString(QStringLiteral("mm:ss:zzz"));
            const qint64 rowBytes = (qint64(b.Width()) * img.organization.channelCount * img.sampleBytes + 3) / 4 * 4;
            const double megabytes = double(rowBytes * b.Height()) / 1024.0 / 1024.0;
            line += QStringLiteral("%1 %2 %3")
                        .arg(QStringLiteral("%1").arg(rect, -20), QStringLiteral("%1").arg(time, -12),
                             QStringLiteral("%1 MB").arg(megabytes, 8, 'g', 1));
        }
        lines.emplace_back(parts.value(0).toInt(), line);
    }
    // Ascending by stage number; among equal numbers the one added later first.
    std::reverse(lines.begin(), lines.end());
    std::stable_sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QString text = QStringLiteral("\nCache Status for %1 in mode %2\n").arg(itemId.toString(), name);
    for (const auto& l : lines)
        text += QStringLiteral("%1 %2\n").arg(QStringLiteral("%1").arg(l.first, -8), l.second);
    return text;
}

void dropStaleStageCache(ActiveItemRenderCacheInterface& cache, int resumePoint, int stageCount)
{
    const QString everyStage = QStringLiteral("blahblahblah");
    if (resumePoint > 0) {
        cache.removeStageEntriesFrom(resumePoint, QStringLiteral("MaskGen"));
        cache.removeStageEntriesFrom(stageCount, everyStage);
    } else {
        cache.removeStageEntriesFrom(0, everyStage);
    }
}
