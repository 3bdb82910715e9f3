#pragma once

#include "FrameworkLib/db/DBOperationParams.h"

#include <QList>
#include <QMap>
#include <QMutex>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>

class DBConnection;
class DBQuery;
class DBReader;
class DBThread;
class DBWriter;
class QueryGroup;
class QDateTime;
class QVariant;

// One catalogue file: brings it to the version of its compiled-in schema script, then
// routes queries and query groups to its writer or reader threads. A file is never
// deleted: an older one is copied and raised step by step, a newer one is refused, an
// unreadable one (and one the user asked to reset) is moved aside beside a new one.
class Database
{
public:
    using StartedFlag = std::shared_ptr<std::atomic<bool>>;

    explicit Database(const QString& name);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    void setPath(const QString& path) { dbPath_ = path; }
    void setInitScript(const QString& path) { initScript_ = path; }
    void setPreloadScript(const QString& path) { preloadScript_ = path; }
    // "%1" stands for the version a step script raises from (to the next one).
    void setStepScriptPattern(const QString& pattern) { stepScriptPattern_ = pattern; }

    // Brings the file to the schema script's version and opens the own connection; a
    // second call does nothing. With reset, an existing file is moved aside first.
    bool init(bool reset);

    QSqlDatabase dbConnection() const;
    // The own connection, for cloning into a thread; null before init.
    const DBConnection* connection() const { return dbConnection_.get(); }
    const QString& name() const { return name_; }
    const QString& path() const { return dbPath_; }
    // True when init built the file anew (absent, empty, reset or moved aside).
    bool created() const { return created_; }
    // Where the file that was moved aside or backed up went; empty when nothing was.
    const QString& movedAsidePath() const { return movedAside_; }
    const QString& backupPath() const { return backup_; }
    // Messages the user must see (a file moved aside, a newer file refused).
    const QStringList& userNotices() const { return notices_; }

    // Queries and groups go to the writer when they write, else to the reader; one that
    // cannot be routed is logged and answered failed.
    void execQuery(const DBQuery& query);
    void execQueryGroup(const QueryGroup& group);

    // kind: 0 reading, 1 writing, 2 loading (DBThread::Kind). The thread is not started.
    std::shared_ptr<DBThread> addThread(int kind, const QString& name, const StartedFlag& started = StartedFlag());
    void createWriter(const QString& name, const StartedFlag& started = StartedFlag());
    void createReader(const QString& name, const StartedFlag& started = StartedFlag());
    bool hasRunningThreads() const;
    // Asks the first running thread of kind to quit.
    void requestQuit(int kind);
    void requestQuitAll();
    // Every thread in table order (by name).
    QList<std::shared_ptr<DBThread>> threads() const;
    // Stops every thread (each waited for), releases writer, reader and threads, then
    // closes the own connection after PRAGMA optimize and a truncating checkpoint. True
    // when nothing was open or the write-ahead log was emptied into the file.
    bool shutdown();

    // A copy of the file as it stands, write-ahead log included, made with VACUUM INTO
    // beside it as "<file>.<tag>-<UTC time>"; empty (logged) when it could not be made.
    QString saveCopy(const QString& tag);

    std::shared_ptr<DBWriter> writer() const;
    std::shared_ptr<DBReader> reader() const;

    // Loads the SQLite driver once, in the starting thread, before any other thread
    // opens a SQLite file.
    static void initializeStaticContext();

    // The statements of a schema or step script: pieces between separator, trimmed, empty
    // ones dropped.
    static QStringList splitStatements(const QString& text, const QString& separator);
    // The group a single query travels in: priority 50 or the query's own when smaller.
    static QueryGroup singleQueryGroup(const DBQuery& query);
    // A date-time as catalogue columns store it: bound in UTC, so that the text the driver
    // writes ("2021-03-04T05:06:07.000Z") sorts chronologically; null when unset.
    static QVariant dateTimeValue(const QDateTime& dateTime);

private:
    enum class FileState
    {
        Empty, // no file, or a database with no schema and version 0
        Readable,
        Unreadable, // not a database, or shorter than its header says
        Failed // could not be read for another reason (locked, no access): left alone
    };

    bool readInitScript(QStringList& statements, int& version) const;
    bool readPreloadScript(QStringList& statements) const;
    FileState inspect(int& version, QString& error);
    bool openConnection();
    bool moveAside(const QString& why);
    bool buildSchema(const QStringList& statements, int version);
    bool backup(int version);
    bool vacuumInto(const QString& target, QString& error);
    bool raise(int from);
    bool runStatements(const QStringList& statements, QString& failed);
    bool exec(const QString& sql, QString* error = nullptr);
    void notify(const QString& text);

    QString name_;
    DBOperationParams params_;
    QString dbPath_;
    QString initScript_;
    QString preloadScript_;
    QString stepScriptPattern_;
    bool created_ = false;
    std::unique_ptr<DBConnection> dbConnection_;
    QMap<QString, std::shared_ptr<DBThread>> threads_; // main thread only
    // Guards dbWriter_ and dbReader_: any thread routes through them while the main thread
    // may release them. Held only to copy or swap the pointers.
    mutable QMutex routeMutex_;
    std::shared_ptr<DBWriter> dbWriter_;
    std::shared_ptr<DBReader> dbReader_;
    QString movedAside_;
    QString backup_;
    QStringList notices_;
};
