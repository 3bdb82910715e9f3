#include "FrameworkLib/core/BackgroundComputation.h"

#include "FrameworkLib/core/ApplicationLog.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <exception>

namespace {

QMutex g_managerMutex;
std::atomic<BackgroundComputationManager*> g_manager{nullptr};

} // namespace

BackgroundComputation::BackgroundComputation(std::function<void()> compute, std::function<void()> onDelete, int id)
    : compute_(std::move(compute)), onDelete_(std::move(onDelete)), id_(id)
{
    setAutoDelete(false);
}

BackgroundComputation::~BackgroundComputation()
{
    finished_.load(std::memory_order_acquire);
    if (onDelete_)
        onDelete_();
}

void BackgroundComputation::run()
{
    // A failing job must neither end the process nor leave its job waiting for
    // a completion that never comes.
    try {
        if (compute_)
            compute_();
    } catch (const std::exception& e) {
        logMessage(QStringLiteral("Background computation %1 failed: %2").arg(id_).arg(QString::fromUtf8(e.what())));
    } catch (...) {
        logMessage(QStringLiteral("Background computation %1 failed with an unknown exception").arg(id_));
    }
    finished_.store(true, std::memory_order_release);
    QMetaObject::invokeMethod(BackgroundComputationManager::instance(), "computationFinished", Qt::QueuedConnection,
                              Q_ARG(int, id_));
}

BackgroundComputationManager* BackgroundComputationManager::instance()
{
    BackgroundComputationManager* manager = g_manager.load();
    if (manager)
        return manager;
    QMutexLocker lock(&g_managerMutex);
    manager = g_manager.load();
    if (!manager) {
        manager = new BackgroundComputationManager;
        // Completion belongs on the main thread whoever asked first.
        if (QCoreApplication* app = QCoreApplication::instance())
            manager->moveToThread(app->thread());
        g_manager.store(manager);
    }
    return manager;
}

int BackgroundComputationManager::start(QThreadPool* pool, std::function<void()> compute,
                                        std::function<void(int)> result, std::function<void()> onDelete, int priority)
{
    const int id = ++lastId_;
    auto* job = new Job;
    job->pool = pool;
    job->result = std::move(result);
    job->runnable = new BackgroundComputation(std::move(compute), std::move(onDelete), id);
    jobs_.insert(id, job);
    pool->start(job->runnable, priority);
    return id;
}

void BackgroundComputationManager::cancel(int id)
{
    Job* job = jobs_.value(id);
    if (!job)
        return;
    if (job->pool->tryTake(job->runnable)) {
        jobs_.remove(id);
        delete job->runnable; // runs the on-delete function here and now
        delete job;
        return;
    }
    job->cancelled = true;
}

void BackgroundComputationManager::computationFinished(int id)
{
    Job* job = jobs_.take(id);
    if (!job)
        return;
    if (!job->cancelled && job->result)
        job->result(id);
    delete job->runnable;
    delete job;
}

int startBackgroundComputation(QThreadPool* pool, std::function<void()> compute, std::function<void(int)> result,
                               std::function<void()> onDelete, int priority)
{
    return BackgroundComputationManager::instance()->start(pool, std::move(compute), std::move(result),
                                                           std::move(onDelete), priority);
}

void cancelBackgroundComputation(int id)
{
    BackgroundComputationManager::instance()->cancel(id);
}
