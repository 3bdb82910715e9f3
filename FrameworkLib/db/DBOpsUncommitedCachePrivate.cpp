#include "FrameworkLib/db/DBOpsUncommitedCachePrivate.h"

#include <QAtomicInt>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>

#include "FrameworkLib/core/ApplicationLog.h"
#include "FrameworkLib/mediaitems/SearchWords.h"

// ---- registry ----

DBOpsUncommitedCachePrivate::Locker::Locker(const DBOpsUncommitedCachePrivate* store) : store_(store)
{
    if (store_->owner_.loadAcquire() == QThread::currentThread()) {
        Q_ASSERT_X(false, "DBOpsUncommitedCache", "a receiver connected directly called back into the cache");
        logMessage(QStringLiteral("[Error] - [DB] - Uncommitted cache entered again while its views emit; "
                                  "the call is refused (connect its receivers queued)."));
        return;
    }
    store_->mutex_.lock();
    store_->owner_.storeRelease(QThread::currentThread());
    locked_ = true;
}

DBOpsUncommitedCachePrivate::Locker::~Locker()
{
    if (!locked_)
        return;
    store_->owner_.storeRelease(nullptr);
    store_->mutex_.unlock();
}

DBOpsUncommitedCachePrivate::DBOpsUncommitedCachePrivate()
{
    filters_.insert(DBOpsUncommitedCacheFilter::DynamicPathKind, {});
    filters_.insert(DBOpsUncommitedCacheFilter::SearchKind, {});
}

DBOpsUncommitedCachePrivate::~DBOpsUncommitedCachePrivate()
{
    for (const auto& byPath : qAsConst(filters_))
        qDeleteAll(byPath);
}

QList<DBOpsUncommitedCacheFilter*> DBOpsUncommitedCachePrivate::orderedFilters() const
{
    QList<DBOpsUncommitedCacheFilter*> all;
    for (const auto& byPath : filters_) // kind 16 before kind 32
        all += byPath.values();
    return all;
}

bool DBOpsUncommitedCachePrivate::hasAnyFilterUnlocked() const
{
    for (const auto& byPath : filters_) {
        if (!byPath.isEmpty())
            return true;
    }
    return false;
}

DBOpsUncommitedCacheFilter* DBOpsUncommitedCachePrivate::registerFilter(DBOpsUncommitedCacheFilter* filter,
                                                                        bool replace)
{
    Locker lock(this);
    if (!lock.locked())
        return filter;
    auto& byPath = filters_[filter->kind()];
    DBOpsUncommitedCacheFilter* displaced = nullptr;
    if (byPath.contains(filter->path())) {
        if (!replace)
            return filter;
        displaced = byPath.take(filter->path());
    }
    byPath.insert(filter->path(), filter);
    seedFilter(filter);
    return displaced;
}

DBOpsUncommitedCacheFilter* DBOpsUncommitedCachePrivate::takeFilter(int kind, const UniPath& path)
{
    Locker lock(this);
    if (!lock.locked() || !filters_.contains(kind))
        return nullptr;
    return filters_[kind].take(path);
}

QList<DBOpsUncommitedCacheFilter*> DBOpsUncommitedCachePrivate::takeFilters(int kind, const QList<UniPath>& paths)
{
    QList<DBOpsUncommitedCacheFilter*> taken;
    Locker lock(this);
    if (!lock.locked() || !filters_.contains(kind))
        return taken;
    auto& byPath = filters_[kind];
    for (const UniPath& path : paths) {
        if (DBOpsUncommitedCacheFilter* filter = byPath.take(path))
            taken.append(filter);
    }
    return taken;
}

bool DBOpsUncommitedCachePrivate::hasFilter(int kind, const UniPath& path) const
{
    Locker lock(this);
    return lock.locked() && filters_.value(kind).contains(path);
}

int DBOpsUncommitedCachePrivate::filterCount(int kind) const
{
    Locker lock(this);
    return lock.locked() ? filters_.value(kind).size() : 0;
}

