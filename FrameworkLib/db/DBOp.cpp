#include "FrameworkLib/db/DBOp.h"

#include "FrameworkLib/core/Service.h"
#include "FrameworkLib/db/DBManager.h"
#include "FrameworkLib/db/DBQuery.h"

#include <QEventLoop>

namespace {

class ManagerSink : public QuerySink
{
public:
    void execQueryGroup(const QueryGroup& group) override { DBManager::execQueryGroup(group); }
    void execQuery(const DBQuery& query) override { DBManager::execQuery(query); }
};

} // namespace

DBOp::DBOp(QObject* parent) : QObject(parent)
{
    static const int registered = qRegisterMetaType<DBOp*>("DBOp*");
    Q_UNUSED(registered);
}

DBOp::~DBOp() = default;

QList<MediaItem> DBOp::mediaItems() const
{
    return QList<MediaItem>();
}

QList<MediaItem> DBOp::commitedMediaItems() const
{
    return QList<MediaItem>();
}

QList<MediaItem> DBOp::failedMediaItems() const
{
    return QList<MediaItem>();
}

std::shared_ptr<QuerySink> DBOp::sink()
{
    if (std::shared_ptr<QuerySink> installed = Service<QuerySink>::get())
        return installed;
    static const std::shared_ptr<QuerySink> manager = std::make_shared<ManagerSink>();
    return manager;
}

void DBOp::execQueryGroup(const QueryGroup& group)
{
    if (group.queries.isEmpty()) {
        notifyStarted();
        notifyDone();
        return;
    }
    // Running before the hand-over: a sink that answers at once finds the operation ready
    // to end.
    running_ = true;
    sink()->execQueryGroup(group);
    emit started(this);
}

void DBOp::execQuery(const DBQuery& query)
{
    running_ = true;
    sink()->execQuery(query);
    emit started(this);
}

void DBOp::notifyStarted()
{
    running_ = true;
    emit started(this);
}

bool DBOp::end()
{
    if (ended_)
        return false;
    ended_ = true;
    running_ = false;
    return true;
}

void DBOp::notifyDone()
{
    if (end()) {
        outcome_ = Done;
        emit done(this);
    }
}

void DBOp::notifyFailed()
{
    if (end()) {
        outcome_ = Failed;
        emit failed(this);
    }
}

void DBOp::notifyCanceled()
{
    if (end()) {
        outcome_ = Canceled;
        emit canceled(this);
    }
}

int DBOp::exec()
{
    QEventLoop loop;
    connect(this, &DBOp::done, &loop, &QEventLoop::quit);
    connect(this, &DBOp::failed, &loop, &QEventLoop::quit);
    connect(this, &DBOp::canceled, &loop, &QEventLoop::quit);
    buildDBQuery();
    // Its end comes as posted events, processed inside the loop; user input waits.
    if (running_ && !ended_)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    return outcome_;
}

bool DBOp::execAll(const QList<DBOp*>& ops)
{
    bool allDone = true;
    for (DBOp* op : ops) {
        if (op && op->exec() != Done)
            allDone = false;
    }
    return allDone;
}
