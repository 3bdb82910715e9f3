#include "FrameworkLib/db/DBOpsBuffer.h"

#include "FrameworkLib/core/Service.h"
#include "FrameworkLib/db/DBOp.h"

#include <QElapsedTimer>
#include <QMutexLocker>
#include <QTimer>

DBOpsBuffer::DBOpsBuffer(const DBIdProvider& ids, QObject* parent, std::shared_ptr<DBOpFactory> factory, Clock clock)
    : QObject(parent), ids_(ids), factory_(factory ? std::move(factory) : Service<DBOpFactory>::get()),
      clock_(std::move(clock))
{
    qRegisterMetaType<DBOp*>("DBOp*");
    if (!clock_) {
        auto timer = std::make_shared<QElapsedTimer>();
        timer->start();
        clock_ = [timer] { return timer->elapsed(); };
    }
}

DBOpsBuffer::~DBOpsBuffer() = default;

void DBOpsBuffer::add(int type, const QList<MediaItem>& items)
{
    if (!items.isEmpty())
        append(Entry{type, items, QVariant()});
}

void DBOpsBuffer::add(int type, const QVariant& parameter)
{
    if (!parameter.isNull())
        append(Entry{type, QList<MediaItem>(), parameter});
}

void DBOpsBuffer::add(int type, const QList<MediaItem>& items, const QVariant& parameter)
{
    if (!items.isEmpty() && !parameter.isNull())
        append(Entry{type, items, parameter});
}

void DBOpsBuffer::append(Entry entry)
{
    QMutexLocker lock(&mutex_);
    pending_.append(std::move(entry));
    if (pending_.size() == 1)
        QMetaObject::invokeMethod(this, "processChanges", Qt::QueuedConnection);
}

bool DBOpsBuffer::hasPendingChanges() const
{
    QMutexLocker lock(&mutex_);
    return !pending_.isEmpty() || running_ > 0;
}

void DBOpsBuffer::processChanges()
{
    QMutexLocker lock(&mutex_);
    const int count = pending_.size();
    if (count == 0)
        return;
    const qint64 now = clock_();
    if (count >= kBatchSize || (timerRunning_ && now - firstLook_ >= kBatchAgeMs)) {
        timerRunning_ = false;
        lock.unlock();
        flush(true);
        return;
    }
    if (!timerRunning_) {
        timerRunning_ = true;
        firstLook_ = now;
    }
    QTimer::singleShot(kRecheckMs, this, &DBOpsBuffer::processChanges);
}

void DBOpsBuffer::flush(bool byBuffer)
{
    Q_UNUSED(byBuffer); // both kinds report their operations; kept for the pool's call
    QVector<Entry> entries;
    {
        QMutexLocker lock(&mutex_);
        entries.swap(pending_);
        pending_.reserve(entries.capacity());
        timerRunning_ = false;
    }
    int type = 0;
    QVariant parameter;
    QList<MediaItem> items;
    QSet<const MediaItem::Data*> seen;
    bool open = false;
    for (const Entry& entry : entries) {
        // Only entries without a parameter merge: a parameter belongs to its own entry's
        // items (a folder delete must not take single deleted photos along).
        const bool joins = open && entry.type == type && parameter.isNull() && entry.parameter.isNull();
        if (!joins) {
            if (open)
                startBatch(type, items, parameter);
            type = entry.type;
            parameter = entry.parameter;
            items.clear();
            seen.clear();
            open = true;
        }
        // The order of adding: a virtual copy's master, added first, is written first.
        for (const MediaItem& item : entry.items) {
            if (seen.contains(item.data()))
                continue;
            seen.insert(item.data());
            items.append(item);
        }
    }
    if (open)
        startBatch(type, items, parameter);
}

void DBOpsBuffer::startBatch(int type, const QList<MediaItem>& items, const QVariant& parameter)
{
    if (items.isEmpty() && parameter.isNull())
        return;
    const QList<DBOp*> ops = factory_ ? factory_->create(ids_, type, items, parameter, this)
                                      : createDBOps(ids_, type, items, parameter, this);
    DBOp* previous = nullptr;
    for (DBOp* op : ops) {
        if (!op)
            continue;
        op->setParent(this);
        // Each is built only once the one before it ended done; after any other ending the
        // rest end failed unbuilt (a path row that was not written must not be linked).
        if (previous)
            op->runAfter(previous);
        previous = op;
        connect(op, &DBOp::done, this, &DBOpsBuffer::onDBOpDone, Qt::QueuedConnection);
        connect(op, &DBOp::failed, this, &DBOpsBuffer::onDBOpFailed, Qt::QueuedConnection);
        connect(op, &DBOp::canceled, this, &DBOpsBuffer::onDBOpCanceled, Qt::QueuedConnection);
        {
            QMutexLocker lock(&mutex_);
            ++running_;
        }
        emit dbOpStarted(type, op);
        op->buildDBQuery();
    }
}

void DBOpsBuffer::onDBOpDone(DBOp* op)
{
    ended(op, DBOp::Done);
}

void DBOpsBuffer::onDBOpFailed(DBOp* op)
{
    ended(op, DBOp::Failed);
}

void DBOpsBuffer::onDBOpCanceled(DBOp* op)
{
    ended(op, DBOp::Canceled);
}

void DBOpsBuffer::ended(DBOp* op, int outcome)
{
    // An operation ends once; a second ending signal finds it disconnected.
    disconnect(op, nullptr, this, nullptr);
    {
        QMutexLocker lock(&mutex_);
        --running_;
    }
    emit dbOpDone(op, outcome);
    op->deleteLater();
}
