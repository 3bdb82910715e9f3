#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include "FrameworkLib/mediaitems/MediaItem.h"

// The in-memory catalogue of media items, in its least form until the pool is
// written: it keeps the items offered to it, in order, and hands them back.
// Pools of one name share their items, as they stand for one catalogue.
class MediaItemsPool : public QObject
{
    Q_OBJECT
public:
    explicit MediaItemsPool(const QString& name, QObject* parent = nullptr);

    const QString& name() const { return name_; }
    // Offers one item; this form keeps every item offered.
    void addMediaItem(const MediaItem& item);
    // Every item of the pool, in order.
    QList<MediaItem> loadAllMediaItems() const;

private:
    const QString name_;
};

// Base of the objects that own a media items pool of their own, named "Default".
class MediaItemsPoolClient
{
public:
    virtual ~MediaItemsPoolClient();
    // Created on first use, deleted with the client.
    MediaItemsPool* pool();

private:
    MediaItemsPool* pool_ = nullptr;
};
