#include "FrameworkLib/db/DBQueryProcessor.h"

#include "FrameworkLib/core/ApplicationLog.h"
#include "FrameworkLib/db/DBConnection.h"

#include <QMutexLocker>
#include <QSqlError>
#include <QSqlQuery>

namespace {

const int kUrgentPriority = -100;
const int kKeyedPriority = 25;

QString errorTextOf(const QSqlQuery& query)
{
    const QSqlError error = query.lastError();
    return error.databaseText().isEmpty() ? error.text() : error.databaseText();
}

void logFailure(const char* who, const DBQuery& query)
{
    logMessage(QStringLiteral("%1: query failed; its changes were not kept. Statement: %2 Database text: %3")
                   .arg(QLatin1String(who), query.errorStatement(), query.errorText()));
}

} // namespace

// ---------------------------------------------------------------------------------------
// DBQueryProcessor

DBQueryProcessor::DBQueryProcessor(const std::shared_ptr<DBThread>& thread)
    : thread_(thread), ownCache_(StatementCache::create())
{
    registerDBQueryTypes();
    moveToThread(thread.get());
    connect(thread.get(), &QThread::started, this, &DBQueryProcessor::onThreadStarted, Qt::DirectConnection);
    connect(thread.get(), &DBThread::aboutToFinish, this, &DBQueryProcessor::flushAll, Qt::DirectConnection);
    thread->setController(this);
}

DBQueryProcessor::~DBQueryProcessor() = default;

void DBQueryProcessor::startThread()
{
    if (const std::shared_ptr<DBThread> thread = thread_.lock())
        thread->start(QThread::InheritPriority);
}

void DBQueryProcessor::canStop(bool& canStop)
{
    canStop = isQueueEmpty();
}

void DBQueryProcessor::requestExtract(bool force)
{
    const std::shared_ptr<DBThread> thread = thread_.lock();
    if (thread && !thread->isIdle() && !force)
        return;
    QMetaObject::invokeMethod(this, "extract", Qt::QueuedConnection);
}

void DBQueryProcessor::extract()
{
    if (isStopping())
        return;
    takeAndRun();
}

bool DBQueryProcessor::isQueueEmpty() const
{
    QMutexLocker lock(&queueLock_);
    return queue_.isEmpty();
}

bool DBQueryProcessor::takeAndRunTail(const QString& trail)
{
    QueryGroup group;
    int remaining = 0;
    {
        QMutexLocker lock(&queueLock_);
        if (queue_.isEmpty()) {
            if (const std::shared_ptr<DBThread> thread = lockThread())
                thread->setIdle(true);
            return false;
        }
        group = queue_.takeLast();
        remaining = queue_.size();
    }
    const int size = group.queries.size();
    setActivity(QStringLiteral("Executing query group. Size: %1 Queue size: %2.").arg(size).arg(remaining) + trail);
    const int errors = runGroup(group);
    setActivity(QStringLiteral("Executed query group. Size = %1. Errors: %2 Queue size: %3.")
                    .arg(size)
                    .arg(errors)
                    .arg(remaining)
                + trail);
    return true;
}

int DBQueryProcessor::runGroup(QueryGroup& group)
{
    if (const std::shared_ptr<DBThread> thread = thread_.lock())
        thread->setIdle(false);
    const int errors = execQueryGroup(group);
    requestExtract(true);
    return errors;
}

bool DBQueryProcessor::isStopping() const
{
    const std::shared_ptr<DBThread> thread = thread_.lock();
    return !thread || thread->isQuitting();
}

StatementCache DBQueryProcessor::currentStatementCache() const
{
    const std::shared_ptr<DBThread> thread = thread_.lock();
    if (thread && !thread->mainStatementCache().isNull())
        return thread->mainStatementCache();
    return ownCache_;
}

void DBQueryProcessor::setActivity(const QString& text)
{
    if (const std::shared_ptr<DBThread> thread = thread_.lock())
        thread->setActivity(QStringList{text});
}

void DBQueryProcessor::fetchAll(DBQuery query)
{
    if (!query.hasRows())
        return;
    query.startFetching();
    for (;;) {
        const std::shared_ptr<DBThread> thread = thread_.lock();
        if (!thread || thread->isQuitting() || !query.fetchBatch())
            break;
    }
    query.finishFetching();
    emit resultsFetched(query);
}

void DBQueryProcessor::stopThread()
{
    if (keptThread_)
        return;
    keptThread_ = thread_.lock();
    if (keptThread_)
        keptThread_->quitNow();
}

bool DBQueryProcessor::isThreadRunning() const
{
    const std::shared_ptr<DBThread> thread = thread_.lock();
    return thread && thread->isRunning();
}

// ---------------------------------------------------------------------------------------
// DBReader

DBReader::DBReader(const std::shared_ptr<DBThread>& thread) : DBQueryProcessor(thread)
{
    startThread();
}