UniPath DBOpsUncommitedCachePrivate::searchFilterPath() const
{
    Locker lock(this);
    if (!lock.locked())
        return UniPath();
    const auto& byPath = filters_[DBOpsUncommitedCacheFilter::SearchKind];
    return byPath.isEmpty() ? UniPath() : byPath.begin().key();
}

QList<UniPath> DBOpsUncommitedCachePrivate::dynamicPathFilterPaths() const
{
    Locker lock(this);
    return lock.locked() ? filters_.value(DBOpsUncommitedCacheFilter::DynamicPathKind).keys() : QList<UniPath>();
}

void DBOpsUncommitedCachePrivate::flushFilter(DBOpsUncommitedCacheFilter* filter)
{
    const MediaList ins = filter->pendingIns;
    const MediaList outs = filter->pendingOuts;
    filter->pendingIns.clear();
    filter->pendingOuts.clear();
    if (!ins.isEmpty())
        emit filter->filteredIns(filter->path(), DBOpsUncommitedCacheFilter::withoutRepeats(ins), filter->data());
    if (!outs.isEmpty())
        emit filter->filteredOuts(filter->path(), DBOpsUncommitedCacheFilter::withoutRepeats(outs), filter->data());
}

void DBOpsUncommitedCachePrivate::beginBatch()
{
    Locker lock(this);
    if (!lock.locked() || batching_)
        return;
    for (DBOpsUncommitedCacheFilter* filter : orderedFilters()) {
        flushFilter(filter);
        filter->collecting = true;
    }
    batching_ = true;
}

void DBOpsUncommitedCachePrivate::endBatch()
{
    Locker lock(this);
    if (!lock.locked() || !batching_)
        return;
    for (DBOpsUncommitedCacheFilter* filter : orderedFilters()) {
        flushFilter(filter);
        filter->collecting = false;
    }
    batching_ = false;
}

void DBOpsUncommitedCachePrivate::runFilters(const MediaItem& item)
{
    Locker lock(this);
    if (!lock.locked())
        return;
    for (DBOpsUncommitedCacheFilter* filter : orderedFilters())
        filter->filterMediaItem(item);
}

void DBOpsUncommitedCachePrivate::runFilters(const MediaList& items)
{
    Locker lock(this);
    if (!lock.locked())
        return;
    for (DBOpsUncommitedCacheFilter* filter : orderedFilters())
        filter->filterMediaItems(items);
}

void DBOpsUncommitedCachePrivate::emitFilteredOuts(const MediaList& items)
{
    if (items.isEmpty())
        return;
    Locker lock(this);
    if (!lock.locked())
        return;
    const MediaList unique = DBOpsUncommitedCacheFilter::withoutRepeats(items);
    for (DBOpsUncommitedCacheFilter* filter : orderedFilters())
        emit filter->filteredOuts(filter->path(), unique, filter->data());
}

void DBOpsUncommitedCachePrivate::emitTakenOuts(const MediaList& items)
{
    if (items.isEmpty())
        return;
    Locker lock(this);
    if (!lock.locked())
        return;
    const MediaList unique = DBOpsUncommitedCacheFilter::withoutRepeats(items);
    for (DBOpsUncommitedCacheFilter* filter : orderedFilters()) {
        MediaList taken;
        for (const MediaItem& item : unique) {
            if (filter->takes(item))
                taken.append(item);
        }
        if (!taken.isEmpty())
            emit filter->filteredOuts(filter->path(), taken, filter->data());
    }
}

void DBOpsUncommitedCachePrivate::discardMediaItems(const MediaList& items)
{
    QList<QUuid> ids;
    ids.reserve(items.size());
    for (const MediaItem& item : items)
        ids.append(item.id());
    discardEdits(ids);
}

// ---- memory store ----

bool MemoryPrivate::open()
{
    if (open_)
        return true;
    cached_.clear();
    open_ = true;
    return true;
}

bool MemoryPrivate::close()
{
    cached_.clear();
    open_ = false;
    return true;
}

