#pragma once

#include "FrameworkLib/db/DBOperationParams.h"

#include <QString>

#include <memory>

class QSqlDatabase;
class QThread;

// What registers the catalogue's tokenizer on a connection that has just opened. Without
// an installed one (Service<DBTokenizerRegistrar>, tests) it is the "synonym" tokenizer.
class DBTokenizerRegistrar
{
public:
    virtual ~DBTokenizerRegistrar() = default;
    virtual bool registerOn(const QSqlDatabase& db) = 0;
};

// One named connection of the SQLite driver to a catalogue file, with the settings it
// runs with. Opened, used, closed and destroyed on one thread; a thread that needs the
// same file gets its own clone.
class DBConnection
{
public:
    // Registers the connection under name; opens nothing.
    DBConnection(const QString& name, const DBOperationParams& params);
    ~DBConnection();
    DBConnection(const DBConnection&) = delete;
    DBConnection& operator=(const DBConnection&) = delete;

    // A new, closed connection under newName to the same file with the same options
    // and settings.
    std::unique_ptr<DBConnection> clone(const QString& newName) const;

    // Opens the file, applies and checks the settings and registers the "synonym"
    // tokenizer. False when the file cannot be opened, foreign keys cannot be turned
    // on, or the tokenizer cannot be registered (the handle then stays open);
    // openError() says why.
    bool open();
    void close();
    bool isOpen() const;
    // Hands the driver to the thread that will use the connection (called before the
    // thread starts, by the thread that made the connection).
    void moveToThread(QThread* thread);

    // Writes params().user_version into the file's header.
    bool setUserVersion();

    // Read-backs; ok (when given) says whether the pragma gave a value.
    int userVersion(bool* ok = nullptr) const;
    int cacheSize(bool* ok = nullptr) const;
    int synchronous(bool* ok = nullptr) const;
    QString journalMode(bool* ok = nullptr) const;
    QString autoVacuum(bool* ok = nullptr) const;
    bool foreignKeys(bool* ok = nullptr) const;
    int busyTimeout(bool* ok = nullptr) const;
    // All settings as the file reports them; unreadable ones keep -1, empty or false.
    DBOperationParams operationParams() const;

    const QString& name() const { return name_; }
    DBOperationParams& params() { return params_; }
    const DBOperationParams& params() const { return params_; }
    QSqlDatabase& database() { return *db_; }
    const QSqlDatabase& database() const { return *db_; }
    // The reason of the last failed open; empty after a successful one.
    const QString& openError() const { return openError_; }

private:
    DBConnection(const QString& name, const DBOperationParams& params, const QSqlDatabase& source);
    bool applyParams();
    bool execPragma(const QString& name, const QString& value, QString* answer = nullptr);
    int readInt(const char* pragma, bool* ok) const;
    QString readText(const char* pragma, bool* ok) const;

    QString name_;
    std::unique_ptr<QSqlDatabase> db_;
    DBOperationParams params_;
    QString openError_;
};
