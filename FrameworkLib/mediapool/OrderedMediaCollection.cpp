#include "FrameworkLib/mediapool/OrderedMediaCollection.h"

#include <QSharedData>

struct OrderedMediaCollectionData : public QSharedData
{
    CollectionKeySetup setup;
    bool filtersChanged = false;
    int count = 0;
    QVector<MediaList> groups;
    QVector<CollectionKey> keys;
};

OrderedMediaCollection::OrderedMediaCollection() : OrderedMediaCollection(CollectionKeySetup()) {}

OrderedMediaCollection::OrderedMediaCollection(const CollectionKeySetup& setup) : d_(new OrderedMediaCollectionData)
{
    d_->setup = setup;
    d_->filtersChanged = setup.filtersChanged;
}

OrderedMediaCollection::OrderedMediaCollection(const OrderedMediaCollection& other) = default;
OrderedMediaCollection& OrderedMediaCollection::operator=(const OrderedMediaCollection& other) = default;
OrderedMediaCollection::~OrderedMediaCollection() = default;

const CollectionKeySetup& OrderedMediaCollection::keySetup() const
{
    return d_->setup;
}

const QVector<CollectionKey>& OrderedMediaCollection::keys() const
{
    return d_->keys;
}

const QVector<MediaList>& OrderedMediaCollection::groups() const
{
    return d_->groups;
}

int OrderedMediaCollection::count() const
{
    return d_->count;
}

void OrderedMediaCollection::addGroup(const QVariant& keyValue, const MediaList& items)
{
    d_.detach();
    if (items.isEmpty())
        return;
    d_->keys.append(CollectionKey{d_->setup.keyProperty, keyValue});
    d_->groups.append(items);
    d_->count += items.size();
}
