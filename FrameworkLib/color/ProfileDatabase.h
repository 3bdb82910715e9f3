#pragma once

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

class QThread;

// The SQLite store shared by the camera- and lens-profile databases: the connection, the
// lock, the Attribute key-value table, the open/create/upgrade protocol driven by
// "pragma user_version", and the reversible scramble of stored records.
//
// SQLite connections are not shared between threads: every thread that uses the database
// gets its own connection to the same file (an in-memory database is one shared-cache
// memory database per object, kept alive by the connection of the opening thread).
// Statements are prepared on the calling thread's connection when an operation runs.
class ProfileDatabase : public QObject
{
    Q_OBJECT
public:
    ProfileDatabase(const QString& instanceName, int schemaVersion, QObject* parent);
    ~ProfileDatabase() override;

    // Opens (creating or upgrading) the file; ":memory:" gives an in-memory database. A
    // database that does not become ready logs why and fails every later query.
    void open(const QString& path);
    bool isReady() const { return ready_; }
    const QString& path() const { return path_; }
    const QString& instanceName() const { return instanceName_; }
    int schemaVersion() const { return schemaVersion_; }

    // Deletes every row of the subclass's tables and of Attribute, then compacts the file.
    void clear();
    void vacuum();

    // The "Checksum" attribute; empty when none is stored.
    void setChecksum(const QByteArray& checksum);
    QByteArray checksum();

    // Reversible in place: applying it twice gives back the bytes.
    static void scramble(QByteArray& bytes);

    static const char* const kCreateAttributeSql;

protected:
    // Run with the lock held, on the calling thread's connection.
    virtual bool createTables(QSqlDatabase& db) = 0;
    // Checks that the subclass's statements prepare on the open file (ready state only).
    virtual bool prepareQueries(QSqlDatabase& db) = 0;
    virtual bool clearTables(QSqlDatabase& db) = 0;
    // From an older version below schemaVersion(); the base has nothing to upgrade.
    virtual bool upgrade(QSqlDatabase& db, int fromVersion);

    // The calling thread's connection; the lock must be held. Invalid when not ready.
    QSqlDatabase connection();
    QMutex lock_;

private:
    QSqlDatabase openConnection(const QString& connectionName);
    bool openLocked(QSqlDatabase& db);
    void removeConnections();

    QString instanceName_;
    int schemaVersion_;
    QString path_;
    QString databaseName_;
    bool memory_ = false;
    bool ready_ = false;
    int generation_ = 0;
    QHash<QThread*, QString> connections_;
    QSqlDatabase keeper_; // holds a shared-cache memory database alive
};