void MemoryPrivate::cacheMediaItems(const MediaList& items)
{
    beginBatch();
    for (const MediaItem& item : items) {
        cached_.insert(item.id(), item);
        runFilters(item);
    }
    endBatch();
}

void MemoryPrivate::withdrawMediaItems(const MediaList& items)
{
    for (const MediaItem& item : items)
        withdrawn_.insert(item.id(), item);
    emitFilteredOuts(items);
}

QList<QUuid> MemoryPrivate::discardEdits(const QList<QUuid>& ids)
{
    QList<QUuid> dropped;
    for (const QUuid& id : ids) {
        const bool held = cached_.remove(id) > 0;
        const bool withdrawn = withdrawn_.remove(id) > 0;
        if (held || withdrawn)
            dropped.append(id);
    }
    return dropped;
}

QList<QUuid> MemoryPrivate::abandonEdits(const QList<QUuid>& ids)
{
    // Withdrawn items were reported out when their removal started; cached ones may sit in
    // views that the catalogue will not confirm.
    MediaList cached;
    for (const QUuid& id : ids) {
        const auto it = cached_.constFind(id);
        if (it != cached_.constEnd())
            cached.append(it.value());
    }
    const QList<QUuid> dropped = discardEdits(ids);
    emitTakenOuts(cached);
    return dropped;
}

void MemoryPrivate::refilterAll()
{
    if (filterCount(DBOpsUncommitedCacheFilter::DynamicPathKind) + filterCount(DBOpsUncommitedCacheFilter::SearchKind)
        == 0)
        return;
    runFilters(cached_.values());
}

void MemoryPrivate::seedFilter(DBOpsUncommitedCacheFilter* filter)
{
    if (!hasAnyFilterUnlocked())
        return;
    for (const MediaItem& item : qAsConst(cached_))
        filter->filterMediaItem(item);
}

// ---- SQLite stores ----

namespace {

const QString searchTableSql
    = QStringLiteral("CREATE VIRTUAL TABLE Search USING fts4(EditId, Attributes, tokenize=unicode61)");

QString itemAttributesText(const MediaItem& item)
{
    if (item.type() != MediaItem::ImageItemType)
        return QString();
    return imageSearchWords(item).join(QLatin1Char(' '));
}

QString idText(const QUuid& id)
{
    return id.toString(QUuid::WithBraces);
}

} // namespace

SqlCachePrivate::SqlCachePrivate(const QString& baseName)
{
    static QAtomicInt counter;
    connectionName_ = QStringLiteral("%1_%2").arg(baseName).arg(counter.fetchAndAddOrdered(1) + 1);
}

SqlCachePrivate::~SqlCachePrivate()
{
    // The handle is released; the named connection is removed only by close.
    db_ = QSqlDatabase();
}

bool SqlCachePrivate::fail(const QString& what, const QString& error)
{
    logMessage(
        QStringLiteral("[Error] - [DB] - Uncommitted cache %1: %2 failed: %3").arg(connectionName_, what, error));
    return false;
}

bool SqlCachePrivate::exec(const QString& sql)
{
    QSqlQuery query(db_);
    if (query.exec(sql))
        return true;
    return fail(sql, query.lastError().text());
}

void SqlCachePrivate::closeConnection()
{
    if (!db_.isValid())
        return;
    db_.close();
    db_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(connectionName_);
}

bool SqlCachePrivate::close()
{
    closeConnection();
    return true;
}

bool SqlCachePrivate::openConnection()
{
    db_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName_);
    db_.setDatabaseName(QStringLiteral(":memory:"));
    if (!db_.open()) {
        fail(QStringLiteral("open"), db_.lastError().text());
        closeConnection();
        return false;
    }
    if (!exec(QStringLiteral("PRAGMA synchronous=NORMAL")) || !exec(QStringLiteral("PRAGMA journal_mode=OFF"))
        || !exec(searchTableSql)) {
        closeConnection();
        return false;
    }
    return true;
}

