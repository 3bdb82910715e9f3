#include "FrameworkLib/mediaitems/MediaItemHandler.h"

#include <QMetaObject>
#include <mutex>

#include "FrameworkLib/core/MainWindowAccess.h"
#include "FrameworkLib/core/Service.h"
#include "FrameworkLib/mediaitems/ImageMediaItem.h"
#include "FrameworkLib/mediaitems/ItemCacheInvalidator.h"
#include "FrameworkLib/mediaitems/MediaParams.h"
#include "FrameworkLib/mediaitems/MediaParamsHistory.h"
#include "FrameworkLib/settings/ParameterKey.h"
#include "FrameworkLib/settings/ParameterKeys.h"

namespace {

// Everything below is guarded by sendMutex; it is recursive because a listener may
// itself send (on the same thread) from inside a notification.
struct Registry
{
    std::recursive_mutex sendMutex;
    QList<AbstractMediaItemHandler*> handlers; // registration order
    QSet<int> senderIds;
    QList<MediaItem> pending; // items whose cached previews are stale, in queue order
};

Registry& registry()
{
    static Registry r;
    return r;
}

using Locker = std::lock_guard<std::recursive_mutex>;

// Calls fn on every registered handler, in registration order, over a copy of the
// list so that a handler registered by a listener does not disturb the walk; a
// handler unregistered meanwhile is skipped.
template <typename Fn> void dispatch(const AbstractMediaItemHandler* skip, Fn fn)
{
    Registry& r = registry();
    const QList<AbstractMediaItemHandler*> handlers = r.handlers;
    for (AbstractMediaItemHandler* h : handlers) {
        if (h == skip || !r.handlers.contains(h))
            continue;
        fn(h);
    }
}

void queueInvalidation(const MediaItem& item)
{
    registry().pending.append(item);
}

bool propertyChangeInvalidatesPreview(const MediaItem& item, MediaItemPropertyID id, const QVariant& value)
{
    switch (id) {
    case MediaItemPropertyID::MPR_RenderParamsHistory:
        return MediaItemHandlers::previewSourceChanged(historyFromVariant(value).currentMediaParams(),
                                                       item.currentParams());
    case MediaItemPropertyID::MPR_RenderParams:
        return MediaItemHandlers::previewSourceChanged(value.value<MediaParams>(), item.currentParams());
    case MediaItemPropertyID::MPR_UncroppedDimensions:
    case MediaItemPropertyID::MPR_Orientation: return true;
    default: return false;
    }
}

void ruleP(const MediaItem& item, MediaItemPropertyID id, const QVariant& value)
{
    if (propertyChangeInvalidatesPreview(item, id, value))
        queueInvalidation(item);
}

void ruleH(const MediaItem& item, const MediaParams& params, int mode)
{
    // Work on a separate item so that the real one stays as it is until the change is stored.
    MediaItem copy = item.cloneIdentity();
    MediaItemHandlerBase::applyParamsHistory(copy, params, mode);
    if (MediaItemHandlers::previewSourceChanged(item.currentParams(), copy.currentParams()))
        queueInvalidation(item);
}

void ruleK(const MediaItem& item, int key, const QVariant& value)
{
    if (!MediaItemHandlers::prefilterKeys().contains(key))
        return;
    const MediaParams current = item.currentParams();
    MediaParams changed = current;
    changed.setValue(key, value);
    if (MediaItemHandlers::previewSourceChanged(current, changed))
        queueInvalidation(item);
}

// Every key of the batch that can matter is applied to one copy and the copy is
// tested once: a crop later in the batch must not hide behind an earlier key that
// passes the prefilter without changing the image.
void ruleK2(const MediaItem& item, const QVector<int>& keys, const QVector<QVariant>& values)
{
    const QSet<int>& prefilter = MediaItemHandlers::prefilterKeys();
    const int n = qMin(keys.size(), values.size());
    bool any = false;
    for (int i = 0; i < n && !any; ++i)
        any = prefilter.contains(keys[i]);
    if (!any)
        return;
    const MediaParams current = item.currentParams();
    MediaParams changed = current;
    for (int i = 0; i < n; ++i) {
        if (prefilter.contains(keys[i]))
            changed.setValue(keys[i], values[i]);
    }
    if (MediaItemHandlers::previewSourceChanged(current, changed))
        queueInvalidation(item);
}

} // namespace

// ---- sending ---------------------------------------------------------------------------

void AbstractMediaItemHandler::notifyItemContentAboutToBeReplaced(const MediaItem& item, const MediaItem& newItem)
{
    Locker lock(registry().sendMutex);
    dispatch(nullptr, [&](AbstractMediaItemHandler* h) { h->itemContentAboutToBeReplaced(senderId_, item, newItem); });
}

