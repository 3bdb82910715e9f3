#pragma once

#include <QString>

class QSqlDatabase;

// The SQLite settings a catalogue connection runs with; applied and checked every time
// the connection opens. Both catalogue files share the process-wide defaults.
struct DBOperationParams
{
    int user_version = -1; // schema version; written only once the schema script ran
    int cache_size = 10000; // pages
    // FULL: with WAL, NORMAL can lose the last commits on power loss, and a catalogue
    // change that was reported done must stay done.
    int synchronous = 2;
    QString journal_mode = QStringLiteral("WAL");
    bool foreign_keys = true; // the schema's cascades rely on it: an open without it fails
    QString auto_vacuum; // read back only; files keep SQLite's default
    int busy_timeout = 2000; // ms SQLite waits for a lock before it answers busy
    qint64 journal_size_limit = 64 * 1024 * 1024; // bytes the write-ahead log keeps after a checkpoint

    // The process-wide defaults every catalogue database copies.
    static const DBOperationParams& defaults();
};

namespace DBUtil {
// Runs "PRAGMA <name>" and stores column 0 of its first row; false (value unchanged)
// when no row came back. The integer form stores 0 for a value that is not a number.
bool getDBOperationParam(const QSqlDatabase& db, const QString& name, int& value);
bool getDBOperationParam(const QSqlDatabase& db, const QString& name, QString& value);
} // namespace DBUtil
