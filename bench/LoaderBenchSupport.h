#pragma once

// What the catalogue loader's benchmarks share: making the two catalogue files, running a
// fill statement, and writing the statements the loader ran, with their parameters, for the
// sqlite3 shell.

#include "FrameworkLib/db/Database.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>
#include <QVariant>

#include <cstdio>
#include <functional>

namespace {

// Both catalogue files in the folder, made by their schema scripts.
inline bool initCatalogue(Database& main, Database& extra, const QDir& out)
{
    main.setPath(out.filePath(QStringLiteral("cat.db")));
    main.setInitScript(QStringLiteral(":/sql/main_init.sql"));
    main.setPreloadScript(QStringLiteral(":/sql/main_preload.sql"));
    main.setStepScriptPattern(QStringLiteral(":/sql/main_step_%1.sql"));
    extra.setPath(out.filePath(QStringLiteral("extra.db")));
    extra.setInitScript(QStringLiteral(":/sql/extra_init.sql"));
    extra.setPreloadScript(QStringLiteral(":/sql/extra_preload.sql"));
    extra.setStepScriptPattern(QStringLiteral(":/sql/extra_step_%1.sql"));
    return main.init(false) && extra.init(false);
}

inline bool exec(const QSqlDatabase& db, const QString& sql)
{
    QSqlQuery q(db);
    if (q.exec(sql))
        return true;
    std::fprintf(stderr, "%s\n%s\n", qPrintable(q.lastError().text()), qPrintable(sql.left(300)));
    return false;
}

inline QString literal(const QVariant& value)
{
    if (value.userType() == QMetaType::QString)
        return QStringLiteral("\"'") + value.toString().replace(QLatin1Char('\''), QLatin1String("''"))
            + QStringLiteral("'\"");
    return value.toString();
}

// One statement for the shell, its parameters set first; a text holding a double quote
// (a JSON array of edit ids) cannot pass through ".parameter set" and goes in as a literal.
inline void writeStatement(QTextStream& out, QString sql, const QList<QPair<QString, QVariant>>& bindings)
{
    for (const auto& binding : bindings) {
        const QString text = binding.second.toString();
        if (binding.second.userType() == QMetaType::QString && text.contains(QLatin1Char('"')))
            sql.replace(binding.first,
                        QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QLatin1String("''"))
                            + QLatin1Char('\''));
        else
            out << ".parameter set " << binding.first << " " << literal(binding.second) << "\n";
    }
    out << sql << ";\n.parameter clear\n";
}

inline bool writeFile(const QString& path, const std::function<void(QTextStream&)>& write)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QTextStream out(&file);
    write(out);
    return true;
}

} // namespace
