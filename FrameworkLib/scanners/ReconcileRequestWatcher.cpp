#include "FrameworkLib/scanners/ReconcileRequestWatcher.h"

#include <QCoreApplication>
#include <QThread>

ReconcileRequestWatcher::ReconcileRequestWatcher(const ReconcileRequest& request, QObject* parent)
    : QObject(parent), watcherSet_(std::make_shared<WatcherSet>())
{
    if (!request.watcherSets().isEmpty()) {
        watcherSet_ = request.watcherSets().first();
        ReconcileRequest(request).addWatcher(this);
    }
}

ReconcileRequestWatcher::~ReconcileRequestWatcher()
{
    QMutexLocker lock(&watcherSet_->mutex);
    watcherSet_->receivers.removeAll(this);
    QCoreApplication::removePostedEvents(this, ReconcileRequestEvent::eventType());
}

void ReconcileRequestWatcher::setRecursive(bool recursive)
{
    if (recursive == recursive_)
        return;
    recursive_ = recursive;
    if (isDone())
        emit allDone();
}

bool ReconcileRequestWatcher::event(QEvent* e)
{
    if (e->type() != ReconcileRequestEvent::eventType())
        return QObject::event(e);
    if (QThread::currentThread() != thread())
        return true;
    const auto* re = static_cast<ReconcileRequestEvent*>(e);
    switch (re->kind) {
    case PopulatingEvent: emit populating(); break;
    case PopulatedEvent: emit populated(); break;
    case CanceledEvent:
        if (re->value) {
            ++done_;
            if (isDone())
                emit allDone();
        } else {
            --done_;
        }
        emit canceled(re->value != 0);
        break;
    case SpawnedEvent:
        expected_ += re->value;
        ++done_;
        emit spawned(re->value);
        if (isDone())
            emit allDone();
        break;
    case ResetEvent: emit reset(); break;
    default: break;
    }
    return true;
}
