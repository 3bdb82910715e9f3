#include "FrameworkLib/scanners/ScannerThread.h"

#include <QMetaObject>
#include <QThread>
#include <QTimer>

#include "FrameworkLib/util/StringUtils.h"

QStringList Stateful::stateLines() const
{
    QMutexLocker lock(&lock_);
    return lines_;
}

void Stateful::setStateLine(const QString& line)
{
    QMutexLocker lock(&lock_);
    lines_.clear();
    lines_.append(line);
}

ScannerThread::ScannerThread() : QObject(nullptr), thread_(new QThread(this))
{
    qRegisterMetaType<FolderString>("FolderString");
    thread_->setObjectName(QStringLiteral("ScannerThread"));
    moveToThread(thread_);
    connect(thread_, &QThread::started, this, &ScannerThread::onThreadStarted, Qt::DirectConnection);
    connect(thread_, &QThread::finished, this, &ScannerThread::onThreadFinished, Qt::DirectConnection);
}

ScannerThread::~ScannerThread()
{
    thread_->requestInterruption();
    thread_->quit();
    thread_->wait();
}

void ScannerThread::start()
{
    thread_->start(QThread::InheritPriority);
}

void ScannerThread::quit()
{
    thread_->requestInterruption();
    thread_->quit();
}

void ScannerThread::wait()
{
    thread_->wait();
}

FolderString ScannerThread::hotPath() const
{
    QMutexLocker lock(&hotPathLock_);
    return hotPath_;
}

void ScannerThread::setHotPath(const FolderString& fk)
{
    QMutexLocker lock(&hotPathLock_);
    // Exact: a folder that differs only in letter case is another folder.
    if (fk.toString() == hotPath_.toString())
        return;
    hotPath_ = fk;
    emit hotPathChanged(hotPath_);
}

void ScannerThread::setThrottle(int ms)
{
    if (QThread::currentThread() != thread_) {
        QMetaObject::invokeMethod(this, "internalSetThrottle", Qt::QueuedConnection, Q_ARG(int, ms));
        return;
    }
    internalSetThrottle(ms);
}

void ScannerThread::throttleUp(int ms)
{
    if (QThread::currentThread() != thread_) {
        QMetaObject::invokeMethod(this, "internalThrottleUp", Qt::QueuedConnection, Q_ARG(int, ms));
        return;
    }
    internalThrottleUp(ms);
}

bool ScannerThread::isTimerActive() const
{
    return timer_ && timer_->isActive();
}

void ScannerThread::internalSetThrottle(int t)
{
    if (t == throttle_)
        return;
    const bool active = timer_ && timer_->isActive();
    if (timer_)
        timer_->stop();
    throttle_ = t;
    if (active)
        timer_->start(throttle_);
}

void ScannerThread::internalThrottleUp(int t)
{
    if (t < throttle_)
        internalSetThrottle(t);
}

void ScannerThread::onThreadStarted()
{
    running_.store(true);
    timer_ = new QTimer(this);
    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, &ScannerThread::extractEvent, Qt::DirectConnection);
}

void ScannerThread::onThreadFinished()
{
    if (timer_) {
        timer_->stop();
        delete timer_;
        timer_ = nullptr;
    }
    running_.store(false);
}

void ScannerThread::extractEvent()
{
    beforeExtract();
    extract();
    afterExtract();
    if (!idle_.load() && timer_)
        timer_->start(throttle_);
}

void ScannerThread::setIdle(bool idle)
{
    if (idle_.exchange(idle) != idle)
        idleChanged();
}

void ScannerThread::wake()
{
    QMetaObject::invokeMethod(this, "extractEvent", Qt::QueuedConnection);
}
