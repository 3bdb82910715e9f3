#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>

#include <QByteArray>
#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

class QSqlQuery;

// The SQLite store shared by the camera- and lens-profile databases: the connection, the
// Attribute key-value table, the open/create/upgrade protocol driven by
// "pragma user_version", and the reversible scramble of stored records.
//
// A connection must stay on the thread that opened it, so every store owns one thread:
// it opens the connection and runs every statement. Calls from other threads are posted
// to it and awaited, which also serialises them; a call made on the store's thread (a
// store operation that uses another one) runs at once.
class ProfileDatabase : public QObject
{
    Q_OBJECT
public:
    enum class OpenMode
    {
        ReadWrite, // creates a missing file and upgrades an older one
        ReadOnly, // uses the file only as it is: missing, older or newer is not ready
    };

    ProfileDatabase(const QString& instanceName, int schemaVersion, QObject* parent);
    ~ProfileDatabase() override;

    // Opens (creating or upgrading, when writable) the file; ":memory:" gives an in-memory
    // database. A database that does not become ready logs why and fails every later query.
    void open(const QString& path, OpenMode mode = OpenMode::ReadWrite);
    bool isReady() const { return ready_; }
    const QString& path() const { return path_; }
    OpenMode openMode() const { return mode_; }
    const QString& instanceName() const { return instanceName_; }
    int schemaVersion() const { return schemaVersion_; }

    // Deletes every row of the subclass's tables and of Attribute, then compacts the file
    // (outside a transaction only). False when a statement failed.
    bool clear();
    bool vacuum();

    // One transaction on the store's connection; false when it could not start or commit.
    bool beginTransaction();
    bool commitTransaction();
    void rollbackTransaction();
    bool inTransaction() const { return inTransaction_; }

    // The "Checksum" attribute; empty when none is stored.
    bool setChecksum(const QByteArray& checksum);
    QByteArray checksum();

    // The last statement error text of this store's thread, for logs.
    QString lastErrorText();

    // Reversible in place: applying it twice gives back the bytes.
    static void scramble(QByteArray& bytes);

    static const char* const kCreateAttributeSql;

    // Runs work on the store's thread and returns its result, inline when already there.
    // A caller with many store calls in a row runs them as one such call. The work must not
    // destroy this store.
    template <typename F> auto runOnStoreThread(F&& work) -> std::invoke_result_t<F>
    {
        return onStoreThread(std::forward<F>(work));
    }

    // Tests make the statements of every store fail from a chosen point on: after the given
    // number of statements have run, each further one fails, until the object goes.
    class InjectedFailure
    {
    public:
        explicit InjectedFailure(int statementsBeforeFailure);
        ~InjectedFailure();
        InjectedFailure(const InjectedFailure&) = delete;
        InjectedFailure& operator=(const InjectedFailure&) = delete;
    };

protected:
    // Run on the store's thread inside the creating or upgrading transaction.
    virtual bool createTables(QSqlDatabase& db) = 0;
    // Checks that the subclass's statements prepare on the open file (ready state only).
    virtual bool prepareQueries(QSqlDatabase& db) = 0;
    virtual bool clearTables(QSqlDatabase& db) = 0;
    // From an older version below schemaVersion(); the base has nothing to upgrade.
    virtual bool upgrade(QSqlDatabase& db, int fromVersion);
    // Drops statements kept on the connection, on the store's thread, before it closes.
    // A subclass that keeps statements also calls it from its own destructor.
    virtual void releaseQueries() {}

    // Runs work on the store's thread and returns its result; inline when already there.
    template <typename F> auto onStoreThread(F&& work) -> std::invoke_result_t<F>
    {
        using R = std::invoke_result_t<F>;
        if constexpr (std::is_void_v<R>) {
            post([&work] { work(); });
        } else {
            R result{};
            post([&work, &result] { result = work(); });
            return result;
        }
    }

    // The store's connection, on the store's thread only. Invalid when not ready.
    QSqlDatabase connection() const;
    // Runs a prepared statement or a text; false on failure (or an injected one), after
    // keeping the error text for lastErrorText().
    bool execute(QSqlQuery& query);
    bool execute(QSqlQuery& query, const QString& sql);

private:
    void post(const std::function<void()>& task);
    void threadLoop();
    void closeConnection();
    bool openOnThread(QSqlDatabase& db);
    bool noteError(const QSqlQuery& query);

    QString instanceName_;
    int schemaVersion_;
    QString path_;
    OpenMode mode_ = OpenMode::ReadWrite;
    QString connectionName_;
    std::atomic<bool> ready_{false};
    bool inTransaction_ = false;
    QString lastError_;

    std::mutex queueMutex_;
    std::condition_variable queueChanged_;
    std::deque<std::function<void()>> queue_;
    bool stopping_ = false;
    std::thread thread_;
};
