#pragma once

#include <QList>
#include <QSet>
#include <QUuid>
#include <QVariant>
#include <QVector>

#include "FrameworkLib/mediaitems/MediaItem.h"
#include "FrameworkLib/mediaitems/MediaItemPropertyID.h"

class MediaParams;

// How a handler takes part in change notification: Send registers its sender id,
// Listen puts it in the handler list, All does both.
enum class MediaItemHandlerMode : int
{
    Send = 1,
    Listen = 2,
    All = 3,
};

// Observer of item changes. Every change others must see is made by a handler acting
// as sender: it announces the change to every listening handler before the change is
// stored (a listener can still read the old state), stores it, then announces that the
// item changed.
//
// Threads: the interface thread and the media items pool's thread both send. One
// process-wide recursive mutex (MediaItemSendLock) serialises every send with the
// registry: the handler list, the sender ids, the pending preview invalidations, and
// the item writes made by the notifying writers below all happen under it, so sends
// of the two threads never interleave. Listeners are called on the sender's thread
// with the lock held; a listener must hand work for another thread over by a queued
// call and never block waiting for that thread.
class AbstractMediaItemHandler
{
public:
    explicit AbstractMediaItemHandler(int senderId) : senderId_(senderId) {}
    virtual ~AbstractMediaItemHandler() = default;
    AbstractMediaItemHandler(const AbstractMediaItemHandler&) = delete;
    AbstractMediaItemHandler& operator=(const AbstractMediaItemHandler&) = delete;

    int senderId() const { return senderId_; }

    // The notifications, in slot order. The first argument is the sender's id.
    virtual void itemContentAboutToBeReplaced(int sender, const MediaItem& item, const MediaItem& newItem) = 0;
    virtual void itemPropertyAboutToChange(int sender, const MediaItem& item, MediaItemPropertyID id,
                                           const QVariant& newValue)
        = 0;
    virtual void itemEditStateAboutToChange(int sender, const MediaItem& item, int attribute, const QVariant& newValue)
        = 0;
    virtual void itemPropertiesAboutToChange(int sender, const MediaItem& item, const QVector<MediaItemPropertyID>& ids,
                                             const QVector<QVariant>& values)
        = 0;
    virtual void itemParamsAboutToChange(int sender, const MediaItem& item, const MediaParams& newParams, int mode) = 0;
    virtual void itemParamAboutToChange(int sender, const MediaItem& item, int key, const QVariant& value) = 0;
    virtual void itemMediaFileAboutToChange(int sender, const MediaItem& item, const MediaFile& newFile,
                                            const QVector<MediaItemPropertyID>& changedIds)
        = 0;
    virtual void itemChanged(int sender, const MediaItem& item) = 0;
    virtual void itemParamsChanged(int sender, const MediaItem& item) = 0;
    virtual void itemNotice(int sender, const MediaItem& item, int value) = 0;
    virtual void itemsPropertyAboutToChange(int sender, const QList<MediaItem>& items, MediaItemPropertyID id,
                                            const QVariant& value)
        = 0;
    virtual void itemsEditStateAboutToChange(int sender, const QList<MediaItem>& items, int attribute,
                                             const QVariant& value)
        = 0;
    virtual void itemsPropertyValuesAboutToChange(int sender, const QList<MediaItem>& items, MediaItemPropertyID id,
                                                  const QVector<QVariant>& values)
        = 0;
    virtual void itemsChanged(int sender, const QList<MediaItem>& items) = 0;
    virtual void itemsParamsAboutToChange(int sender, const QList<MediaItem>& items, const MediaParams& newParams,
                                          int mode)
        = 0;
    virtual void itemsParamAboutToChange(int sender, const QList<MediaItem>& items, int key, const QVariant& value) = 0;
    virtual void itemsParamValuesAboutToChange(int sender, const QList<MediaItem>& items, const QVector<int>& keys,
                                               const QVector<QVariant>& values)
        = 0;
    virtual void itemsParamsChanged(int sender, const QList<MediaItem>& items) = 0;
    virtual void itemsHistoryReplaced(int sender, const QList<MediaItem>& items, int value) = 0;
    virtual void poolItemsEvent(int sender, const QList<MediaItem>& items, int kind) = 0;
    virtual void itemsNotice(int sender) = 0;