void AbstractMediaItemHandler::notifyItemPropertyAboutToChange(const MediaItem& item, MediaItemPropertyID id,
                                                               const QVariant& newValue)
{
    Locker lock(registry().sendMutex);
    ruleP(item, id, newValue);
    dispatch(nullptr,
             [&](AbstractMediaItemHandler* h) { h->itemPropertyAboutToChange(senderId_, item, id, newValue); });
}

void AbstractMediaItemHandler::notifyItemEditStateAboutToChange(const MediaItem& item, int attribute,
                                                                const QVariant& newValue)
{
    Locker lock(registry().sendMutex);
    dispatch(nullptr,
             [&](AbstractMediaItemHandler* h) { h->itemEditStateAboutToChange(senderId_, item, attribute, newValue); });
}

void AbstractMediaItemHandler::notifyItemPropertiesAboutToChange(const MediaItem& item,
                                                                 const QVector<MediaItemPropertyID>& ids,
                                                                 const QVector<QVariant>& values)
{
    Locker lock(registry().sendMutex);
    const int n = qMin(ids.size(), values.size());
    for (int i = 0; i < n; ++i) {
        if (propertyChangeInvalidatesPreview(item, ids[i], values[i])) {
            queueInvalidation(item);
            break;
        }
    }
    dispatch(nullptr,
             [&](AbstractMediaItemHandler* h) { h->itemPropertiesAboutToChange(senderId_, item, ids, values); });
}

void AbstractMediaItemHandler::notifyItemParamsAboutToChange(const MediaItem& item, const MediaParams& newParams,
                                                             int mode)
{
    Locker lock(registry().sendMutex);
    ruleH(item, newParams, mode);
    dispatch(nullptr,
             [&](AbstractMediaItemHandler* h) { h->itemParamsAboutToChange(senderId_, item, newParams, mode); });
}

void AbstractMediaItemHandler::notifyItemParamAboutToChange(const MediaItem& item, int key, const QVariant& value)
{
    Locker lock(registry().sendMutex);
    ruleK(item, key, value);
    dispatch(nullptr, [&](AbstractMediaItemHandler* h) { h->itemParamAboutToChange(senderId_, item, key, value); });
}

void AbstractMediaItemHandler::notifyItemMediaFileAboutToChange(const MediaItem& item, const MediaFile& newFile,
                                                                const QVector<MediaItemPropertyID>& changedIds)
{
    Locker lock(registry().sendMutex);
    if (changedIds.contains(MediaItemPropertyID::MPR_FileHash))
        queueInvalidation(item);
    dispatch(nullptr,
             [&](AbstractMediaItemHandler* h) { h->itemMediaFileAboutToChange(senderId_, item, newFile, changedIds); });
}

void AbstractMediaItemHandler::notifyItemChanged(const MediaItem& item)
{
    Locker lock(registry().sendMutex);
    MediaItemHandlers::flushPreviewInvalidations();
    dispatch(nullptr, [&](AbstractMediaItemHandler* h) { h->itemChanged(senderId_, item); });
}

void AbstractMediaItemHandler::notifyItemParamsChanged(const MediaItem& item)
{
    Locker lock(registry().sendMutex);
    MediaItemHandlers::flushPreviewInvalidations();
    dispatch(nullptr, [&](AbstractMediaItemHandler* h) { h->itemParamsChanged(senderId_, item); });
}

void AbstractMediaItemHandler::notifyItemNotice(const MediaItem& item, int value)
{
    Locker lock(registry().sendMutex);
    dispatch(nullptr, [&](AbstractMediaItemHandler* h) { h->itemNotice(senderId_, item, value); });
}

void AbstractMediaItemHandler::notifyItemsPropertyAboutToChange(const QList<MediaItem>& items, MediaItemPropertyID id,
                                                                const QVariant& value)
{
    Locker lock(registry().sendMutex);
    if (id == MediaItemPropertyID::MPR_Orientation)
        registry().pending.append(items);
    dispatch(nullptr, [&](AbstractMediaItemHandler* h) { h->itemsPropertyAboutToChange(senderId_, items, id, value); });
}

void AbstractMediaItemHandler::notifyItemsEditStateAboutToChange(const QList<MediaItem>& items, int attribute,
                                                                 const QVariant& value)
{
    Locker lock(registry().sendMutex);
    dispatch(nullptr,
             [&](AbstractMediaItemHandler* h) { h->itemsEditStateAboutToChange(senderId_, items, attribute, value); });
}

