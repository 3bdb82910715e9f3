#include "FrameworkLib/db/DBQuery.h"

#include "FrameworkLib/db/DBQueryWatcher.h"
#include "FrameworkLib/db/StatementCache.h"

#include <QCoreApplication>
#include <QMutex>
#include <QMutexLocker>
#include <QSqlError>
#include <QSqlRecord>

#include <atomic>

namespace {

QString errorTextOf(const QSqlQuery& query)
{
    const QSqlError error = query.lastError();
    return error.databaseText().isEmpty() ? error.text() : error.databaseText();
}

} // namespace

struct DBQuery::Data
{
    QStringList sqlTexts;
    BasicQueryGroup statements;
    Logic logic;
    int currentIndex = -1;
    QHash<QString, QVariant> values;
    QSqlQuery current{QSqlDatabase()};
    QList<DBQueryWatcher*> watchers; // not owned; each removes itself before it goes
    mutable QMutex stateLock; // guards state, watchers, the error texts and posting
    quint32 state = DBQueryState::New;
    int priority = kDefaultPriority;
    int fetchBatchSize = kFetchBatchSize;
    std::atomic<bool> fetchInProgress{false};
    StatementCache statementSource = StatementCache::create();
    quint32 mode = 0;
    mutable QMutex resultsLock; // guards delivered; taken inside stateLock
    // The batches of the fetch under way, so that a watcher attached meanwhile gets them too.
    QList<DBQueryRows> delivered;
    QString errorStatement;
    QString errorText;

    // Caller holds stateLock.
    void post(int kind, bool withRows = false, const DBQueryRows& rows = DBQueryRows(), const QString& text = QString())
    {
        for (DBQueryWatcher* watcher : watchers)
            QCoreApplication::postEvent(watcher, new DBQueryCallOutEvent(this, kind, withRows, rows, text));
    }
};

void registerDBQueryTypes()
{
    static const bool registered = [] {
        qRegisterMetaType<DBQuery>("DBQuery");
        qRegisterMetaType<DBQueryRows>("DBQueryRows");
        qRegisterMetaType<QVector<QList<QVariant>>>("QVector<QList<QVariant> >");
        return true;
    }();
    (void)registered;
}

DBQuery::DBQuery() : d_(std::make_shared<Data>()) {}

DBQuery::DBQuery(const QString& sql, int priority) : d_(std::make_shared<Data>())
{
    d_->sqlTexts << sql;
    d_->priority = priority;
    d_->mode = modeOf(sql);
}

DBQuery::DBQuery(const QStringList& sqlTexts, const Logic& logic, int priority) : d_(std::make_shared<Data>())
{
    d_->sqlTexts = sqlTexts;
    d_->logic = logic;
    d_->priority = priority;
    for (const QString& sql : sqlTexts)
        d_->mode |= modeOf(sql);
}

quint32 DBQuery::modeOf(const QString& sql)
{
    return sql.trimmed().startsWith(QLatin1String("SELECT"), Qt::CaseInsensitive) ? DBQueryRead : DBQueryWrite;
}

int DBQuery::priority() const
{
    return d_->priority;
}

quint32 DBQuery::mode() const
{
    return d_->mode;
}

quint32 DBQuery::state() const
{
    QMutexLocker lock(&d_->stateLock);
    return d_->state;
}

bool DBQuery::isCanceled() const
{
    return state() & DBQueryState::Canceled;
}

bool DBQuery::hasRows() const
{
    return state() & DBQueryState::RowsPending;
}

bool DBQuery::isFailed() const
{
    return state() & DBQueryState::Failed;
}

QSqlQuery DBQuery::current() const
{
    return d_->current;
}

int DBQuery::fetchBatchSize() const
{
    return d_->fetchBatchSize;
}

void DBQuery::setFetchBatchSize(int size)
{
    d_->fetchBatchSize = size;
}

bool DBQuery::isEmpty() const
{
    return d_->sqlTexts.isEmpty();
}

bool DBQuery::isMultiple() const
{
    return d_->sqlTexts.size() > 1;
}

QString DBQuery::errorStatement() const
{
    QMutexLocker lock(&d_->stateLock);
    return d_->errorStatement;
}

QString DBQuery::errorText() const
{
    QMutexLocker lock(&d_->stateLock);
    return d_->errorText;
}

