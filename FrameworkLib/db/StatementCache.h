#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

#include <memory>

// The idle prepared statements of one connection, filed under their SQL text, so that a
// statement run again and again is prepared once. A handle: copies share one cache.
// Used only on the thread that owns the connection; handles may be copied and dropped
// on any thread.
class StatementCache
{
public:
    // Idle statements a connection keeps at most; past it the least recently given back
    // is finalised.
    static constexpr int kMaxIdleStatements = 200;

    // A null handle: acquire fails, release drops.
    StatementCache() = default;
    // A cache on (a copy of the handle of) the connection db.
    static StatementCache create(const QSqlDatabase& db);
    // A cache on no connection; never usable.
    static StatementCache create();

    bool isNull() const { return !d_; }
    // The connection is valid and open.
    bool isUsable() const;

    // A prepared statement for sql, reused when one for the same text (outer blanks
    // aside) is idle, the one given back longest ago first. ok says whether it is
    // prepared; a statement that failed to prepare must not be given back.
    QSqlQuery acquire(const QString& sql, bool* ok = nullptr);
    // Keeps an acquired statement (executed or not) for reuse; dropped when the
    // connection is closed.
    void release(QSqlQuery& query);

    // Idle statements held, in all and for one text.
    int idleCount() const;
    int idleCount(const QString& sql) const;

private:
    struct Data;
    std::shared_ptr<Data> d_;
};