void AbstractMediaItemHandler::notifyItemsPropertyValuesAboutToChange(const QList<MediaItem>& items,
                                                                      MediaItemPropertyID id,
                                                                      const QVector<QVariant>& values)
{
    Locker lock(registry().sendMutex);
    if (id == MediaItemPropertyID::MPR_Orientation)
        registry().pending.append(items);
    dispatch(nullptr,
             [&](AbstractMediaItemHandler* h) { h->itemsPropertyValuesAboutToChange(senderId_, items, id, values); });
}

void AbstractMediaItemHandler::notifyItemsChanged(const QList<MediaItem>& items)
{
    Locker lock(registry().sendMutex);
    MediaItemHandlers::flushPreviewInvalidations();
    dispatch(nullptr, [&](AbstractMediaItemHandler* h) { h->itemsChanged(senderId_, items); });
}

void AbstractMediaItemHandler::notifyItemsParamsAboutToChange(const QList<MediaItem>& items,
                                                              const MediaParams& newParams, int mode)
{
    Locker lock(registry().sendMutex);
    for (const MediaItem& item : items)
        ruleH(item, newParams, mode);
    dispatch(nullptr,
             [&](AbstractMediaItemHandler* h) { h->itemsParamsAboutToChange(senderId_, items, newParams, mode); });
}

void AbstractMediaItemHandler::notifyItemsParamAboutToChange(const QList<MediaItem>& items, int key,
                                                             const QVariant& value)
{
    Locker lock(registry().sendMutex);
    for (const MediaItem& item : items)
        ruleK(item, key, value);
    dispatch(nullptr, [&](AbstractMediaItemHandler* h) { h->itemsParamAboutToChange(senderId_, items, key, value); });
}

void AbstractMediaItemHandler::notifyItemsParamValuesAboutToChange(const QList<MediaItem>& items,
                                                                   const QVector<int>& keys,
                                                                   const QVector<QVariant>& values)
{
    Locker lock(registry().sendMutex);
    for (const MediaItem& item : items)
        ruleK2(item, keys, values);
    dispatch(nullptr,
             [&](AbstractMediaItemHandler* h) { h->itemsParamValuesAboutToChange(senderId_, items, keys, values); });
}

void AbstractMediaItemHandler::notifyItemsParamsChanged(const QList<MediaItem>& items)
{
    Locker lock(registry().sendMutex);
    MediaItemHandlers::flushPreviewInvalidations();
    dispatch(nullptr, [&](AbstractMediaItemHandler* h) { h->itemsParamsChanged(senderId_, items); });
}

void AbstractMediaItemHandler::notifyItemsHistoryReplaced(const QList<MediaItem>& items, int value)
{
    Locker lock(registry().sendMutex);
    MediaItemHandlers::flushPreviewInvalidations();
    dispatch(nullptr, [&](AbstractMediaItemHandler* h) { h->itemsHistoryReplaced(senderId_, items, value); });
}

void AbstractMediaItemHandler::notifyPoolItemsEvent(const QList<MediaItem>& items, int kind)
{
    if (items.isEmpty())
        return;
    Locker lock(registry().sendMutex);
    dispatch(this, [&](AbstractMediaItemHandler* h) { h->poolItemsEvent(senderId_, items, kind); });
}

// ---- registration ----------------------------------------------------------------------

MediaItemHandlerBase::MediaItemHandlerBase(MediaItemHandlerMode mode, int senderId)
    : AbstractMediaItemHandler(mode == MediaItemHandlerMode::Listen ? -1 : senderId), mode_(mode)
{
    Registry& r = registry();
    Locker lock(r.sendMutex);
    if (int(mode) & int(MediaItemHandlerMode::Send))
        r.senderIds.insert(senderId_);
    if (int(mode) & int(MediaItemHandlerMode::Listen))
        r.handlers.append(this);
}

void MediaItemHandlerBase::stopListening()
{
    // Taking the send lock also waits for a send on another thread to finish with us.
    Registry& r = registry();
    Locker lock(r.sendMutex);
    r.handlers.removeOne(this);
}

MediaItemHandlerBase::~MediaItemHandlerBase()
{
    Registry& r = registry();
    Locker lock(r.sendMutex);
    r.handlers.removeOne(this);
    collectedItems.clear();
    if (senderId_ > 0)
        r.senderIds.remove(senderId_);
}

// ---- notifying writers -----------------------------------------------------------------

