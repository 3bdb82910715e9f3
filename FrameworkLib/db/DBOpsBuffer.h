#pragma once

#include "FrameworkLib/db/DBIdProvider.h"
#include "FrameworkLib/mediaitems/MediaItem.h"

#include <QList>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QVariant>
#include <QVector>

#include <functional>
#include <memory>

class DBOp;
class DBOpFactory;

// Collects the catalogue changes of the media items pool, merges those that come close
// together into batches and starts their catalogue operations. Lives in the pool's
// loading thread; add and hasPendingChanges may be called from any thread.
//
// A burst is flushed as soon as 50 entries are pending, else at the first re-check (every
// 100 ms) at least 500 ms after its first look. Consecutive entries of one type without
// a parameter merge, their items kept in the order they were added; an entry with a
// parameter is a batch of its own. The operations of a batch run one after the other, each
// built once the one before ended done. Every operation started is reported with
// dbOpStarted and, whatever its ending, with dbOpDone, then deleted.
class DBOpsBuffer : public QObject
{
    Q_OBJECT
public:
    static constexpr int kBatchSize = 50;
    static constexpr qint64 kBatchAgeMs = 500;
    static constexpr int kRecheckMs = 100;

    using Clock = std::function<qint64()>; // milliseconds, monotonic

    // Without a factory, the one installed through Service<DBOpFactory>, else createDBOps;
    // without a clock, a monotonic one.
    DBOpsBuffer(const DBIdProvider& ids, QObject* parent = nullptr,
                std::shared_ptr<DBOpFactory> factory = std::shared_ptr<DBOpFactory>(), Clock clock = Clock());
    ~DBOpsBuffer() override;

    void add(int type, const QList<MediaItem>& items);
    void add(int type, const QVariant& parameter);
    void add(int type, const QList<MediaItem>& items, const QVariant& parameter);

    // Entries pending, or operations started and not yet ended.
    bool hasPendingChanges() const;
    // Starts the operations of everything pending now. byBuffer: the buffer's own timing
    // (false when the pool flushes).
    void flush(bool byBuffer);

signals:
    void dbOpStarted(int type, DBOp* op);
    // outcome: DBOp::Done, Failed or Canceled.
    void dbOpDone(DBOp* op, int outcome);

private slots:
    void processChanges();
    void onDBOpDone(DBOp* op);
    void onDBOpFailed(DBOp* op);
    void onDBOpCanceled(DBOp* op);

private:
    struct Entry
    {
        int type = 0;
        QList<MediaItem> items;
        QVariant parameter;
    };
    void append(Entry entry);
    void startBatch(int type, const QList<MediaItem>& items, const QVariant& parameter);
    void ended(DBOp* op, int outcome);

    mutable QMutex mutex_; // the innermost lock; guards the members up to running_
    QVector<Entry> pending_;
    bool timerRunning_ = false;
    qint64 firstLook_ = 0;
    int running_ = 0; // operations started and not ended
    DBIdProvider ids_;
    std::shared_ptr<DBOpFactory> factory_;
    Clock clock_;
};