DBReader::~DBReader()
{
    QList<QueryGroup> left;
    {
        QMutexLocker lock(&queueLock_);
        left.swap(queue_);
    }
    for (const QueryGroup& group : left)
        for (const QueryGroupEntry& entry : group.queries)
            DBQuery(entry.query).abandon();
}

bool DBReader::enqueue(const QueryGroup& group)
{
    for (const QueryGroupEntry& entry : group.queries)
        DBQuery(entry.query).markQueued(false);
    {
        QMutexLocker lock(&queueLock_);
        if (!closed_) {
            int place = 0;
            while (place < queue_.size() && queue_[place].priority > group.priority)
                ++place;
            queue_.insert(place, group);
            requestExtract(false);
            return true;
        }
    }
    for (const QueryGroupEntry& entry : group.queries)
        DBQuery(entry.query).abandon();
    return false;
}

bool DBReader::takeAndRun()
{
    return takeAndRunTail(QString());
}

int DBReader::execQueryGroup(QueryGroup& group)
{
    int errors = 0;
    const StatementCache cache = currentStatementCache();
    while (!group.queries.isEmpty()) {
        if (isStopping()) {
            // The rest of a group stopped midway will not run.
            for (const QueryGroupEntry& entry : group.queries)
                DBQuery(entry.query).abandon();
            group.queries.clear();
            break;
        }
        const QueryGroupEntry entry = group.queries.takeFirst();
        DBQuery query = entry.query;
        if (query.isCanceled())
            continue; // canceled while queued; it heard canceled then
        if (!query.prepare(cache)) {
            ++errors;
            query.markFailed(query.errorStatement(), query.errorText());
            logFailure("DBReader", query);
        } else if (query.run(entry.values)) {
            fetchAll(query);
        } else if (!query.isCanceled()) {
            ++errors;
            query.markFailed(query.errorStatement(), query.errorText());
            logFailure("DBReader", query);
        }
        query.release();
    }
    return errors;
}

void DBReader::flushAll()
{
    QList<QueryGroup> left;
    {
        QMutexLocker lock(&queueLock_);
        closed_ = true;
        left.swap(queue_);
    }
    for (const QueryGroup& group : left)
        for (const QueryGroupEntry& entry : group.queries)
            DBQuery(entry.query).abandon();
}

// ---------------------------------------------------------------------------------------
// DBWriter

DBWriter::DBWriter(const std::shared_ptr<DBThread>& thread) : DBQueryProcessor(thread)
{
    startThread();
}

DBWriter::~DBWriter()
{
    QList<QueryGroup> left;
    {
        QMutexLocker lock(&queueLock_);
        left.swap(queue_);
    }
    for (const QueryGroup& group : left)
        failAll(group.queries, QString(), QStringLiteral("the catalogue writer stopped before the query ran"));
}

bool DBWriter::enqueue(const QueryGroup& group)
{
    const QList<QueryGroup> pieces = QueryGroup::split(group, QueryGroup::kMaxPieceSize);
    for (const QueryGroup& piece : pieces)
        for (const QueryGroupEntry& entry : piece.queries)
            DBQuery(entry.query).markQueued(true);
    {
        QMutexLocker lock(&queueLock_);
        if (!closed_) {
            const int p = group.priority;
            if (p == kUrgentPriority) {
                // Before every urgent group queued earlier; the pieces still in their order.
                for (int i = pieces.size() - 1; i >= 0; --i)
                    queue_.append(pieces[i]);
            } else {
                int place = 0;
                if (p == kKeyedPriority) {
                    // Right after the latest queued group of the same key, else before every
                    // keyed group, so the groups of one key run in the order they came.
                    while (place < queue_.size()
                           && (queue_[place].priority > kKeyedPriority
                               || (queue_[place].priority == kKeyedPriority && queue_[place].key != group.key)))
                        ++place;
                } else {
                    while (place < queue_.size() && queue_[place].priority > p)
                        ++place;
                }
                for (const QueryGroup& piece : pieces)
                    queue_.insert(place, piece);
            }
            requestExtract(false);
            return true;
        }
    }
    for (const QueryGroup& piece : pieces)
        failAll(piece.queries, QString(), QStringLiteral("the catalogue writer has stopped"));
    return false;
}

bool DBWriter::takeAndRun()
{
    // The writer's activity texts end with a blank.
    return takeAndRunTail(QStringLiteral(" "));
}

bool DBWriter::execControl(const QString& sql, QString* error)
{
    StatementCache cache = currentStatementCache();
    bool prepared = false;
    QSqlQuery statement = cache.acquire(sql, &prepared);
    const bool ok = prepared && statement.exec();
    if (!ok && error)
        *error = prepared ? errorTextOf(statement) : QStringLiteral("the database connection is not open");
    if (prepared)
        cache.release(statement);
    return ok;
}

