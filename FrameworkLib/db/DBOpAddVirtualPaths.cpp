#include "FrameworkLib/db/DBOpAddVirtualPaths.h"

#include "FrameworkLib/db/DBOpMultiUpdate.h"
#include "FrameworkLib/db/DBQuery.h"
#include "FrameworkLib/db/DBQueryWatcher.h"

#include <QSqlQuery>

namespace {

enum QueryEnd
{
    Committed,
    NotKept,
    Dropped
};

// Binds every value to the statement that names it and runs the statements in order.
DBQuery::Logic allStatementsInOrder()
{
    return [](BasicQueryGroup& group, int last, QHash<QString, QVariant>& values) {
        const int next = last + 1;
        if (next >= group.queries.size())
            return int(group.queries.size());
        DBOpMultiUpdate::bindValues(group.queries[next], values);
        return next;
    };
}

} // namespace

DBOpPathRows::DBOpPathRows(const QList<qint64>& ids, int database, QObject* parent)
    : DBOp(parent), ids_(ids), database_(database)
{}

void DBOpPathRows::buildDBQuery()
{
    if (!prerequisitesMet())
        return;
    QueryGroup group;
    group.priority = priority();
    group.splittable = false;
    group.mustRun = true;
    group.database = database_;
    const QStringList sql = statements();
    const DBQuery::Logic logic = allStatementsInOrder();
    for (int i = 0; i < ids_.size(); ++i) {
        DBQuery query(sql, logic, priority());
        auto* watcher = new DBQueryWatcher(query, this);
        connect(watcher, &DBQueryWatcher::commited, this, [this, i] { onQueryEnded(i, Committed); });
        connect(watcher, &DBQueryWatcher::failed, this, [this, i](const QString&) { onQueryEnded(i, NotKept); });
        connect(watcher, &DBQueryWatcher::canceled, this, [this, i] { onQueryEnded(i, Dropped); });
        group.add(query, values(i));
        pending_.insert(i, true);
    }
    execQueryGroup(group);
}

void DBOpPathRows::onQueryEnded(int index, int how)
{
    if (!pending_.remove(index))
        return; // a query ends once
    switch (how) {
    case Committed: queryCommitted(index); break;
    case NotKept:
        anyFailed_ = true;
        queryNotKept(index);
        break;
    default:
        anyCanceled_ = true;
        queryNotKept(index);
        break;
    }
    if (!pending_.isEmpty())
        return;
    if (anyFailed_)
        notifyFailed();
    else if (anyCanceled_)
        notifyCanceled();
    else
        notifyDone();
}

DBOpAddVirtualPaths::DBOpAddVirtualPaths(const QList<qint64>& ids, const QList<VirtualPath>& paths,
                                         const DBIdProvider& provider, QObject* parent)
    : DBOpPathRows(ids.mid(0, paths.size()), 2, parent), paths_(paths.mid(0, ids.size())), provider_(provider),
      hasProvider_(true)
{
    provider_.setVirtualPathsPending(this->ids(), this);
}

DBOpAddVirtualPaths::DBOpAddVirtualPaths(const QList<qint64>& ids, const QList<VirtualPath>& paths, QObject* parent)
    : DBOpPathRows(ids.mid(0, paths.size()), 2, parent), paths_(paths.mid(0, ids.size()))
{}

QStringList DBOpAddVirtualPaths::statements() const
{
    static const QStringList sql{
        QStringLiteral("INSERT INTO VirtualPaths (Id, Path) VALUES (:virtualpathid, :virtualpath)"),
        QStringLiteral("UPDATE IdCounters SET NextPathId = max(NextPathId, :nextpathid) WHERE Id = 1")};
    return sql;
}

QHash<QString, QVariant> DBOpAddVirtualPaths::values(int index) const
{
    const qint64 id = ids().at(index);
    return {{QStringLiteral(":virtualpathid"), QVariant(id)},
            {QStringLiteral(":virtualpath"), QVariant(paths_.at(index).toString())},
            {QStringLiteral(":nextpathid"), QVariant(id + 1)}};
}

void DBOpAddVirtualPaths::queryCommitted(int index)
{
    if (hasProvider_)
        provider_.settleVirtualPaths({ids().at(index)});
}

void DBOpAddVirtualPaths::queryNotKept(int index)
{
    // Nothing may link an id whose row is missing, and a later path must not get it.
    if (hasProvider_)
        provider_.withdrawVirtualPathId(ids().at(index));
}

void DBOpAddVirtualPaths::failUnbuilt()
{
    // No row will be written: the ids must find no path and never be linked.
    if (hasProvider_) {
        for (qint64 id : ids())
            provider_.withdrawVirtualPathId(id);
    }
    DBOpPathRows::failUnbuilt();
}