bool DBQuery::prepare(const StatementCache& cache)
{
    if (!cache.isUsable() || d_->sqlTexts.isEmpty()) {
        QMutexLocker lock(&d_->stateLock);
        d_->errorStatement = d_->sqlTexts.value(0);
        d_->errorText = d_->sqlTexts.isEmpty() ? QStringLiteral("the query has no statement")
                                               : QStringLiteral("the database connection is not open");
        return false;
    }
    {
        QMutexLocker lock(&d_->stateLock);
        if (!(d_->state & DBQueryState::New))
            return false;
        d_->statementSource = cache;
    }
    // Statements are made without the lock: a cancel from another thread need not wait.
    StatementCache source = cache;
    QList<QSqlQuery> statements;
    for (const QString& sql : d_->sqlTexts) {
        bool ok = false;
        QSqlQuery statement = source.acquire(sql, &ok);
        if (!ok) {
            QMutexLocker lock(&d_->stateLock);
            d_->errorStatement = sql;
            d_->errorText = errorTextOf(statement);
            // Holds no handle on the connection: it may close before the query goes.
            d_->statementSource = StatementCache::create();
            return false;
        }
        statements.append(statement);
    }
    QMutexLocker lock(&d_->stateLock);
    d_->statements.queries = statements;
    d_->state = (d_->state & ~quint32(DBQueryState::New)) | DBQueryState::Prepared;
    return true;
}

bool DBQuery::run(const QHash<QString, QVariant>& values)
{
    return runSteps(values, false);
}

bool DBQuery::runAgain(const QHash<QString, QVariant>& values)
{
    {
        QMutexLocker lock(&d_->stateLock);
        const quint32 state = d_->state;
        if ((state & (DBQueryState::New | DBQueryState::Running | DBQueryState::Fetching | DBQueryState::Canceled))
            || !(state & DBQueryState::Started))
            return false;
        d_->state = (state
                     & ~quint32(DBQueryState::Finished | DBQueryState::Failed | DBQueryState::RowsPending
                                | DBQueryState::Fetched | DBQueryState::Sealed))
            | DBQueryState::Prepared;
    }
    return runSteps(values, true);
}

bool DBQuery::runSteps(const QHash<QString, QVariant>& values, bool quiet)
{
    Data& d = *d_;
    {
        QMutexLocker lock(&d.stateLock);
        const quint32 mask
            = DBQueryState::Prepared | DBQueryState::Running | DBQueryState::Finished | DBQueryState::Canceled;
        if ((d.state & mask) != DBQueryState::Prepared)
            return false;
        d.state = (d.state & ~quint32(DBQueryState::Prepared)) | DBQueryState::Running | DBQueryState::Started;
        if (!quiet)
            d.post(DBQueryCallOutEvent::Started);
    }
    d.values = values;
    d.currentIndex = -1;
    const int count = d.statements.queries.size();
    enum Outcome
    {
        Completed,
        Aborted,
        StatementFailed,
        CanceledMidway
    } outcome
        = Completed;
    QString failedStatement, failedText;
    for (;;) {
        if (d.logic) {
            d.currentIndex = d.logic(d.statements, d.currentIndex, d.values);
        } else {
            if (d.currentIndex < count)
                ++d.currentIndex;
            if (d.currentIndex < count && !d.values.isEmpty()) {
                QSqlQuery& statement = d.statements.queries[d.currentIndex];
                for (auto it = d.values.constBegin(); it != d.values.constEnd(); ++it)
                    statement.bindValue(it.key(), it.value(), QSql::In);
            }
        }
        if (d.currentIndex == count)
            break;
        if (d.currentIndex < 0 || d.currentIndex > count) {
            outcome = Aborted;
            failedStatement = d.sqlTexts.value(qBound(0, d.currentIndex, count - 1));
            failedText = QStringLiteral("the step logic chose statement %1 of %2").arg(d.currentIndex).arg(count);
            break;
        }
        d.current = d.statements.queries[d.currentIndex];
        const bool executed = d.current.exec();
        bool canceled = false;
        {
            QMutexLocker lock(&d.stateLock);
            canceled = d.state & DBQueryState::Canceled;
        }
        if (!executed) {
            outcome = StatementFailed;
            failedStatement = d.sqlTexts.value(d.currentIndex);
            failedText = errorTextOf(d.current);
            break;
        }
        if (canceled) {
            outcome = CanceledMidway;
            break;
        }
    }
    bool rows = false;
    if (outcome == Completed && !quiet)
        rows = d.current.next();
    QMutexLocker lock(&d.stateLock);
    d.state = (d.state & ~quint32(DBQueryState::Running)) | DBQueryState::Finished;
    // A cancel that came after the last check still wins: its watchers heard canceled.
    if (outcome == CanceledMidway || (d.state & DBQueryState::Canceled))
        return false;
    if (outcome != Completed) {
        d.state |= DBQueryState::Failed;
        d.errorStatement = failedStatement;
        d.errorText = failedText;
    } else if (rows) {
        d.state |= DBQueryState::RowsPending;
    }
    if (!quiet)
        d.post(DBQueryCallOutEvent::Finished, rows);
    return outcome == Completed;
}

