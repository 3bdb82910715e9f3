#include "FrameworkLib/db/DBOpMultiUpdate.h"

#include "FrameworkLib/db/DBQueryWatcher.h"

#include <QSet>
#include <QSqlQuery>

const QString DBOpMultiUpdate::kNewValueIdsKey = QStringLiteral(":attribvalueid");

DBOpMultiUpdate::DBOpMultiUpdate(const DBIdProvider& ids, const QList<MediaItem>& items, QObject* parent)
    : DBOp(parent), idProvider_(ids)
{
    // A repeated id would share its key with the first query: the operation would end
    // while a query is still outstanding, and could end twice.
    QSet<QUuid> seen;
    for (const MediaItem& item : items) {
        if (!seen.contains(item.id())) {
            seen.insert(item.id());
            items_.append(item);
        }
    }
}

DBOpMultiUpdate::DBOpMultiUpdate(const QList<MediaItem>& items, QObject* parent)
    : DBOpMultiUpdate(DBIdProvider(), items, parent)
{}

DBOpMultiUpdate::~DBOpMultiUpdate() = default;

void DBOpMultiUpdate::bindValues(QSqlQuery& statement, const QHash<QString, QVariant>& values)
{
    const QString sql = statement.lastQuery();
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        if (it.value().type() == QVariant::List)
            continue;
        // Whole placeholder names only: ":id" must not match inside ":idx".
        int at = sql.indexOf(it.key());
        while (at >= 0) {
            const int after = at + it.key().size();
            if (after >= sql.size() || !(sql.at(after).isLetterOrNumber() || sql.at(after) == QLatin1Char('_'))) {
                statement.bindValue(it.key(), it.value());
                break;
            }
            at = sql.indexOf(it.key(), after);
        }
    }
}

QList<MediaItem> DBOpMultiUpdate::mediaItems() const
{
    return items_;
}

QList<MediaItem> DBOpMultiUpdate::commitedMediaItems() const
{
    return commitedItems_;
}

QList<MediaItem> DBOpMultiUpdate::failedMediaItems() const
{
    return failedItems_;
}

void DBOpMultiUpdate::buildDBQuery()
{
    if (linksVirtualPaths()) {
        // A path row still being written by another operation: link it only once it is there.
        for (const MediaItem& item : qAsConst(items_)) {
            for (const VirtualPath& path : item.virtualPaths().toSet()) {
                const qint64 id = idProvider_.virtualPathId(path);
                if (id >= 0 && idProvider_.isVirtualPathPending(id))
                    runAfter(qobject_cast<DBOp*>(idProvider_.pendingVirtualPathOwner(id)));
            }
        }
    }
    if (!prerequisitesMet())
        return;
    QueryGroup group;
    group.priority = priority();
    group.splittable = true;
    group.mustRun = false;
    group.database = 1;

    const QStringList statements = queryStatements();
    const DBQuery::Logic logic = queryLogic();
    for (const MediaItem& item : qAsConst(items_)) {
        const QString key = item.id().toString();
        DBQuery query(statements, logic, priority());
        const QHash<QString, QVariant> values = queryValues(item);

        QList<qint64> valueIds;
        for (const QVariant& id : values.value(kNewValueIdsKey).toList())
            valueIds.append(id.toLongLong());

        auto* watcher = new DBQueryWatcher(query, this);
        connect(watcher, &DBQueryWatcher::commited, this, [this, key] { onQueryEnded(key, Committed); });
        connect(watcher, &DBQueryWatcher::failed, this, [this, key](const QString&) { onQueryEnded(key, NotKept); });
        connect(watcher, &DBQueryWatcher::canceled, this, [this, key] { onQueryEnded(key, Dropped); });

        group.add(query, values);
        pendingItems_.insert(key, item);
        pendingValueIds_.insert(key, valueIds);
    }
    items_.clear();
    execQueryGroup(group);
}

QString DBOpMultiUpdate::linkedPathIds(const MediaItem& item, QVariantList& ids) const
{
    QStringList texts;
    for (const VirtualPath& path : item.virtualPaths().toSet()) {
        const qint64 id = idProvider_.virtualPathId(path);
        if (id < 0 || idProvider_.isVirtualPathPending(id))
            continue;
        ids.append(QVariant(id));
        texts << QString::number(id);
    }
    return texts.isEmpty() ? QString() : texts.join(QLatin1Char(','));
}

void DBOpMultiUpdate::failUnbuilt()
{
    failedItems_.append(items_);
    items_.clear();
    DBOp::failUnbuilt();
}

void DBOpMultiUpdate::onQueryEnded(const QString& key, QueryEnd how)
{
    const auto it = pendingItems_.find(key);
    if (it == pendingItems_.end())
        return; // a query ends once; a late second notice changes nothing
    const MediaItem item = it.value();
    pendingItems_.erase(it);
    const QList<qint64> valueIds = pendingValueIds_.take(key);
    switch (how) {
    case Committed:
        commitedItems_.append(item);
        // Their rows exist now: later items need not write them again.
        idProvider_.settleAttributeValues(valueIds);
        break;
    case NotKept: failedItems_.append(item); break;
    case Dropped: anyCanceled_ = true; break;
    }
    if (!pendingItems_.isEmpty())
        return;
    if (!failedItems_.isEmpty())
        notifyFailed();
    else if (anyCanceled_)
        notifyCanceled();
    else
        notifyDone();
}