QVariant MediaItemHandlerBase::setItemProperty(const MediaItem& item, MediaItemPropertyID id, const QVariant& value)
{
    Locker lock(registry().sendMutex);
    MediaItem target = item; // the handle shares the data; a local keeps it alive
    const QVariant old = target.property(id);
    if (id == MediaItemPropertyID::MPR_RenderParamsHistory) {
        // A history is the same only when it is the same record: content equality ignores the
        // display state, whose changes must still be stored and announced.
        if (old.userType() == value.userType()
            && old.value<MediaParamsHistory>().isSameRecord(value.value<MediaParamsHistory>()))
            return old;
    } else if (old == value) {
        return old;
    }
    if (id == MediaItemPropertyID::MPR_RenderParamsHistory) {
        const MediaParams next = historyFromVariant(value).currentMediaParams();
        if (!(next == target.currentParams())) {
            notifyItemPropertiesAboutToChange(
                target, {MediaItemPropertyID::MPR_RenderParamsHistory, MediaItemPropertyID::MPR_RenderParams},
                {value, QVariant::fromValue(next)});
            target.setProperty(id, value);
            notifyItemChanged(target);
            return old;
        }
    }
    notifyItemPropertyAboutToChange(target, id, value);
    target.setProperty(id, value);
    notifyItemChanged(target);
    return old;
}

void MediaItemHandlerBase::setItemProperties(const MediaItem& item, const QVector<MediaItemPropertyID>& ids,
                                             const QVector<QVariant>& values)
{
    if (ids.isEmpty() || ids.size() != values.size())
        return;
    Locker lock(registry().sendMutex);
    MediaItem target = item;
    notifyItemPropertiesAboutToChange(target, ids, values);
    for (int i = 0; i < ids.size(); ++i) {
        if (ids[i] == MediaItemPropertyID::MPR_RenderParams)
            applyParamsHistory(target, values[i].value<MediaParams>(), 0);
        else
            target.setProperty(ids[i], values[i]);
    }
    notifyItemChanged(target);
}

MediaParams MediaItemHandlerBase::applyParamsHistory(const MediaItem& item, const MediaParams& params, int mode)
{
    QSet<int> changed;
    MediaItem target = item;
    const MediaParams previous = target.applyParams(params, mode, &changed);
    for (int key : qAsConst(changed))
        ImageMediaItem::updateCroppedDimensions(target, key);
    return previous;
}

// ---- preview invalidation --------------------------------------------------------------

namespace MediaItemHandlers {

bool previewSourceChanged(const MediaParams& a, const MediaParams& b)
{
    return cropChangeAffectsImage(a, b) || lensCorrectionParamsDiffer(a, b);
}

const QSet<int>& prefilterKeys()
{
    static const QSet<int> keys = [] {
        QSet<int> k = ImageMediaItem::lensCorrectionKeys();
        k.insert(ParamKeys::CrRt);
        k.insert(paramKey("DFfr"));
        return k;
    }();
    return keys;
}

void flushPreviewInvalidations()
{
    Registry& r = registry();
    Locker lock(r.sendMutex);
    const QList<MediaItem> queued = std::exchange(r.pending, QList<MediaItem>());
    const auto cache = Service<ItemCacheInvalidator>::get();
    for (const MediaItem& item : queued) {
        if (cache)
            cache->invalidateItem(item);
        // Queued: the window refreshes on its own thread after every listener has heard
        // the after-notification, and a flush on the pool's thread never calls into it.
        if (QObject* window = appMainWindow())
            QMetaObject::invokeMethod(window, "invalidateThisItem", Qt::QueuedConnection, Q_ARG(QUuid, item.id()));
    }
}

QList<AbstractMediaItemHandler*> registeredHandlers()
{
    Locker lock(registry().sendMutex);
    return registry().handlers;
}

QSet<int> registeredSenderIds()
{
    Locker lock(registry().sendMutex);
    return registry().senderIds;
}

QList<MediaItem> pendingInvalidations()
{
    Locker lock(registry().sendMutex);
    return registry().pending;
}

} // namespace MediaItemHandlers

MediaItemSendLock::MediaItemSendLock()
{
    registry().sendMutex.lock();
}

MediaItemSendLock::~MediaItemSendLock()
{
    registry().sendMutex.unlock();
}

// ---- lists -----------------------------------------------------------------------------

QList<MediaItem> uniqueMediaItems(const QList<MediaItem>& items, QSet<QUuid>* ids)
{
    if (items.isEmpty())
        return items;
    QSet<QUuid> seen;
    QList<MediaItem> result;
    for (int i = items.size() - 1; i >= 0; --i) {
        const QUuid id = items[i].id();
        if (seen.contains(id))
            continue;
        seen.insert(id);
        result.prepend(items[i]);
    }
    if (ids)
        *ids = seen;
    return result;
}

QSet<QUuid> mediaItemIds(const QList<MediaItem>& items)
{
    QSet<QUuid> ids;
    for (const MediaItem& item : items)
        ids.insert(item.id());
    return ids;
}
