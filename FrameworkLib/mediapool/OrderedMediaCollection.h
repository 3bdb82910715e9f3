#pragma once

#include <memory>

#include <QHash>
#include <QMetaType>
#include <QSharedDataPointer>
#include <QVariant>
#include <QVector>

#include "FrameworkLib/mediaitems/MediaItemPropertyID.h"
#include "FrameworkLib/mediapool/PoolTypes.h"

class AbstractPropertyFilter;

// How a collection is keyed and which property filters decide its membership.
struct CollectionKeySetup
{
    MediaItemPropertyID keyProperty = MediaItemPropertyID::MPR_Path;
    QVariant keyValue;
    int order = 0;
    QHash<MediaItemPropertyID, std::shared_ptr<AbstractPropertyFilter>> filters; // one per property
    bool filtersChanged = false;
};

// One key of a collection: the property and the value its group shares.
struct CollectionKey
{
    MediaItemPropertyID property = MediaItemPropertyID::MPR_Path;
    QVariant value;
};

struct OrderedMediaCollectionData;

// The ordered, keyed items an item model shows for one path, in the form the pool builds:
// its key setup and its groups. Copies share their data until one of them adds a group.
class OrderedMediaCollection
{
public:
    // Keyed on the folder, no filters, no groups.
    OrderedMediaCollection();
    explicit OrderedMediaCollection(const CollectionKeySetup& setup);
    OrderedMediaCollection(const OrderedMediaCollection& other);
    OrderedMediaCollection& operator=(const OrderedMediaCollection& other);
    ~OrderedMediaCollection();

    const CollectionKeySetup& keySetup() const;
    const QVector<CollectionKey>& keys() const;
    const QVector<MediaList>& groups() const;
    int count() const;

    // Appends a group under a key of the setup's key property; an empty list adds nothing.
    void addGroup(const QVariant& keyValue, const MediaList& items);

private:
    QSharedDataPointer<OrderedMediaCollectionData> d_;
};

Q_DECLARE_METATYPE(OrderedMediaCollection)