bool DBQuery::cancel()
{
    Data& d = *d_;
    QMutexLocker lock(&d.stateLock);
    const quint32 state = d.state;
    if (state & (DBQueryState::Canceled | DBQueryState::Committed | DBQueryState::FailReported | DBQueryState::Sealed))
        return false;
    // A query that has not begun to run can be canceled only while it waits for a reader:
    // every write that was queued is written.
    if ((state & DBQueryState::New) && !(state & DBQueryState::Queued))
        return false;
    if ((state & DBQueryState::Fetching) && !(state & DBQueryState::Fetched))
        d.fetchInProgress.store(false);
    d.state |= DBQueryState::Canceled;
    d.post(DBQueryCallOutEvent::Canceled);
    return true;
}

bool DBQuery::startFetching()
{
    QMutexLocker lock(&d_->stateLock);
    const quint32 state = d_->state;
    if (!(state & DBQueryState::RowsPending) || (state & (DBQueryState::Fetching | DBQueryState::Canceled)))
        return false;
    d_->state |= DBQueryState::Fetching;
    return true;
}

bool DBQuery::fetchBatch()
{
    Data& d = *d_;
    {
        QMutexLocker lock(&d.stateLock);
        if (!(d.state & DBQueryState::Fetching) || (d.state & DBQueryState::Canceled))
            return false;
        d.fetchInProgress.store(true);
    }
    DBQueryRows batch;
    const int batchSize = qMax(1, d.fetchBatchSize);
    batch.reserve(batchSize);
    bool more = false;
    for (;;) {
        if (!d.fetchInProgress.exchange(true))
            break; // a cancel cleared it: what was collected is not delivered
        const QSqlRecord record = d.current.record();
        more = d.current.next();
        if (record.isEmpty())
            break;
        QList<QVariant> row;
        row.reserve(record.count());
        for (int i = 0; i < record.count(); ++i)
            row.append(record.value(i));
        batch.append(row);
        if (batch.size() >= batchSize || !more) {
            QMutexLocker lock(&d.stateLock);
            {
                QMutexLocker results(&d.resultsLock);
                d.delivered.append(batch);
            }
            d.post(DBQueryCallOutEvent::ResultsAvailable, false, batch);
            d.fetchInProgress.store(false);
            return more;
        }
    }
    d.fetchInProgress.store(false);
    return false;
}

bool DBQuery::finishFetching()
{
    Data& d = *d_;
    QMutexLocker lock(&d.stateLock);
    if (!(d.state & DBQueryState::Fetching) || (d.state & DBQueryState::Canceled))
        return false;
    d.state = (d.state & ~quint32(DBQueryState::RowsPending | DBQueryState::Fetching | DBQueryState::Fetched))
        | DBQueryState::Fetched;
    {
        QMutexLocker results(&d.resultsLock);
        d.delivered.clear();
    }
    d.post(DBQueryCallOutEvent::ResultsFetched);
    return true;
}

void DBQuery::finishStatements()
{
    for (QSqlQuery& statement : d_->statements.queries)
        statement.finish();
    d_->current.finish();
}

void DBQuery::markQueued(bool write)
{
    QMutexLocker lock(&d_->stateLock);
    d_->state |= write ? DBQueryState::WriteQueued : DBQueryState::Queued;
}

bool DBQuery::seal()
{
    QMutexLocker lock(&d_->stateLock);
    if (d_->state & DBQueryState::Canceled)
        return false;
    d_->state |= DBQueryState::Sealed;
    return true;
}

bool DBQuery::markCommitted()
{
    Data& d = *d_;
    QMutexLocker lock(&d.stateLock);
    if (d.state & DBQueryState::Committed)
        return true;
    const quint32 state = d.state;
    if (!(state & DBQueryState::Finished)
        || (state & (DBQueryState::Fetching | DBQueryState::Canceled | DBQueryState::Failed)))
        return false;
    d.state |= DBQueryState::Committed;
    d.post(DBQueryCallOutEvent::Commited);
    return true;
}

bool DBQuery::markFailed(const QString& statement, const QString& text)
{
    Data& d = *d_;
    QMutexLocker lock(&d.stateLock);
    if (d.state & (DBQueryState::Canceled | DBQueryState::Committed | DBQueryState::FailReported))
        return false;
    d.state |= DBQueryState::Failed | DBQueryState::FailReported;
    d.errorStatement = statement;
    d.errorText = text;
    d.post(DBQueryCallOutEvent::Failed, false, DBQueryRows(), text);
    return true;
}