bool DBWriter::begin(QString* error)
{
    if (execControl(QStringLiteral("BEGIN"), error))
        return true;
    // A transaction left open by a rollback that failed holds nothing anyone waits for.
    execControl(QStringLiteral("ROLLBACK"), nullptr);
    return execControl(QStringLiteral("BEGIN"), error);
}

int DBWriter::failAll(const QList<QueryGroupEntry>& entries, const QString& statement, const QString& text)
{
    int failures = 0;
    for (const QueryGroupEntry& entry : entries) {
        if (DBQuery(entry.query).markFailed(statement, text))
            ++failures;
    }
    if (failures > 0)
        logMessage(QStringLiteral("DBWriter: %1 queries failed; their changes were not kept. Statement: %2 "
                                  "Database text: %3")
                       .arg(failures)
                       .arg(statement, text));
    return failures;
}

int DBWriter::execQueryGroup(QueryGroup& group)
{
    QList<QueryGroupEntry> entries;
    entries.swap(group.queries);
    if (entries.isEmpty())
        return 0;
    int failures = 0;
    QString error;
    if (!begin(&error)) {
        failures = failAll(entries, QStringLiteral("BEGIN"), error);
    } else {
        // The whole group in one transaction: the common case pays for no savepoint.
        const StatementCache cache = currentStatementCache();
        bool whole = true;
        for (const QueryGroupEntry& entry : entries) {
            DBQuery query = entry.query;
            const bool ran = query.prepare(cache) && query.run(entry.values);
            if (ran)
                fetchAll(query);
            query.finishStatements();
            if (!ran) {
                whole = false;
                break;
            }
        }
        for (int i = 0; whole && i < entries.size(); ++i)
            whole = DBQuery(entries[i].query).seal();
        if (whole) {
            if (execControl(QStringLiteral("COMMIT"), &error)) {
                for (const QueryGroupEntry& entry : entries)
                    DBQuery(entry.query).markCommitted();
            } else {
                execControl(QStringLiteral("ROLLBACK"), nullptr);
                failures = failAll(entries, QStringLiteral("COMMIT"), error);
            }
        } else if (!execControl(QStringLiteral("ROLLBACK"), &error)) {
            failures = failAll(entries, QStringLiteral("ROLLBACK"), error);
        } else {
            failures = runQueryByQuery(entries);
        }
    }
    for (const QueryGroupEntry& entry : entries)
        DBQuery(entry.query).release();
    if (failures > 0)
        logMessage(QStringLiteral("DBWriter::execQueryGroup() finished with errors: %1").arg(failures));
    return failures;
}

int DBWriter::runQueryByQuery(const QList<QueryGroupEntry>& entries)
{
    QString error;
    if (!begin(&error))
        return failAll(entries, QStringLiteral("BEGIN"), error);
    const QString savepoint = QStringLiteral("SAVEPOINT query_step");
    const QString rollbackTo = QStringLiteral("ROLLBACK TO query_step");
    const QString releaseSavepoint = QStringLiteral("RELEASE query_step");
    const StatementCache cache = currentStatementCache();
    int failures = 0;
    QList<QueryGroupEntry> kept;
    for (const QueryGroupEntry& entry : entries) {
        DBQuery query = entry.query;
        if (query.isCanceled())
            continue; // it heard canceled; what it wrote went with the rollback
        if (!execControl(savepoint, &error)) {
            if (query.markFailed(savepoint, error))
                ++failures;
            logFailure("DBWriter", query);
            continue;
        }
        bool ran = false;
        if (query.state() & DBQueryState::New) {
            ran = query.prepare(cache) && query.run(entry.values);
            if (ran)
                fetchAll(query);
        } else {
            // It ran before the rollback and its watchers heard that run.
            ran = query.runAgain(entry.values);
        }
        query.finishStatements();
        if (ran && query.seal()) {
            execControl(releaseSavepoint, nullptr);
            kept.append(entry);
            continue;
        }
        execControl(rollbackTo, nullptr);
        execControl(releaseSavepoint, nullptr);
        if (!query.isCanceled() && query.markFailed(query.errorStatement(), query.errorText())) {
            ++failures;
            logFailure("DBWriter", query);
        }
    }
    if (execControl(QStringLiteral("COMMIT"), &error)) {
        for (const QueryGroupEntry& entry : kept)
            DBQuery(entry.query).markCommitted();
    } else {
        execControl(QStringLiteral("ROLLBACK"), nullptr);
        failures += failAll(kept, QStringLiteral("COMMIT"), error);
    }
    return failures;
}

void DBWriter::flushAll()
{
    // Whatever is still queued is written, in the order the loop would have taken it.
    for (;;) {
        QueryGroup group;
        {
            QMutexLocker lock(&queueLock_);
            if (queue_.isEmpty()) {
                closed_ = true;
                return;
            }
            group = queue_.takeLast();
        }
        execQueryGroup(group);
    }
}
