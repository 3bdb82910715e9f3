#pragma once

// What the catalogue loader's benchmarks share: running a fill statement, and writing the
// statements the loader ran, with their parameters, for the sqlite3 shell.

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>
#include <QVariant>

#include <cstdio>
#include <functional>

namespace {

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
