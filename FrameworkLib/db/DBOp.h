#pragma once

#include "FrameworkLib/mediaitems/MediaItem.h"

#include <QList>
#include <QObject>
#include <QVariant>

#include <memory>

class DBIdProvider;

// The kinds of catalogue change the media items pool hands to the operations buffer.
enum DBOperationType : int
{
    DBOpAdd = 0,
    DBOpDeleteMode0 = 1,
    DBOpDeleteMode1 = 2,
    DBOpDeleteMode2 = 3, // with a boolean parameter: delete folders
    DBOpUpdateMedias = 4,
    DBOpUpdateEdits = 5,
    DBOpUpdateEditFields = 6, // parameter: the list of fields
    DBOpMoveMediaItems = 7,
    DBOpMoveAllMediaItems = 8, // parameter: the move parameters
    DBOpUpdateSidecars = 9,
    DBOpUpdateMediaFiles = 10,
    DBOpDeleteVirtualPaths = 11 // parameter: the list of virtual paths
};

// One catalogue operation: builds its query groups, hands them to the catalogue's writer
// and ends with exactly one of done, failed or canceled.
class DBOp : public QObject
{
    Q_OBJECT
public:
    enum Outcome
    {
        Done = 0,
        Failed = 1,
        Canceled = 2
    };

    explicit DBOp(QObject* parent = nullptr);
    ~DBOp() override;

    // Builds the query groups, queues them, marks the operation running and emits started;
    // an operation with nothing to write emits started and done at once.
    virtual void buildDBQuery() = 0;
    // The items the operation writes.
    virtual QList<MediaItem> mediaItems() const = 0;
    bool isRunning() const { return running_; }

signals:
    void started(DBOp* op);
    void done(DBOp* op);
    void failed(DBOp* op);
    void canceled(DBOp* op);

protected:
    void setRunning(bool running) { running_ = running; }

private:
    bool running_ = false;
};

// Builds the operations of one batch of changes, in the order they must start. Installed
// by the catalogue operations through Service<DBOpFactory>.
class DBOpFactory
{
public:
    virtual ~DBOpFactory() = default;
    virtual QList<DBOp*> create(const DBIdProvider& ids, int type, const QList<MediaItem>& items,
                                const QVariant& parameter, QObject* parent)
        = 0;
};

Q_DECLARE_METATYPE(DBOp*)
