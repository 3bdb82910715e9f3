#include "FrameworkLib/db/CatalogueFiles.h"

#include "FrameworkLib/core/AppFolders.h"
#include "FrameworkLib/core/ApplicationLog.h"
#include "FrameworkLib/db/FtsTokenizers.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include <sqlite3.h>
#include <sys/stat.h>

namespace CatalogueFiles {

namespace {

const char* const kCompanions[] = {"-wal", "-shm"};

// A connection of our own to an existing file, with the catalogue's tokenizer (the search
// table cannot be read or copied without it). Null, with error set, when it cannot open.
sqlite3* openExisting(const QString& path, QString& error)
{
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    if (rc != SQLITE_OK) {
        error = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close(db);
        return nullptr;
    }
    sqlite3_busy_timeout(db, 5000);
    registerTokenizer(db, FtsTokenizers::Synonym);
    return db;
}

QString lastError(sqlite3* db)
{
    return QString::fromUtf8(sqlite3_errmsg(db));
}

// Runs statements on a Qt connection, stopping at the first failure.
bool run(QSqlQuery& query, const QStringList& statements, QString& error)
{
    for (const QString& sql : statements) {
        if (!query.exec(sql)) {
            error = QStringLiteral("%1: %2").arg(sql, query.lastError().text());
            return false;
        }
    }
    return true;
}

} // namespace

QString prepareFolder(const QString& base)
{
    AppFolders::makePath(base);
    const QDir baseDir(base);
    if (base.isEmpty() || !baseDir.exists()) {
        logMessage(QStringLiteral("Error: Base path for database doesn't exist: %1").arg(baseDir.absolutePath()));
        return QString();
    }
    const QString folder = baseDir.absoluteFilePath(QStringLiteral("db"));
    const QByteArray encoded = QFile::encodeName(folder);
    // Made private from the start: the catalogue holds the user's whole library.
    if (::mkdir(encoded.constData(), 0700) != 0 && !QFileInfo(folder).isDir()) {
        logMessage(QStringLiteral("Failed to initialize database. Path to DB could not be created: %1").arg(folder));
        return QString();
    }
    struct stat info = {};
    if (::stat(encoded.constData(), &info) == 0 && (info.st_mode & 0077) != 0
        && ::chmod(encoded.constData(), 0700) != 0)
        logMessage(QStringLiteral("Warning: The catalogue folder %1 could not be made private.").arg(folder));
    return folder;
}

QString freeName(const QString& base)
{
    QString name = base;
    for (int n = 2; QFileInfo::exists(name) || QFileInfo::exists(name + QLatin1String("-wal")); ++n)
        name = base + QLatin1Char('-') + QString::number(n);
    return name;
}

QString stampedName(const QString& path, const QString& tag)
{
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    return freeName(path + QLatin1Char('.') + tag + QLatin1Char('-') + stamp);
}

QString clonePath(const QString& path)
{
    const QFileInfo info(path);
    const QString name = info.fileName();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const QString base = dot < 0 ? name : name.left(dot);
    const QString extension = dot < 0 ? QString() : name.mid(dot + 1);
    return info.dir().filePath(base + QLatin1String(" clone.") + extension);
}

bool moveWithCompanions(const QString& from, const QString& to)
{
    if (!QFile::rename(from, to))
        return false;
    for (const char* suffix : kCompanions) {
        const QString companion = from + QLatin1String(suffix);
        if (QFileInfo::exists(companion) && !QFile::rename(companion, to + QLatin1String(suffix)))
            logMessage(QStringLiteral("Error: Failed to move %1 to %2").arg(companion, to + QLatin1String(suffix)));
    }
    return true;
}

QString copyWithCompanions(const QString& path, const QString& tag)
{
    const QString target = stampedName(path, tag);
    if (!QFile::copy(path, target)) {
        logMessage(QStringLiteral("Error: Failed to copy %1 to %2").arg(path, target));
        return QString();
    }
    for (const char* suffix : kCompanions) {
        const QString companion = path + QLatin1String(suffix);
        if (QFileInfo::exists(companion) && !QFile::copy(companion, target + QLatin1String(suffix)))
            logMessage(QStringLiteral("Error: Failed to copy %1 to %2").arg(companion, target + QLatin1String(suffix)));
    }
    return target;
}

QString makeClone(const QString& path)
{
    if (!QFileInfo::exists(path))
        return path;
    const QString clone = clonePath(path);
    if (QFileInfo::exists(clone) || QFileInfo::exists(clone + QLatin1String("-wal"))) {
        const QString aside = stampedName(clone, QStringLiteral("old"));
        if (!moveWithCompanions(clone, aside)) {
            logMessage(QStringLiteral("Error: The earlier catalogue clone %1 could not be moved aside.").arg(clone));
            return path;
        }
    }
    QString error;
    sqlite3* db = openExisting(path, error);
    bool copied = false;
    if (db) {
        // VACUUM INTO reads through the log, so commits not yet checkpointed are copied too.
        sqlite3_stmt* statement = nullptr;
        const QByteArray target = clone.toUtf8();
        if (sqlite3_prepare_v2(db, "VACUUM INTO ?1", -1, &statement, nullptr) == SQLITE_OK) {
            sqlite3_bind_text(statement, 1, target.constData(), target.size(), SQLITE_TRANSIENT);
            copied = sqlite3_step(statement) == SQLITE_DONE;
        }
        if (!copied)
            error = lastError(db);
        sqlite3_finalize(statement);
        sqlite3_close(db);
    }
    if (!copied) {
        logMessage(
            QStringLiteral("Error: The catalogue file %1 could not be cloned to %2: %3").arg(path, clone, error));
        if (QFileInfo::exists(clone))
            QFile::remove(clone); // a partial copy of ours
        return path;
    }
    return clone;
}

QString sentinelPath(const QString& folder)
{
    return QDir(folder).filePath(QStringLiteral("catalogue-open.sentinel"));
}

bool writeSentinel(const QString& folder)
{
    QFile file(sentinelPath(folder));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray text = QStringLiteral("%1 %2\n")
                                .arg(QCoreApplication::applicationPid())
                                .arg(QDateTime::currentDateTimeUtc().toString(Qt::ISODate))
                                .toUtf8();
    return file.write(text) == text.size() && file.flush();
}

bool removeSentinel(const QString& folder)
{
    const QString path = sentinelPath(folder);
    return !QFileInfo::exists(path) || QFile::remove(path);
}

bool quickCheck(const QString& path, QString& detail)
{
    detail.clear();
    sqlite3* db = openExisting(path, detail);
    if (!db)
        return false;
    sqlite3_stmt* statement = nullptr;
    QStringList answers;
    bool ok = sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &statement, nullptr) == SQLITE_OK;
    int rc = SQLITE_ERROR;
    while (ok && (rc = sqlite3_step(statement)) == SQLITE_ROW) {
        if (answers.size() < 10)
            answers << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
    }
    if (!ok || rc != SQLITE_DONE) {
        detail = lastError(db);
        ok = false;
    } else {
        ok = answers == QStringList{QStringLiteral("ok")};
        if (!ok)
            detail = answers.join(QLatin1String("; "));
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return ok;
}

bool clearVirtualPathLinks(const QSqlDatabase& main, QString& error)
{
    QSqlQuery query(main);
    if (!query.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
        error = query.lastError().text();
        return false;
    }
    const bool ok = run(query,
                        {QStringLiteral("DELETE FROM VirtualPathEdits"),
                         QStringLiteral("UPDATE Edits SET CachedVirtualPaths = '' WHERE CachedVirtualPaths <> ''"),
                         QStringLiteral("UPDATE EditsSearch SET VirtualPaths = '' WHERE VirtualPaths <> ''"),
                         QStringLiteral("COMMIT")},
                        error);
    if (!ok)
        query.exec(QStringLiteral("ROLLBACK"));
    return ok;
}

int sweepDanglingLinks(const QSqlDatabase& main, const QSqlDatabase& extra, QString& error)
{
    QSqlQuery query(main);
    QSqlQuery known(extra);
    known.setForwardOnly(true);
    if (!known.exec(QStringLiteral("SELECT Id FROM VirtualPaths"))) {
        error = known.lastError().text();
        return -1;
    }
    if (!run(query,
             {QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS KnownPathIds (Id INTEGER PRIMARY KEY)"),
              QStringLiteral("DELETE FROM temp.KnownPathIds"), QStringLiteral("BEGIN IMMEDIATE")},
             error))
        return -1;
    int swept = -1;
    bool ok = query.prepare(QStringLiteral("INSERT OR IGNORE INTO temp.KnownPathIds (Id) VALUES (?)"));
    while (ok && known.next()) {
        query.bindValue(0, known.value(0));
        ok = query.exec();
    }
    if (!ok)
        error = query.lastError().text();
    known.finish();
    const QString dangling
        = QStringLiteral("FROM VirtualPathEdits WHERE VirtualPathId NOT IN (SELECT Id FROM temp.KnownPathIds)");
    ok = ok
        && run(query,
               {QStringLiteral("CREATE TEMP TABLE SweptEdits AS SELECT DISTINCT EditId ") + dangling,
                QStringLiteral("DELETE ") + dangling},
               error);
    if (ok) {
        swept = query.numRowsAffected();
        // The cached list repeats the links that are left, in the order of their key.
        ok = run(query,
                 {QStringLiteral("UPDATE Edits SET CachedVirtualPaths = ifnull((SELECT group_concat(V.VirtualPathId, "
                                 "',') FROM VirtualPathEdits V WHERE V.EditId = Edits.Id), '') WHERE Id IN (SELECT "
                                 "EditId FROM temp.SweptEdits)"),
                  QStringLiteral("COMMIT")},
                 error);
    }
    if (!ok) {
        query.exec(QStringLiteral("ROLLBACK"));
        swept = -1;
    }
    query.exec(QStringLiteral("DROP TABLE IF EXISTS temp.SweptEdits"));
    query.exec(QStringLiteral("DROP TABLE IF EXISTS temp.KnownPathIds"));
    return swept;
}

int sweepUnnamedSearchRows(const QSqlDatabase& main, QString& error)
{
    QSqlQuery query(main);
    if (!run(query, {QStringLiteral("BEGIN IMMEDIATE")}, error))
        return -1;
    if (!query.exec(QStringLiteral("DELETE FROM EditsSearch WHERE rowid NOT IN (SELECT SearchId FROM Edits)"))) {
        error = query.lastError().text();
        query.exec(QStringLiteral("ROLLBACK"));
        return -1;
    }
    const int swept = query.numRowsAffected();
    if (!run(query, {QStringLiteral("COMMIT")}, error)) {
        query.exec(QStringLiteral("ROLLBACK"));
        return -1;
    }
    return swept;
}

} // namespace CatalogueFiles