QList<QUuid> SqlCachePrivate::editIds(const QString& sql) const
{
    QList<QUuid> ids;
    if (!db_.isValid())
        return ids;
    QSqlQuery query(db_);
    if (!query.exec(sql))
        return ids;
    while (query.next())
        ids.append(QUuid(query.value(0).toString()));
    return ids;
}

DatabasePrivate::DatabasePrivate() : SqlCachePrivate(QStringLiteral("SearchFilterDBCache_Database")) {}

bool DatabasePrivate::open()
{
    if (isOpen())
        return true;
    columns_.clear();
    placeholders_.clear();
    if (!openConnection())
        return false;

    attributes_ = {MediaItemPropertyID::MPR_FStop, MediaItemPropertyID::MPR_ISO, MediaItemPropertyID::MPR_ExposureTime,
                   MediaItemPropertyID::MPR_ContactEMail};
    const QVector<int>& types = databaseAttributeTypes();
    QStringList definitions;
    QStringList indexDefinitions;
    for (MediaItemPropertyID id : qAsConst(attributes_)) {
        const int index = int(id) - int(MediaItemPropertyID::MPR_CopyName);
        const int type = index >= 0 && index < types.size() ? types.at(index) : int(QMetaType::QString);
        QString sqlType = QStringLiteral("text");
        QString collation = QStringLiteral("collate nocase");
        if (type == QMetaType::Float || type == QMetaType::Double) {
            sqlType = QStringLiteral("real");
            collation.clear();
        } else if (type == QMetaType::Int || type == QMetaType::LongLong) {
            sqlType = QStringLiteral("integer");
            collation.clear();
        }
        const QString name = QStringLiteral("C%1").arg(quint32(id));
        definitions.append(QStringLiteral("%1 %2 %3").arg(name, sqlType, collation));
        indexDefinitions.append(QStringLiteral("%1 %2").arg(name, collation));
        columns_.append(name);
        placeholders_.append(QLatin1Char(':') + name);
    }
    const QString editsSql = QStringLiteral("CREATE TABLE Edits (EditId text NOT NULL PRIMARY KEY, SearchId integer "
                                            "NOT NULL, Path TEXT NOT NULL COLLATE NOCASE, %1) WITHOUT ROWID")
                                 .arg(definitions.join(QLatin1Char(',')));
    logVerbose(QStringLiteral(">>>>>> ") + editsSql);
    bool ok = exec(editsSql) && exec(QStringLiteral("CREATE INDEX IdxEdits_Path ON Edits (Path COLLATE NOCASE)"));
    for (int i = 0; ok && i < indexDefinitions.size(); ++i)
        ok = exec(QStringLiteral("CREATE INDEX IdxEdits_%1 ON Edits (%2)").arg(i + 1).arg(indexDefinitions.at(i)));
    if (ok) {
        QSqlQuery plan(db_);
        ok = plan.exec(QStringLiteral("EXPLAIN QUERY PLAN SELECT EditId FROM Edits WHERE Path LIKE 'a%' AND %1 LIKE "
                                      "'1%' AND %2 LIKE 'a%'")
                           .arg(columns_.at(2), columns_.at(3)));
        if (!ok)
            fail(QStringLiteral("query plan"), plan.lastError().text());
        while (ok && plan.next()) {
            const QSqlRecord row = plan.record();
            QStringList values;
            for (int c = 0; c < row.count(); ++c)
                values.append(row.value(c).toString());
            logVerbose(QStringLiteral(">>>>>>>>>>>>>>>>> ") + values.join(QLatin1Char(' ')));
        }
    }
    if (!ok)
        closeConnection();
    return ok;
}