    // Sending: each applies its preview-invalidation rule (the after-notifications flush
    // the pending invalidations instead), then calls the notification on every handler
    // of the handler list in registration order.
    void notifyItemContentAboutToBeReplaced(const MediaItem& item, const MediaItem& newItem);
    void notifyItemPropertyAboutToChange(const MediaItem& item, MediaItemPropertyID id, const QVariant& newValue);
    void notifyItemEditStateAboutToChange(const MediaItem& item, int attribute, const QVariant& newValue);
    void notifyItemPropertiesAboutToChange(const MediaItem& item, const QVector<MediaItemPropertyID>& ids,
                                           const QVector<QVariant>& values);
    void notifyItemParamsAboutToChange(const MediaItem& item, const MediaParams& newParams, int mode);
    void notifyItemParamAboutToChange(const MediaItem& item, int key, const QVariant& value);
    void notifyItemMediaFileAboutToChange(const MediaItem& item, const MediaFile& newFile,
                                          const QVector<MediaItemPropertyID>& changedIds);
    void notifyItemChanged(const MediaItem& item);
    void notifyItemParamsChanged(const MediaItem& item);
    void notifyItemNotice(const MediaItem& item, int value);
    void notifyItemsPropertyAboutToChange(const QList<MediaItem>& items, MediaItemPropertyID id, const QVariant& value);
    void notifyItemsEditStateAboutToChange(const QList<MediaItem>& items, int attribute, const QVariant& value);
    void notifyItemsPropertyValuesAboutToChange(const QList<MediaItem>& items, MediaItemPropertyID id,
                                                const QVector<QVariant>& values);
    void notifyItemsChanged(const QList<MediaItem>& items);
    void notifyItemsParamsAboutToChange(const QList<MediaItem>& items, const MediaParams& newParams, int mode);
    void notifyItemsParamAboutToChange(const QList<MediaItem>& items, int key, const QVariant& value);
    void notifyItemsParamValuesAboutToChange(const QList<MediaItem>& items, const QVector<int>& keys,
                                             const QVector<QVariant>& values);
    void notifyItemsParamsChanged(const QList<MediaItem>& items);
    void notifyItemsHistoryReplaced(const QList<MediaItem>& items, int value);
    // Not delivered to the sender itself; an empty list sends nothing.
    void notifyPoolItemsEvent(const QList<MediaItem>& items, int kind);

protected:
    int senderId_;
};

// Base of concrete handlers: registers itself for its lifetime and implements every
// notification as doing nothing.
//
// A send on the pool's thread may reach a handler while the interface thread destroys
// it. The base destructor runs after the derived members are gone, so a handler whose
// notifications use its own members calls stopListening() first in its destructor.
class MediaItemHandlerBase : public AbstractMediaItemHandler
{
public:
    MediaItemHandlerBase(MediaItemHandlerMode mode, int senderId);
    ~MediaItemHandlerBase() override;

    // Leaves the list of listeners; waits for a send on another thread to finish with
    // this handler. No notification reaches it afterwards. Safe to call more than once.
    void stopListening();

    MediaItemHandlerMode mode() const { return mode_; }

