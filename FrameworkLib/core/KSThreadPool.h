#pragma once

#include <QHash>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWaitCondition>

#include <memory>

class KSThread;
class QThread;
class KSThreadPool;

// Shared by a pool and every worker registered with it. A worker reaches its
// pool only through this, under its mutex, and the pool's destructor clears
// the pointer under the same mutex: a worker destroyed, or ending a run, while
// the pool is destroyed never calls into a freed pool. Lock order: link mutex,
// then the pool's mutexes; neither side takes it while holding a worker's lock
// or the pool's mutex.
struct KSThreadPoolLink
{
    QMutex mutex;
    KSThreadPool* pool = nullptr;
};

// The program's own pool of long-lived, named workers. Each worker gets a
// thread of its own on its first start and keeps it until it is removed;
// threads are made 16 at a time and idle threads beyond 16 are trimmed every
// minute. The pool never owns workers and never deletes them. A worker with a
// Qt parent cannot be moved to another thread: its runs are posted to the
// thread it lives in.
//
// All maps and thread lists are guarded by mutex_; the pool's own calls are
// made from its thread (the main thread), workers tell it from theirs when a
// run ends or when they are destroyed.
class KSThreadPool : public QObject
{
    Q_OBJECT
public:
    static KSThreadPool* instance();

    KSThreadPool();
    // Joins every worker's thread (shutdown) and deletes the threads.
    ~KSThreadPool() override;

    void addThread(const QString& name, KSThread* worker, const QString& group = QString(), bool start = false);
    void startThread(const QString& name);
    void startThread(KSThread* worker);
    QString threadName(KSThread* worker) const;

    // 0-7 are QThread priorities; 8 pauses the worker and runs its thread at idle priority.
    void setThreadPriority(const QString& name, int priority);
    void setThreadPriority(KSThread* worker, int priority);
    void applyPriorityProfile(const QString& profile);

    void stopThread(const QString& name, bool isGroup = false);
    // Asks every worker to stop; does not wait.
    void stopAllThreads();

    // Unregisters a worker (or every member of a group): asks it to stop, lets a
    // run in progress end and joins its thread within a bounded wait.
    void removeThread(const QString& name, bool isGroup = false);
    void removeThread(KSThread* worker);

    // Blocks until no worker has a run going on or queued; timeoutMs < 0 waits
    // without limit. True when all are idle.
    bool waitForAllIdle(int timeoutMs = -1);

    // Asks every worker to stop and joins every bound thread, each within
    // waitMs. Workers stay registered but unbound.
    void shutdown(int waitMs = kJoinTimeoutMs);

    int threadCount() const;
    int idleThreadCount() const;
    QStringList groupMembers(const QString& group) const;
    KSThread* worker(const QString& name) const;

    static const int kBatchSize = 16;
    static const int kTrimIntervalMs = 60000;
    static const int kJoinTimeoutMs = 10000;

public slots:
    void _cleanupThreads();

private:
    friend class KSThread;

    void _initNewThreads();
    void bindAndRun(KSThread* worker);
    // Posts one run of the worker to the thread it lives in.
    void queueRun(KSThread* worker);
    void applyPriority(KSThread* worker, int priority);
    QString threadNameLocked(KSThread* worker) const;
    void removeLocked(const QString& name, QList<QPair<KSThread*, QThread*>>& retire);
    // Moves each worker back to the pool's thread from its own, ends its thread's
    // event loop and joins it within waitMs.
    void retire(const QList<QPair<KSThread*, QThread*>>& workers, int waitMs);
    void runEnded(int runs = 1);
    void workerDestroyed(KSThread* worker, int droppedRuns);

    QMap<QString, KSThread*> workers_;
    QMap<QString, QStringList> groups_;
    QMap<QString, QMap<QString, int>> profiles_;
    QList<QThread*> allThreads_;
    QList<QThread*> idleThreads_;
    std::shared_ptr<KSThreadPoolLink> link_; // what the workers reach this pool through
    QHash<QThread*, QString> threadNames_; // the name each bound thread was last given
    mutable QMutex mutex_;

    QMutex idleMutex_;
    QWaitCondition allIdle_;
    int busyRuns_ = 0; // guarded by idleMutex_

    QTimer cleanupTimer_;
};
