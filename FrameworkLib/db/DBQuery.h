#pragma once

#include <QEvent>
#include <QHash>
#include <QList>
#include <QMetaType>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QVariant>
#include <QVector>

#include <functional>
#include <memory>

class DBQueryWatcher;
class StatementCache;

// The flags of a query's state word.
struct DBQueryState
{
    enum : quint32
    {
        New = 0x001, // constructed or released; statements not prepared
        Prepared = 0x002, // ready to run
        Running = 0x004, // statements are executing
        Started = 0x008, // the run has begun (stays set)
        Finished = 0x010, // the run has ended
        Canceled = 0x020, // a cancel was accepted; canceled was posted
        RowsPending = 0x040, // the last statement stands on a first, unfetched row
        Fetching = 0x080, // rows are being fetched
        Queued = 0x100, // waits in a reader's queue: a cancel is kept and the reader skips it
        Fetched = 0x200, // fetching has ended
        Failed = 0x400, // a statement failed or the step logic chose no statement
        Committed = 0x800, // the writer committed the transaction that held it; commited was posted
        WriteQueued = 0x1000, // waits in a writer's queue: it cannot be canceled any more
        Sealed = 0x2000, // its writer is committing it: too late to cancel
        FailReported = 0x4000 // failed was posted
    };
};

// Where a query goes: a reader (only reads) or a writer.
enum DBQueryMode : quint32
{
    DBQueryRead = 1,
    DBQueryWrite = 2
};

// The prepared statements of one query (indexed like its SQL texts), handed to step logic.
struct BasicQueryGroup
{
    QList<QSqlQuery> queries;
    QHash<QString, QVariant> values; // left to the step logic
};

// Rows of one delivery, each the values of its fields in field order.
using DBQueryRows = QVector<QList<QVariant>>;

// One or more SQL texts run in order on a database thread, with what the thread reports
// back to the watchers. A handle: copies share one record, and a change through one is
// seen through all. Prepare, run, the fetch operations, markCommitted, markFailed and
// release run on the thread that owns the statements' connection; cancel, addWatcher and
// removeWatcher on any thread.
class DBQuery
{
public:
    // Chooses the next statement: given the statements, the index run last (-1 before the
    // first step) and the run's values; returns an index, or the count to end the run.
    using Logic = std::function<int(BasicQueryGroup&, int, QHash<QString, QVariant>&)>;
    static constexpr int kDefaultPriority = 50;
    static constexpr int kFetchBatchSize = 1000;

    DBQuery();
    DBQuery(const QString& sql, int priority = kDefaultPriority);
    DBQuery(const QStringList& sqlTexts, const Logic& logic, int priority = kDefaultPriority);

    // Read when the text (outer blanks aside) begins with SELECT in any case, else write.
    static quint32 modeOf(const QString& sql);

    int priority() const;
    quint32 mode() const;
    quint32 state() const;
    bool isCanceled() const;
    bool hasRows() const;
    bool isFailed() const;
    QSqlQuery current() const;
    int fetchBatchSize() const;
    void setFetchBatchSize(int size);
    bool isEmpty() const;
    bool isMultiple() const;
    // The statement and SQLite's text of the last failure (prepare, step or commit).
    QString errorStatement() const;
    QString errorText() const;

    // Takes a prepared statement for every text from cache; false (nothing kept) when
    // one does not prepare, the cache is not usable or the query is not New.
    bool prepare(const StatementCache& cache);
    // Runs the prepared statements with values; true only when every step completed.
    bool run(const QHash<QString, QVariant>& values);
    // The writer's repeat of a run whose transaction was rolled back: the same statements
    // again, without posting started, finished or rows a second time.
    bool runAgain(const QHash<QString, QVariant>& values);
    // True when the cancel was accepted (canceled is posted). A query that waits in a
    // writer's queue, was committed or has failed is not canceled.
    bool cancel();

    bool startFetching();
    bool fetchBatch();
    bool finishFetching();
    // Resets the statements so that they hold no cursor open across a commit or rollback.
    void finishStatements();

    // Marks for a reader's (write false) or a writer's (write true) queue.
    void markQueued(bool write);
    // Writer: true unless the query was canceled; afterwards a cancel is refused.
    bool seal();
    // Posts commited once, when the run finished without failure or cancel.
    bool markCommitted();
    // Posts failed with text once, unless the query heard commited or canceled.
    bool markFailed(const QString& statement, const QString& text);
    // Posts canceled for a query that will not run (or not to its end) without being asked.
    bool abandon();
    // Gives the statements back to their cache and makes the query New again.
    bool release();

    void addWatcher(DBQueryWatcher* watcher);
    void removeWatcher(DBQueryWatcher* watcher);

    // Compared with a call-out's identity; never dereferenced by receivers.
    const void* identity() const { return d_.get(); }

private:
    struct Data;
    bool runSteps(const QHash<QString, QVariant>& values, bool quiet);
    std::shared_ptr<Data> d_;
};

Q_DECLARE_METATYPE(DBQuery)

// What happened to a query, posted to each of its watchers.
class DBQueryCallOutEvent : public QEvent
{
public:
    enum Kind
    {
        Started = 0,
        Finished = 1,
        Canceled = 2,
        ResultsAvailable = 3,
        ResultsFetched = 4,
        Commited = 5,
        Failed = 6
    };

    DBQueryCallOutEvent(const void* identity, int kind, bool withRows, const DBQueryRows& rows = DBQueryRows(),
                        const QString& text = QString());
    // One user event type for every call-out, obtained on first use.
    static QEvent::Type callOutType();

    const void* identity;
    int kind;
    bool withRows; // finished only: the last statement produced a row
    DBQueryRows rows; // resultsAvailable: the batch delivered (shared, not copied)
    QString text; // failed: SQLite's text
};

struct QueryGroupEntry
{
    DBQuery query;
    QHash<QString, QVariant> values; // bind name to value for the query's run
};

// Queries that run together: on a writer in one transaction.
class QueryGroup
{
public:
    // Maximum entries of a writer's transaction.
    static constexpr int kMaxPieceSize = 50;

    QueryGroup() = default;
    QueryGroup(const DBQuery& query, const QHash<QString, QVariant>& values, int priority, const QUuid& key);

    // Appends query; the group's priority becomes the smaller of both, its mode the union.
    void add(const DBQuery& query, const QHash<QString, QVariant>& values = QHash<QString, QVariant>());
    // Pieces of at most maxSize entries in order, each with the group's priority, key,
    // mode and marks; none for maxSize <= 0 or an empty splittable group.
    static QList<QueryGroup> split(const QueryGroup& group, int maxSize);

    QList<QueryGroupEntry> queries;
    int priority = DBQuery::kDefaultPriority;
    QUuid key;
    quint32 mode = 0;
    bool splittable = false;
    bool mustRun = false;
    int database = 1; // 1 main catalogue, 2 second database
};

// Registers DBQuery and the row type for queued signals; safe to call again.
void registerDBQueryTypes();
