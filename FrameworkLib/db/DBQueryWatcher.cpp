#include "FrameworkLib/db/DBQueryWatcher.h"

#include <QThread>

DBQueryWatcher::DBQueryWatcher(QObject* parent) : QObject(parent)
{
    registerDBQueryTypes();
}

DBQueryWatcher::DBQueryWatcher(const DBQuery& query, QObject* parent) : QObject(parent), query_(query)
{
    registerDBQueryTypes();
    query_.addWatcher(this);
    attached_ = true;
}

DBQueryWatcher::~DBQueryWatcher()
{
    if (attached_)
        query_.removeWatcher(this);
}

void DBQueryWatcher::setQuery(const DBQuery& query)
{
    if (query.identity() == query_.identity())
        return;
    if (attached_)
        query_.removeWatcher(this);
    query_ = query;
    query_.addWatcher(this);
    attached_ = true;
}

bool DBQueryWatcher::event(QEvent* event)
{
    if (event->type() != DBQueryCallOutEvent::callOutType())
        return QObject::event(event);
    const auto* callOut = static_cast<const DBQueryCallOutEvent*>(event);
    if (!attached_ || callOut->identity != query_.identity())
        return true;
    if (thread() != QThread::currentThread())
        return true;
    switch (callOut->kind) {
    case DBQueryCallOutEvent::Started: emit started(); break;
    case DBQueryCallOutEvent::Finished: emit finished(callOut->withRows); break;
    case DBQueryCallOutEvent::Canceled: emit canceled(); break;
    case DBQueryCallOutEvent::ResultsAvailable: emit resultsAvailable(callOut->rows); break;
    case DBQueryCallOutEvent::ResultsFetched: emit resultsFetched(); break;
    case DBQueryCallOutEvent::Commited: emit commited(); break;
    case DBQueryCallOutEvent::Failed: emit failed(callOut->text); break;
    default: break;
    }
    return true;
}