    void itemContentAboutToBeReplaced(int, const MediaItem&, const MediaItem&) override {}
    void itemPropertyAboutToChange(int, const MediaItem&, MediaItemPropertyID, const QVariant&) override {}
    void itemEditStateAboutToChange(int, const MediaItem&, int, const QVariant&) override {}
    void itemPropertiesAboutToChange(int, const MediaItem&, const QVector<MediaItemPropertyID>&,
                                     const QVector<QVariant>&) override
    {}
    void itemParamsAboutToChange(int, const MediaItem&, const MediaParams&, int) override {}
    void itemParamAboutToChange(int, const MediaItem&, int, const QVariant&) override {}
    void itemMediaFileAboutToChange(int, const MediaItem&, const MediaFile&,
                                    const QVector<MediaItemPropertyID>&) override
    {}
    void itemChanged(int, const MediaItem&) override {}
    void itemParamsChanged(int, const MediaItem&) override {}
    void itemNotice(int, const MediaItem&, int) override {}
    void itemsPropertyAboutToChange(int, const QList<MediaItem>&, MediaItemPropertyID, const QVariant&) override {}
    void itemsEditStateAboutToChange(int, const QList<MediaItem>&, int, const QVariant&) override {}
    void itemsPropertyValuesAboutToChange(int, const QList<MediaItem>&, MediaItemPropertyID,
                                          const QVector<QVariant>&) override
    {}
    void itemsChanged(int, const QList<MediaItem>&) override {}
    void itemsParamsAboutToChange(int, const QList<MediaItem>&, const MediaParams&, int) override {}
    void itemsParamAboutToChange(int, const QList<MediaItem>&, int, const QVariant&) override {}
    void itemsParamValuesAboutToChange(int, const QList<MediaItem>&, const QVector<int>&,
                                       const QVector<QVariant>&) override
    {}
    void itemsParamsChanged(int, const QList<MediaItem>&) override {}
    void itemsHistoryReplaced(int, const QList<MediaItem>&, int) override {}
    void poolItemsEvent(int, const QList<MediaItem>&, int) override {}
    void itemsNotice(int) override {}

    // The notifying writers.
    // Stores one property, with before- and after-notification; returns the value before.
    // Nothing is sent when the value equals the present one.
    QVariant setItemProperty(const MediaItem& item, MediaItemPropertyID id, const QVariant& value);
    // Stores every pair, with one before- and one after-notification; lists of unequal
    // length, or empty ones, do nothing.
    void setItemProperties(const MediaItem& item, const QVector<MediaItemPropertyID>& ids,
                           const QVector<QVariant>& values);
    // Applies parameters to the item's history and keeps its cropped size in step;
    // notifies nobody. Returns the previous current parameters.
    static MediaParams applyParamsHistory(const MediaItem& item, const MediaParams& params, int mode);

    // Scratch list a pool-side sender fills before it sends its pool event.
    QList<MediaItem> collectedItems;
    int collectedKind = 0;

private:
    MediaItemHandlerMode mode_;
};

template <MediaItemHandlerMode M> class MediaItemHandler : public MediaItemHandlerBase
{
public:
    explicit MediaItemHandler(int senderId = -1) : MediaItemHandlerBase(M, senderId) {}
};

// The process-wide lock of every send. Code outside a handler that must read an item
// consistently while the pool's thread may write it can take it too.
class MediaItemSendLock
{
public:
    MediaItemSendLock();
    ~MediaItemSendLock();
    MediaItemSendLock(const MediaItemSendLock&) = delete;
    MediaItemSendLock& operator=(const MediaItemSendLock&) = delete;
};

namespace MediaItemHandlers {

// True when the crop or the lens correction differ: the cached source image changes.
bool previewSourceChanged(const MediaParams& a, const MediaParams& b);
// Drops the cached images of every queued item and asks the main window, by a queued
// call, to refresh it; then empties the queue.
void flushPreviewInvalidations();
// The keys whose change can alter the cached source image.
const QSet<int>& prefilterKeys();

// Registry inspection, for diagnostics and tests.
QList<AbstractMediaItemHandler*> registeredHandlers();
QSet<int> registeredSenderIds();
QList<MediaItem> pendingInvalidations();

} // namespace MediaItemHandlers

// For each id the last occurrence in the list, in list order. When ids is given it
// receives the ids of the whole input (left alone for an empty input).
QList<MediaItem> uniqueMediaItems(const QList<MediaItem>& items, QSet<QUuid>* ids = nullptr);
QSet<QUuid> mediaItemIds(const QList<MediaItem>& items);
