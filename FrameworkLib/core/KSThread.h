#pragma once

#include <QObject>
#include <QReadWriteLock>
#include <QString>
#include <QWaitCondition>

#include <memory>

class KSThreadPool;
struct KSThreadPoolLink;

// A long-lived, named worker of KSThreadPool. The pool binds it to a thread of
// its own on its first start; every start queues one more run of process() on
// that thread, so runs of one worker never overlap.
//
// Flags are written from the worker's thread and the pool's (main) thread:
// paused, priority, running, name, group and the run counter under the state
// lock, the stop request under the stop lock.
class KSThread : public QObject
{
    Q_OBJECT
public:
    explicit KSThread(QObject* parent = nullptr);
    ~KSThread() override;

    void setName(const QString& name);
    void setGroup(const QString& group);
    QString name() const;
    QString group() const;
    int priority() const;

    void pause();
    void resume();
    bool isPaused() const;

    // Advisory: process() implementations test isStopRequested as they see fit.
    void requestStop();
    void clearStop();
    bool isStopRequested() const;

    bool isRunning() const;

    // Requests a stop and waits up to timeoutMs for the current run to end;
    // true when no run is going on afterwards. Never waits for itself.
    bool stopAndWait(int timeoutMs = 60000);

    static void sleep(unsigned long ms);

    // For subclasses that keep their own fields under the state lock.
    QReadWriteLock* stateLock() const { return &stateLock_; }

public slots:
    virtual void process() = 0;
    void _processInternal();
    void Postprocess();
    void Preprocess();

private:
    friend class KSThreadPool;

    bool paused_ = false;
    bool stopRequested_ = false;
    int priority_ = 3; // QThread::NormalPriority
    bool running_ = false;
    QString name_;
    QString group_;
    int queuedRuns_ = 0; // runs posted by the pool and not yet ended
    std::shared_ptr<KSThreadPoolLink> link_; // the pool that posts the runs
    mutable QReadWriteLock stateLock_;
    mutable QReadWriteLock stopLock_;
    QWaitCondition runEnded_; // signalled with the state lock when a run ends
};
