#include "FrameworkLib/db/DBOp.h"

#include "FrameworkLib/core/ApplicationLog.h"
#include "FrameworkLib/core/Service.h"
#include "FrameworkLib/db/DBIdProvider.h"
#include "FrameworkLib/db/DBManager.h"
#include "FrameworkLib/db/DBOpAddMediaItems.h"
#include "FrameworkLib/db/DBOpAddVirtualPaths.h"
#include "FrameworkLib/db/DBOpDeleteFolders.h"
#include "FrameworkLib/db/DBOpDeleteMediaItems.h"
#include "FrameworkLib/db/DBOpDeleteVirtualPathEdits.h"
#include "FrameworkLib/db/DBOpDeleteVirtualPaths.h"
#include "FrameworkLib/db/DBOpMoveAllMediaItems.h"
#include "FrameworkLib/db/DBOpMoveMediaItems.h"
#include "FrameworkLib/db/DBOpParams.h"
#include "FrameworkLib/db/DBOpUpdateEditFields.h"
#include "FrameworkLib/db/DBOpUpdateEdits.h"
#include "FrameworkLib/db/DBOpUpdateMediaFiles.h"
#include "FrameworkLib/db/DBOpUpdateMedias.h"
#include "FrameworkLib/db/DBOpUpdateSidecars.h"
#include "FrameworkLib/db/DBQuery.h"
#include "FrameworkLib/db/DBUtil.h"

#include <QEventLoop>
#include <QSet>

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
    emitStarted();
}

void DBOp::execQuery(const DBQuery& query)
{
    running_ = true;
    sink()->execQuery(query);
    emitStarted();
}

void DBOp::notifyStarted()
{
    running_ = true;
    emitStarted();
}

void DBOp::rearm()
{
    ended_ = false;
    startedSent_ = false;
    outcome_ = Done;
}

void DBOp::emitStarted()
{
    // An operation that waited for another has announced itself already.
    if (startedSent_ || ended_)
        return;
    startedSent_ = true;
    emit started(this);
}

void DBOp::runAfter(DBOp* op)
{
    if (!op || op == this)
        return;
    for (const QPointer<DBOp>& known : qAsConst(prerequisites_)) {
        if (known == op)
            return;
    }
    if (op->hasEnded()) {
        if (op->outcome() != Done)
            prerequisiteFailed_ = true;
        return;
    }
    prerequisites_.append(QPointer<DBOp>(op));
    connect(op, &DBOp::done, this, [this](DBOp* ended) { prerequisiteEnded(ended, Done); });
    connect(op, &DBOp::failed, this, [this](DBOp* ended) { prerequisiteEnded(ended, Failed); });
    connect(op, &DBOp::canceled, this, [this](DBOp* ended) { prerequisiteEnded(ended, Canceled); });
    // Gone without an ending: what it was to write cannot be relied on.
    connect(op, &QObject::destroyed, this, [this, op] { prerequisiteEnded(op, Failed); });
}

void DBOp::prerequisiteEnded(DBOp* op, int outcome)
{
    bool found = false;
    for (int i = prerequisites_.size() - 1; i >= 0; --i) {
        if (prerequisites_.at(i).isNull() || prerequisites_.at(i) == op) {
            prerequisites_.removeAt(i);
            found = true;
        }
    }
    if (!found)
        return; // its other ending signal, or its destruction after the ending
    disconnect(op, nullptr, this, nullptr);
    if (outcome != Done)
        prerequisiteFailed_ = true;
    if (buildWaiting_ && !ended_ && (prerequisiteFailed_ || prerequisites_.isEmpty())) {
        buildWaiting_ = false;
        buildDBQuery();
    }
}

bool DBOp::prerequisitesMet()
{
    if (ended_)
        return false;
    if (prerequisiteFailed_) {
        buildWaiting_ = false;
        logMessage(QStringLiteral("%1: an operation it depends on did not complete; nothing was written.")
                       .arg(QLatin1String(metaObject()->className())));
        failUnbuilt();
        return false;
    }
    if (!prerequisites_.isEmpty()) {
        buildWaiting_ = true;
        notifyStarted();
        return false;
    }
    return true;
}