void DatabasePrivate::cacheMediaItems(const MediaList& items)
{
    if (!isOpen() || items.isEmpty())
        return;
    QSqlQuery insertSearch(db_);
    QSqlQuery insertEdit(db_);
    QSqlQuery deleteSearch(db_);
    QSqlQuery deleteEdit(db_);
    const bool prepared
        = insertSearch.prepare(QStringLiteral("INSERT INTO Search (EditId, Attributes) VALUES (:editid, :attributes)"))
        && insertEdit.prepare(QStringLiteral("INSERT INTO Edits (EditId, SearchId, Path, %1) VALUES (:editid, "
                                             ":searchid, :path, %2)")
                                  .arg(columns_.join(QLatin1Char(',')), placeholders_.join(QLatin1Char(','))))
        && deleteSearch.prepare(
            QStringLiteral("DELETE FROM Search WHERE rowid = (SELECT SearchId FROM Edits WHERE EditId = :editid)"))
        && deleteEdit.prepare(QStringLiteral("DELETE FROM Edits WHERE EditId = :editid"));
    if (!prepared) {
        fail(QStringLiteral("preparing the cache statements"), db_.lastError().text());
        return;
    }
    if (!db_.transaction()) {
        fail(QStringLiteral("begin"), db_.lastError().text());
        return;
    }
    for (const MediaItem& item : items) {
        const QString id = idText(item.id());
        // An edit cached again replaces its rows.
        deleteSearch.bindValue(QStringLiteral(":editid"), id);
        deleteEdit.bindValue(QStringLiteral(":editid"), id);
        QSqlQuery* failed = nullptr;
        if (!deleteSearch.exec())
            failed = &deleteSearch;
        else if (!deleteEdit.exec())
            failed = &deleteEdit;
        if (!failed) {
            insertSearch.bindValue(QStringLiteral(":editid"), id);
            insertSearch.bindValue(QStringLiteral(":attributes"), itemAttributesText(item));
            if (!insertSearch.exec() || !insertSearch.lastInsertId().isValid())
                failed = &insertSearch;
        }
        if (!failed) {
            insertEdit.bindValue(QStringLiteral(":editid"), id);
            insertEdit.bindValue(QStringLiteral(":searchid"), insertSearch.lastInsertId());
            insertEdit.bindValue(QStringLiteral(":path"), item.mediaFile().folder().toString());
            for (int i = 0; i < attributes_.size(); ++i) {
                const QVariant value = item.property(attributes_.at(i));
                insertEdit.bindValue(placeholders_.at(i), value.isValid() ? value : QVariant(QVariant::String));
            }
            if (!insertEdit.exec())
                failed = &insertEdit;
        }
        if (failed) {
            fail(QStringLiteral("caching %1").arg(id), failed->lastError().text());
            db_.rollback();
            return;
        }
    }
    if (!db_.commit()) {
        fail(QStringLiteral("commit"), db_.lastError().text());
        db_.rollback();
    }
}

QList<QUuid> DatabasePrivate::discardEdits(const QList<QUuid>& ids)
{
    if (ids.isEmpty() || !isOpen())
        return {};
    QSqlQuery deleteSearch(db_);
    QSqlQuery deleteEdit(db_);
    if (!deleteSearch.prepare(
            QStringLiteral("DELETE FROM Search WHERE rowid = (SELECT SearchId FROM Edits WHERE EditId = :editid)"))
        || !deleteEdit.prepare(QStringLiteral("DELETE FROM Edits WHERE EditId = :editid"))) {
        fail(QStringLiteral("preparing the discard statements"), db_.lastError().text());
        return {};
    }
    if (!db_.transaction()) {
        fail(QStringLiteral("begin"), db_.lastError().text());
        return {};
    }
    QList<QUuid> dropped;
    for (const QUuid& id : ids) {
        deleteSearch.bindValue(QStringLiteral(":editid"), idText(id));
        deleteEdit.bindValue(QStringLiteral(":editid"), idText(id));
        QSqlQuery* failed = !deleteSearch.exec() ? &deleteSearch : (!deleteEdit.exec() ? &deleteEdit : nullptr);
        if (failed) {
            fail(QStringLiteral("discarding %1").arg(idText(id)), failed->lastError().text());
            db_.rollback();
            return {};
        }
        if (deleteEdit.numRowsAffected() > 0)
            dropped.append(id);
    }
    if (!db_.commit()) {
        fail(QStringLiteral("commit"), db_.lastError().text());
        db_.rollback();
        return {};
    }
    return dropped;
}

