#pragma once

#include "FrameworkLib/db/FtsTokenizers.h"

#include <QFile>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace dbtest {

// A raw handle, outside the Qt driver, for making fixtures and reading files back.
class RawDb
{
public:
    explicit RawDb(const QString& path)
    {
        sqlite3_open(QFile::encodeName(path).constData(), &db_);
        registerTokenizer(db_, FtsTokenizers::Synonym);
    }
    ~RawDb() { sqlite3_close(db_); }
    bool exec(const QString& sql)
    {
        char* error = nullptr;
        const int rc = sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, &error);
        if (rc != SQLITE_OK)
            ADD_FAILURE() << "SQL failed: " << (error ? error : "?") << " in " << sql.left(200).toStdString();
        sqlite3_free(error);
        return rc == SQLITE_OK;
    }
    // Every row of the query, fields joined by "|", rows by "\n".
    QString rows(const QString& sql)
    {
        QString out;
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db_, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK)
            return QStringLiteral("<error: %1>").arg(QString::fromUtf8(sqlite3_errmsg(db_)));
        while (sqlite3_step(st) == SQLITE_ROW) {
            QStringList fields;
            for (int i = 0; i < sqlite3_column_count(st); ++i) {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
                fields << (text ? QString::fromUtf8(text) : QStringLiteral("NULL"));
            }
            out += fields.join(QLatin1Char('|')) + QLatin1Char('\n');
        }
        sqlite3_finalize(st);
        return out;
    }
    // Every table's rows in a fixed order, with the schema: what a copy must reproduce.
    QString dump()
    {
        QString out = rows(QStringLiteral("SELECT type, name, sql FROM sqlite_master ORDER BY name"));
        const QStringList tables
            = rows(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND sql NOT LIKE 'CREATE "
                                  "VIRTUAL%' ORDER BY name"))
                  .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (const QString& table : tables)
            out += table + QLatin1String(":\n") + rows(QStringLiteral("SELECT * FROM %1 ORDER BY 1, 2").arg(table));
        return out + QStringLiteral("version %1\n").arg(rows(QStringLiteral("PRAGMA user_version")).trimmed());
    }
    sqlite3* handle() const { return db_; }

private:
    sqlite3* db_ = nullptr;
};

} // namespace dbtest