bool DBQuery::abandon()
{
    Data& d = *d_;
    QMutexLocker lock(&d.stateLock);
    if (d.state & (DBQueryState::Canceled | DBQueryState::Committed | DBQueryState::FailReported))
        return false;
    d.fetchInProgress.store(false);
    d.state |= DBQueryState::Canceled;
    d.post(DBQueryCallOutEvent::Canceled);
    return true;
}

bool DBQuery::release()
{
    Data& d = *d_;
    QMutexLocker lock(&d.stateLock);
    if (d.state & (DBQueryState::Running | DBQueryState::Fetching))
        return false;
    if (d.state & DBQueryState::New) {
        // A failed prepare leaves its marks and error; the next run starts clean.
        d.state = DBQueryState::New;
        return true;
    }
    if (!d.statementSource.isUsable())
        return false;
    for (QSqlQuery& statement : d.statements.queries)
        d.statementSource.release(statement);
    d.statements.queries.clear();
    d.current = QSqlQuery(QSqlDatabase());
    d.statementSource = StatementCache::create();
    d.state = DBQueryState::New;
    {
        QMutexLocker results(&d.resultsLock);
        d.delivered.clear();
    }
    return true;
}

void DBQuery::addWatcher(DBQueryWatcher* watcher)
{
    Data& d = *d_;
    QMutexLocker lock(&d.stateLock);
    // Replays what the others heard, the final call-out last.
    const quint32 state = d.state;
    auto replay = [&](int kind, const DBQueryRows& rows = DBQueryRows(), const QString& text = QString()) {
        QCoreApplication::postEvent(watcher, new DBQueryCallOutEvent(&d, kind, false, rows, text));
    };
    if (state & DBQueryState::Started)
        replay(DBQueryCallOutEvent::Started);
    if (state & DBQueryState::Finished)
        replay(DBQueryCallOutEvent::Finished);
    if (state & DBQueryState::Fetching) {
        DBQueryRows rows;
        {
            QMutexLocker results(&d.resultsLock);
            for (const DBQueryRows& batch : d.delivered)
                rows += batch;
        }
        if (!rows.isEmpty())
            replay(DBQueryCallOutEvent::ResultsAvailable, rows);
    } else if (state & DBQueryState::Fetched) {
        replay(DBQueryCallOutEvent::ResultsFetched);
    }
    if (state & DBQueryState::Canceled)
        replay(DBQueryCallOutEvent::Canceled);
    else if (state & DBQueryState::Committed)
        replay(DBQueryCallOutEvent::Commited);
    else if (state & DBQueryState::FailReported)
        replay(DBQueryCallOutEvent::Failed, DBQueryRows(), d.errorText);
    d.watchers.append(watcher);
}

void DBQuery::removeWatcher(DBQueryWatcher* watcher)
{
    QMutexLocker lock(&d_->stateLock);
    d_->watchers.removeAll(watcher);
}

DBQueryCallOutEvent::DBQueryCallOutEvent(const void* identity_, int kind_, bool withRows_, const DBQueryRows& rows_,
                                         const QString& text_)
    : QEvent(callOutType()), identity(identity_), kind(kind_), withRows(withRows_), rows(rows_), text(text_)
{}

QEvent::Type DBQueryCallOutEvent::callOutType()
{
    static const QEvent::Type type = QEvent::Type(QEvent::registerEventType());
    return type;
}

QueryGroup::QueryGroup(const DBQuery& query, const QHash<QString, QVariant>& values, int priority_, const QUuid& key_)
    : priority(priority_), key(key_)
{
    add(query, values);
}

void QueryGroup::add(const DBQuery& query, const QHash<QString, QVariant>& values)
{
    queries.append(QueryGroupEntry{query, values});
    priority = qMin(priority, query.priority());
    mode |= query.mode();
}

QList<QueryGroup> QueryGroup::split(const QueryGroup& group, int maxSize)
{
    QList<QueryGroup> pieces;
    if (maxSize <= 0)
        return pieces;
    if (!group.splittable) {
        pieces.append(group);
        return pieces;
    }
    // Pieces keep the group's marks: a must-run group stays must-run in every piece.
    QueryGroup piece = group;
    piece.queries.clear();
    for (const QueryGroupEntry& entry : group.queries) {
        piece.queries.append(entry);
        if (piece.queries.size() >= maxSize) {
            pieces.append(piece);
            piece.queries.clear();
        }
    }
    if (!piece.queries.isEmpty())
        pieces.append(piece);
    return pieces;
}
