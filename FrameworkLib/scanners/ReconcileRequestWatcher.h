#pragma once

#include <QObject>

#include <memory>

#include "FrameworkLib/scanners/ReconcileRequest.h"

// Follows one request (and, recursively, the requests it spawns) from the watcher's own thread:
// the request posts its progress here and the watcher re-emits it as signals.
class ReconcileRequestWatcher : public QObject
{
    Q_OBJECT
public:
    ReconcileRequestWatcher(const ReconcileRequest& request, QObject* parent = nullptr);
    ~ReconcileRequestWatcher() override;

    void setRecursive(bool recursive);
    bool event(QEvent* e) override;

signals:
    void populating();
    void populated();
    void canceled(bool c);
    void spawned(int spurCount);
    void allDone();
    void reset();

private:
    bool isDone() const { return recursive_ ? expected_ == done_ : expected_ != 0; }

    std::shared_ptr<WatcherSet> watcherSet_;
    bool recursive_ = false;
    int expected_ = 1;
    int done_ = 0;
};
