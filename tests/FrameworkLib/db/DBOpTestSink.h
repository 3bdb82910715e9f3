#pragma once

#include "FrameworkLib/db/DBOp.h"
#include "FrameworkLib/db/DBQuery.h"
#include "FrameworkLib/db/FtsTokenizers.h"
#include "FrameworkLib/db/StatementCache.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>

#include <gtest/gtest.h>

inline void initCatalogueScripts()
{
    Q_INIT_RESOURCE(catalogue);
}

namespace dbtest {

// Stands in for the catalogue's writer on an in-memory connection of the calling thread,
// so operations are tested without database threads: pieces of 50, one transaction each,
// every query inside a savepoint and kept whole or rolled back and failed, then the
// commit and the notices (posted to the watchers, as the writer does).
class SqliteSink : public QuerySink
{
public:
    enum Mode
    {
        Run, // run each group at once
        Hold, // keep the groups; the test decides
        Refuse // answer failed at once, as after shutdown
    };

    // path: a file for a catalogue that outlives the sink (write-ahead log, full sync).
    explicit SqliteSink(bool foreignKeys = true, const QString& path = QStringLiteral(":memory:"))
        : name_(QUuid::createUuid().toString())
    {
        db_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
        db_.setDatabaseName(path);
        EXPECT_TRUE(db_.open());
        if (path != QLatin1String(":memory:")) {
            QSqlQuery(db_).exec(QStringLiteral("PRAGMA journal_mode = WAL"));
            QSqlQuery(db_).exec(QStringLiteral("PRAGMA synchronous = FULL"));
        }
        EXPECT_TRUE(registerTokenizer(db_, FtsTokenizers::Synonym));
        if (foreignKeys)
            QSqlQuery(db_).exec(QStringLiteral("PRAGMA foreign_keys = ON"));
        cache_ = StatementCache::create(db_);
    }
    ~SqliteSink() override
    {
        held.clear();
        cache_ = StatementCache();
        db_.close();
        db_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(name_);
    }

    QSqlDatabase db() const { return db_; }
    // The main catalogue's tables, with the 22 attributes.
    bool loadCatalogueSchema()
    {
        initCatalogueScripts();
        bool ok = true;
        for (const char* script : {":/sql/main_init.sql", ":/sql/main_preload.sql"}) {
            QFile file(QString::fromLatin1(script));
            if (!file.open(QIODevice::ReadOnly))
                return false;
            const QString text = QString::fromUtf8(file.readAll());
            const QString separator
                = text.contains(QLatin1String(";;;")) ? QStringLiteral(";;;") : QStringLiteral(";\n");
            for (QString statement : text.split(separator)) {
                statement = statement.trimmed();
                if (statement.startsWith(QLatin1Char('#')))
                    statement = statement.section(QLatin1Char('\n'), 1).trimmed();
                if (!statement.isEmpty())
                    ok = exec(statement) && ok;
            }
        }
        return ok;
    }
    bool exec(const QString& sql)
    {
        QSqlQuery q(db_);
        const bool ok = q.exec(sql);
        EXPECT_TRUE(ok) << sql.toStdString();
        return ok;
    }
    // The rows of a select, fields joined by "|", rows by ";".
    QString rows(const QString& sql)
    {
        QSqlQuery q(db_);
        if (!q.exec(sql))
            return QStringLiteral("<error>");
        QStringList out;
        while (q.next()) {
            QStringList fields;
            for (int i = 0; i < q.record().count(); ++i)
                fields << (q.value(i).isNull() ? QStringLiteral("NULL") : q.value(i).toString());
            out << fields.join(QLatin1Char('|'));
        }
        return out.join(QLatin1Char(';'));
    }

    void execQueryGroup(const QueryGroup& group) override
    {
        ++groups;
        if (mode == Hold) {
            held.append(group);
            return;
        }
        if (mode == Refuse) {
            for (const QueryGroupEntry& entry : group.queries)
                DBQuery(entry.query).markFailed(QString(), QStringLiteral("refused"));
            return;
        }
        run(group);
    }
    void execQuery(const DBQuery& query) override { execQueryGroup(QueryGroup(query, {}, query.priority(), QUuid())); }

    void run(const QueryGroup& group)
    {
        const QList<QueryGroup> pieces
            = group.splittable ? QueryGroup::split(group, QueryGroup::kMaxPieceSize) : QList<QueryGroup>{group};
        for (const QueryGroup& piece : pieces) {
            ++transactions;
            control(QStringLiteral("BEGIN"));
            QList<DBQuery> kept;
            for (const QueryGroupEntry& entry : piece.queries) {
                DBQuery query = entry.query;
                control(QStringLiteral("SAVEPOINT query_step"));
                const bool ran = query.prepare(cache_) && query.run(entry.values);
                query.finishStatements();
                if (ran && query.seal()) {
                    control(QStringLiteral("RELEASE query_step"));
                    kept.append(query);
                } else {
                    control(QStringLiteral("ROLLBACK TO query_step"));
                    control(QStringLiteral("RELEASE query_step"));
                    query.markFailed(query.errorStatement(), query.errorText());
                }
            }
            control(QStringLiteral("COMMIT"));
            for (DBQuery& query : kept)
                query.markCommitted();
            for (const QueryGroupEntry& entry : piece.queries)
                DBQuery(entry.query).release();
        }
    }

    Mode mode = Run;
    int groups = 0;
    int transactions = 0;
    QList<QueryGroup> held;

private:
    void control(const QString& sql) { QSqlQuery(db_).exec(sql); }

    QString name_;
    QSqlDatabase db_;
    StatementCache cache_;
};

} // namespace dbtest
