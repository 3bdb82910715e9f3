#pragma once

#include <QMutex>
#include <QObject>
#include <QStringList>

#include <atomic>

#include "FrameworkLib/util/FolderString.h"

class QThread;
class QTimer;

// Human-readable lines about what a worker is doing, for the background activity report.
class Stateful
{
public:
    virtual ~Stateful() = default;
    QStringList stateLines() const;
    void setStateLine(const QString& line);

private:
    mutable QMutex lock_; // guards lines_
    QStringList lines_;
};

#define Stateful_iid "Stateful"
Q_DECLARE_INTERFACE(Stateful, Stateful_iid)

// Base of the long-lived scanning workers: the object lives in its own thread and drains its
// queues in passes run by a single-shot timer, re-armed with the throttle while it is not idle.
class ScannerThread : public QObject, public Stateful
{
    Q_OBJECT
    Q_INTERFACES(Stateful)
public:
    ScannerThread();
    ~ScannerThread() override;

    virtual QStringList stateLines() const { return Stateful::stateLines(); }

    bool isRunning() const { return running_.load(); }
    bool isIdle() const { return idle_.load(); }
    FolderString hotPath() const;
    int throttle() const { return throttle_; }
    // From any thread; applied in the worker thread.
    void setThrottle(int ms);
    // As setThrottle, but only ever shortens the interval.
    void throttleUp(int ms);
    QThread* workerThread() const { return thread_; }
    // Whether the timer is armed (worker thread).
    bool isTimerActive() const;

public slots:
    void start();
    void quit();
    void wait();
    void setHotPath(const FolderString& fk);

signals:
    void hotPathChanged(const FolderString& newHotPath);

protected:
    virtual void onThreadStarted();
    virtual void onThreadFinished();
    virtual void beforeExtract() {}
    virtual void afterExtract() {}
    virtual void idleChanged() {}
    virtual void extract() = 0;
    void setIdle(bool idle);
    // Queues one pass (from any thread).
    void wake();

protected slots:
    void extractEvent();

private slots:
    void internalSetThrottle(int t);
    void internalThrottleUp(int t);

private:
    QThread* thread_;
    std::atomic<bool> idle_{true};
    int throttle_ = 500; // worker thread
    QTimer* timer_ = nullptr; // worker thread
    mutable QMutex hotPathLock_; // guards hotPath_
    FolderString hotPath_;
    std::atomic<bool> running_{false};
};
