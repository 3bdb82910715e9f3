#pragma once

#include <QObject>

#include "FrameworkLib/mediapool/PoolTypes.h"

// What an item model installs in a front end to see every non-empty batch of items a
// path load brings into the pool (it brings their camera-profile version up to date).
class LoadedItemsHandler : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    virtual void itemsLoaded(const MediaList& items) = 0;
};