QList<QUuid> DatabasePrivate::cachedEditIds() const
{
    return editIds(QStringLiteral("SELECT Editid FROM Edits"));
}

FTSDatabasePrivate::FTSDatabasePrivate() : SqlCachePrivate(QStringLiteral("SearchFilterDBCache_FTSDatabase")) {}

bool FTSDatabasePrivate::open()
{
    if (isOpen())
        return true;
    if (!openConnection())
        return false;
    rowIds_.clear();
    return true;
}

bool FTSDatabasePrivate::close()
{
    closeConnection();
    rowIds_.clear();
    return true;
}

void FTSDatabasePrivate::cacheMediaItems(const MediaList& items)
{
    if (!isOpen() || items.isEmpty())
        return;
    QSqlQuery insert(db_);
    QSqlQuery update(db_);
    if (!insert.prepare(QStringLiteral("INSERT INTO Search (EditId, Attributes) VALUES (:editid, :attributes)"))
        || !update.prepare(QStringLiteral("UPDATE Search SET Attributes = :attributes WHERE rowid = :rowid"))) {
        fail(QStringLiteral("preparing the cache statements"), db_.lastError().text());
        return;
    }
    if (!db_.transaction()) {
        fail(QStringLiteral("begin"), db_.lastError().text());
        return;
    }
    const QHash<QUuid, qint64> before = rowIds_;
    for (const MediaItem& item : items) {
        const QString attributes = itemAttributesText(item);
        const auto it = rowIds_.constFind(item.id());
        QSqlQuery* failed = nullptr;
        if (it == rowIds_.constEnd()) {
            insert.bindValue(QStringLiteral(":editid"), idText(item.id()));
            insert.bindValue(QStringLiteral(":attributes"), attributes);
            if (insert.exec() && insert.lastInsertId().isValid())
                rowIds_.insert(item.id(), insert.lastInsertId().toLongLong());
            else
                failed = &insert;
        } else {
            update.bindValue(QStringLiteral(":rowid"), it.value());
            update.bindValue(QStringLiteral(":attributes"), attributes);
            if (!update.exec())
                failed = &update;
        }
        if (failed) {
            fail(QStringLiteral("caching %1").arg(idText(item.id())), failed->lastError().text());
            db_.rollback();
            rowIds_ = before;
            return;
        }
    }
    if (!db_.commit()) {
        fail(QStringLiteral("commit"), db_.lastError().text());
        db_.rollback();
        rowIds_ = before;
    }
}

QList<QUuid> FTSDatabasePrivate::discardEdits(const QList<QUuid>& ids)
{
    if (ids.isEmpty() || !isOpen())
        return {};
    QSqlQuery remove(db_);
    if (!remove.prepare(QStringLiteral("DELETE FROM Search WHERE rowid = :rowid"))) {
        fail(QStringLiteral("preparing the discard statement"), db_.lastError().text());
        return {};
    }
    if (!db_.transaction()) {
        fail(QStringLiteral("begin"), db_.lastError().text());
        return {};
    }
    const QHash<QUuid, qint64> before = rowIds_;
    QList<QUuid> dropped;
    for (const QUuid& id : ids) {
        const auto it = rowIds_.constFind(id);
        if (it == rowIds_.constEnd())
            continue;
        remove.bindValue(QStringLiteral(":rowid"), it.value());
        if (!remove.exec()) {
            fail(QStringLiteral("discarding %1").arg(idText(id)), remove.lastError().text());
            db_.rollback();
            rowIds_ = before;
            return {};
        }
        rowIds_.remove(id);
        dropped.append(id);
    }
    if (!db_.commit()) {
        fail(QStringLiteral("commit"), db_.lastError().text());
        db_.rollback();
        rowIds_ = before;
        return {};
    }
    return dropped;
}

QList<QUuid> FTSDatabasePrivate::cachedEditIds() const
{
    return editIds(QStringLiteral("SELECT Editid FROM Search"));
}
