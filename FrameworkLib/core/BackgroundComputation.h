#pragma once

#include <atomic>

#include <QHash>
#include <QObject>
#include <QRunnable>

#include <functional>

class QThreadPool;

// One job: the work runs on a pool thread, completion is handed back to the
// manager's (main) thread. The pool never deletes it; the manager does.
class BackgroundComputation : public QRunnable
{
public:
    BackgroundComputation(std::function<void()> compute, std::function<void()> onDelete, int id);
    ~BackgroundComputation() override;
    void run() override;
    int id() const { return id_; }

private:
    std::function<void()> compute_;
    std::function<void()> onDelete_;
    int id_ = -1;
    // Set when the work is over. The completion reaches the deleting thread through Qt's event
    // queue; this flag makes that order visible to the race checker as well.
    std::atomic<bool> finished_{false};
};

// Numbers the jobs and delivers their completion on the main thread. Its id
// counter and job table are used only on that thread.
class BackgroundComputationManager : public QObject
{
    Q_OBJECT
public:
    static BackgroundComputationManager* instance();

    int start(QThreadPool* pool, std::function<void()> compute, std::function<void(int)> result,
              std::function<void()> onDelete, int priority);
    void cancel(int id);

public slots:
    void computationFinished(int id);

private:
    BackgroundComputationManager() = default;

    struct Job
    {
        QThreadPool* pool = nullptr;
        std::function<void(int)> result;
        BackgroundComputation* runnable = nullptr; // owned
        bool cancelled = false;
    };
    int lastId_ = 0;
    QHash<int, Job*> jobs_;
};

// Runs compute on pool; then, on the main thread, result(id) unless the job was
// cancelled, then onDelete. Returns the job id (1, 2, 3, ...).
int startBackgroundComputation(QThreadPool* pool, std::function<void()> compute, std::function<void(int)> result,
                               std::function<void()> onDelete, int priority = 0);
// A job not yet started ends at once (onDelete now, never result); a running or
// finished one still ends at its completion, without result. Unknown ids are ignored.
void cancelBackgroundComputation(int id);