void DBOp::failUnbuilt()
{
    notifyStarted();
    notifyFailed();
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

namespace {

QList<MediaItem> distinctItems(const QList<MediaItem>& items)
{
    QList<MediaItem> out;
    QSet<QUuid> seen;
    for (const MediaItem& item : items) {
        if (!seen.contains(item.id())) {
            seen.insert(item.id());
            out << item;
        }
    }
    return out;
}

} // namespace

QList<DBOp*> createDBOps(const DBIdProvider& provider, int type, const QList<MediaItem>& items,
                         const QVariant& parameter, QObject* parent)
{
    DBIdProvider ids(provider); // shares the tables
    const QList<MediaItem> distinct = distinctItems(items);
    QList<DBOp*> ops;
    // Ids for the paths the catalogue does not hold yet, taken now so that the operation
    // after finds them; their rows are written first.
    const auto addNewPaths = [&] {
        QList<qint64> newIds;
        QList<VirtualPath> newPaths;
        DBUtil::assignVirtualPathIds(distinct, ids, newIds, newPaths);
        if (!newIds.isEmpty())
            ops << new DBOpAddVirtualPaths(newIds, newPaths, ids, parent);
    };
    switch (type) {
    case DBOpAdd:
        addNewPaths();
        ops << new DBOpAddMediaItems(ids, DBOpAddMediaItems::mastersFirst(distinct), parent);
        break;
    case DBOpMarkDeleted: ops << new DBOpDeleteMediaItems(distinct, DBOpDeleteMediaItems::MarkDeleted, parent); break;
    case DBOpRemove: ops << new DBOpDeleteMediaItems(distinct, DBOpDeleteMediaItems::Remove, parent); break;
    case DBOpPurge:
        // A folder removal says true; false asks for nothing, and must not mark a folder deleted.
        if (parameter.type() == QVariant::Bool) {
            if (parameter.toBool())
                ops << new DBOpDeleteFolders(distinct, parent);
        } else if (parameter.isNull()) {
            ops << new DBOpDeleteMediaItems(distinct, DBOpDeleteMediaItems::Purge, parent);
        }
        break;
    case DBOpMediaUpdate: ops << new DBOpUpdateMedias(ids, distinct, parent); break;
    case DBOpEditUpdate:
        addNewPaths();
        ops << new DBOpUpdateEdits(ids, distinct, parent);
        break;
    case DBOpEditFieldsUpdate: {
        addNewPaths();
        if (parameter.isNull())
            break;
        const DBOpUpdateEditFieldsParamsType fields = DBOpParams::updateEditFields(parameter);
        if (fields.isEmpty())
            break;
        bool pathsOnly = true;
        for (MediaItemPropertyID field : fields)
            pathsOnly = pathsOnly && field == MediaItemPropertyID::MPR_VirtualPaths;
        // The fields operation writes the virtual paths alone; any other field is saved
        // with the whole edit rather than lost.
        if (pathsOnly)
            ops << new DBOpUpdateEditFields(ids, distinct, fields, parent);
        else
            ops << new DBOpUpdateEdits(ids, distinct, parent);
        break;
    }
    case DBOpMove: ops << new DBOpMoveMediaItems(distinct, parent); break;
    case DBOpMoveAll:
        if (!parameter.isNull()) {
            const DBOpMoveAllParamsType move = DBOpParams::moveAll(parameter);
            ops << new DBOpMoveAllMediaItems(move.from, move.to, parent);
        }
        break;
    case DBOpSidecarUpdate: ops << new DBOpUpdateSidecars(distinct, parent); break;
    case DBOpMediaFileUpdate: ops << new DBOpUpdateMediaFiles(distinct, parent); break;
    case DBOpVirtualPathsDelete: {
        if (parameter.isNull())
            break;
        const QList<qint64> released = DBUtil::releaseVirtualPathIds(ids, DBOpParams::deleteVirtualPaths(parameter));
        if (released.isEmpty())
            break;
        // Links first: no link may outlive its path row.
        ops << new DBOpDeleteVirtualPathEdits(released, parent) << new DBOpDeleteVirtualPaths(released, parent);
        break;
    }
    default: break;
    }
    return ops;
}
