#pragma once

#include <memory>

#include <QMetaType>
#include <QUuid>

// A value handle on the shared data of one media item: copies of the handle share
// the data. Only the part the render framework and the preview cache need so far;
// the media items subsystem completes it.
class MediaItem
{
public:
    class Data
    {
    public:
        Data() = default;
        Data(int itemType, const QUuid& itemId) : type(itemType), id(itemId) {}
        virtual ~Data() = default;

        // A private copy of this data.
        virtual std::shared_ptr<Data> clone() const { return std::make_shared<Data>(*this); }
        virtual bool isValid() const { return validity < 2; }

        int type = 0xffff; // 1 image, 0xffff the null item
        QUuid id;
        int detached = 0;
        int scanState = 0; // 0 until the item's file has been read
        int validity = 0;
    };

    // The null item.
    MediaItem() : d_(std::make_shared<Data>()) {}
    explicit MediaItem(std::shared_ptr<Data> data) : d_(data ? std::move(data) : std::make_shared<Data>()) {}

    const std::shared_ptr<Data>& data() const { return d_; }
    Data* operator->() const { return d_.get(); }
    QUuid id() const { return d_->id; }
    bool isNull() const { return d_->id.isNull(); }

    // A new item holding a fresh, detached clone of the item's data.
    static MediaItem detachedCopy(const MediaItem& item);

private:
    std::shared_ptr<Data> d_;
};

typedef MediaItem MediaItemPtr;
Q_DECLARE_METATYPE(MediaItemPtr)
