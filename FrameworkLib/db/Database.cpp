#include "FrameworkLib/db/Database.h"

#include "FrameworkLib/core/ApplicationLog.h"
#include "FrameworkLib/db/CatalogueFiles.h"
#include "FrameworkLib/db/DBConnection.h"
#include "FrameworkLib/db/DBQuery.h"
#include "FrameworkLib/db/DBQueryProcessor.h"
#include "FrameworkLib/db/DBThread.h"
#include "FrameworkLib/db/FtsTokenizers.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>
#include <QVariant>

#include <sqlite3.h>

namespace {

const QString kVersionTag = QStringLiteral("#Version");

QString readText(const QString& path, bool& ok)
{
    QFile file(path);
    ok = file.open(QIODevice::ReadOnly | QIODevice::Text);
    if (!ok)
        return QString();
    return QString::fromUtf8(file.readAll());
}

QString sqlQuoted(const QString& text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

using CatalogueFiles::freeName;

// Reads what the file says about itself without changing it.
struct RawInspection
{
    int code = SQLITE_OK; // primary result code of the first failure
    QString error;
    int version = 0;
    int objects = 0;
    qint64 pages = 0;
    qint64 pageSize = 0;
};

bool rawInt(sqlite3* db, const char* sql, qint64& value, RawInspection& out)
{
    sqlite3_stmt* statement = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(statement);
        if (rc == SQLITE_ROW) {
            value = sqlite3_column_int64(statement, 0);
            rc = SQLITE_OK;
        }
    }
    if (rc != SQLITE_OK && rc != SQLITE_DONE) {
        out.code = sqlite3_errcode(db) & 0xff;
        out.error = QString::fromUtf8(sqlite3_errmsg(db));
    }
    sqlite3_finalize(statement);
    return rc == SQLITE_OK;
}

RawInspection inspectFile(const QString& path)
{
    RawInspection out;
    sqlite3* db = nullptr;
    const QByteArray name = QFile::encodeName(path);
    const int rc = sqlite3_open_v2(name.constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    if (rc != SQLITE_OK) {
        out.code = rc & 0xff;
        out.error = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close(db);
        return out;
    }
    sqlite3_busy_timeout(db, 2000);
    qint64 value = 0;
    if (rawInt(db, "SELECT count(*) FROM sqlite_master", value, out)) {
        out.objects = int(value);
        if (rawInt(db, "PRAGMA user_version", value, out)) {
            out.version = int(value);
            if (rawInt(db, "PRAGMA page_count", value, out)) {
                out.pages = value;
                rawInt(db, "PRAGMA page_size", out.pageSize, out);
            }
        }
    }
    sqlite3_close(db);
    return out;
}

} // namespace

// The scripts live in this static library: its resources are registered by hand.
static void initCatalogueResources()
{
    Q_INIT_RESOURCE(catalogue);
}

Database::Database(const QString& name) : name_(name), params_(DBOperationParams::defaults())
{
    initCatalogueResources();
}

Database::~Database()
{
    shutdown();
}

QSqlDatabase Database::dbConnection() const
{
    return dbConnection_ ? dbConnection_->database() : QSqlDatabase();
}

QStringList Database::splitStatements(const QString& text, const QString& separator)
{
    QStringList statements;
    for (const QString& piece : text.split(separator, Qt::SkipEmptyParts)) {
        const QString trimmed = piece.trimmed();
        if (!trimmed.isEmpty())
            statements << trimmed;
    }
    return statements;
}

bool Database::readInitScript(QStringList& statements, int& version) const
{
    version = -1;
    statements.clear();
    bool ok = false;
    const QString text = readText(initScript_, ok);
    if (!ok) {
        logMessage(QStringLiteral("Failed to read the database initialization script: %1").arg(initScript_));
        return false;
    }
    const int lineEnd = text.indexOf(QLatin1Char('\n'));
    const QString firstLine = text.left(lineEnd < 0 ? text.size() : lineEnd).trimmed();
    if (!firstLine.startsWith(kVersionTag))
        return false;
    const QString word = firstLine.split(QLatin1Char(' '), Qt::SkipEmptyParts).last();
    version = word.toInt(&ok, 10);
    if (!ok) {
        logMessage(
            QStringLiteral("Failed to read schema version from the initialization script. Invalid version value: %1")
                .arg(firstLine));
        version = 0;
    }
    const QString rest = lineEnd < 0 ? QString() : text.mid(lineEnd + 1);
    statements = splitStatements(rest, QStringLiteral(";;;"));
    if (statements.isEmpty())
        logMessage(QStringLiteral("Error: Schema initialization script does not contain any commands: %1").arg(rest));
    return true;
}

bool Database::readPreloadScript(QStringList& statements) const
{
    statements.clear();
    if (preloadScript_.isEmpty())
        return true;
    bool ok = false;
    const QString text = readText(preloadScript_, ok);
    if (!ok) {
        logMessage(QStringLiteral("Failed to read the database preload script: %1").arg(preloadScript_));
        return true;
    }
    statements = splitStatements(text, QStringLiteral(";"));
    if (statements.isEmpty())
        logMessage(QStringLiteral("Warning: Preload script does not contain any commands: %1").arg(text));
    return true;
}

void Database::notify(const QString& text)
{
    logMessage(text);
    notices_ << text;
}

bool Database::init(bool reset)
{
    if (dbConnection_)
        return true;
    QStringList statements;
    int version = -1;
    readInitScript(statements, version);
    if (version < 0) {
        logMessage(QStringLiteral("Error: Invalid schema initialization script version: %1").arg(version));
        return false;
    }
    dbConnection_ = std::make_unique<DBConnection>(name_, params_);
    dbConnection_->params().user_version = version;
    created_ = false;

    // A failed init leaves no connection behind, so that a later one tries again.
    const auto fail = [this]() {
        dbConnection_.reset();
        return false;
    };

    if (reset && QFileInfo::exists(dbPath_) && !moveAside(QStringLiteral("reset")))
        logMessage(QStringLiteral("Error: Failed to move the database file aside: %1").arg(dbPath_));

    int stored = 0;
    QString error;
    FileState state = inspect(stored, error);
    if (state == FileState::Failed) {
        logMessage(QStringLiteral("Error: The database file %1 cannot be read: %2. It was left as it is.")
                       .arg(dbPath_, error));
        return fail();
    }
    if (state == FileState::Unreadable) {
        logMessage(QStringLiteral("Error: The database file %1 is not readable: %2").arg(dbPath_, error));
        if (!moveAside(QStringLiteral("unreadable"))) {
            logMessage(QStringLiteral("Error: Failed to move the database file aside: %1").arg(dbPath_));
            return fail();
        }
        notify(QStringLiteral("The catalogue file %1 could not be read. It was kept as %2 and a new catalogue was "
                              "made.")
                   .arg(dbPath_, movedAside_));
        state = FileState::Empty;
    }
    if (state == FileState::Empty) {
        created_ = true;
        if (!openConnection() || !buildSchema(statements, version)) {
            logMessage(QStringLiteral("Init DB %1 Failed.").arg(dbPath_));
            return fail();
        }
        return true;
    }
    if (stored == version)
        return openConnection() || fail();
    if (stored > version || stored < 0) {
        notify(QStringLiteral("The catalogue file %1 has schema version %2, which this program (version %3) cannot "
                              "read. It was left as it is.")
                   .arg(dbPath_)
                   .arg(stored)
                   .arg(version));
        return fail();
    }
    if (!openConnection() || !backup(stored))
        return fail();
    for (int step = stored; step < version; ++step) {
        if (!raise(step)) {
            logMessage(QStringLiteral("Error: The database file %1 stays at schema version %2; its copy before the "
                                      "upgrade is %3.")
                           .arg(dbPath_)
                           .arg(step)
                           .arg(backup_));
            return fail();
        }
    }
    return true;
}

Database::FileState Database::inspect(int& version, QString& error)
{
    version = 0;
    const QFileInfo info(dbPath_);
    if (!info.exists())
        return FileState::Empty;
    // A file that does not start as a database is never handed to SQLite, which could
    // otherwise remove or rewrite the log beside it.
    if (info.size() > 0) {
        QFile file(dbPath_);
        if (!file.open(QIODevice::ReadOnly)) {
            error = file.errorString();
            return FileState::Failed;
        }
        const QByteArray header = file.read(100);
        if (header.size() < 100 || !header.startsWith(QByteArray("SQLite format 3", 16))) {
            error = QStringLiteral("file is not a database");
            return FileState::Unreadable;
        }
    }
    const bool hasWal = QFileInfo(dbPath_ + QLatin1String("-wal")).size() > 0;
    const RawInspection raw = inspectFile(dbPath_);
    error = raw.error;
    if (raw.code == SQLITE_NOTADB || raw.code == SQLITE_CORRUPT)
        return FileState::Unreadable;
    if (raw.code != SQLITE_OK)
        return FileState::Failed;
    // Without a write-ahead log the file holds every page its header counts.
    if (!hasWal && raw.pages * raw.pageSize > QFileInfo(dbPath_).size()) {
        error = QStringLiteral("the file is shorter than its header says (%1 pages of %2 bytes)")
                    .arg(raw.pages)
                    .arg(raw.pageSize);
        return FileState::Unreadable;
    }
    version = raw.version;
    return raw.objects == 0 && raw.version == 0 ? FileState::Empty : FileState::Readable;
}

bool Database::openConnection()
{
    dbConnection_->database().setDatabaseName(dbPath_);
    if (!dbConnection_->open())
        return false;
    // Double-quoted text is an identifier, never a string, whatever the library's default.
    if (sqlite3* handle = FtsTokenizers::sqliteHandle(dbConnection_->database())) {
        sqlite3_db_config(handle, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
        sqlite3_db_config(handle, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    }
    return true;
}

bool Database::moveAside(const QString& why)
{
    if (dbConnection_)
        dbConnection_->close();
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    const QString target = freeName(dbPath_ + QLatin1Char('.') + why + QLatin1Char('-') + stamp);
    if (!QFile::rename(dbPath_, target))
        return false;
    movedAside_ = target;
    // The log and the shared-memory file belong to the file: they go with it, under the
    // names SQLite looks for beside it.
    for (const char* suffix : {"-wal", "-shm"}) {
        const QString companion = dbPath_ + QLatin1String(suffix);
        if (QFileInfo::exists(companion) && !QFile::rename(companion, target + QLatin1String(suffix)))
            logMessage(QStringLiteral("Error: Failed to move %1 aside to %2").arg(companion, target + suffix));
    }
    logMessage(QStringLiteral("The database file %1 was moved aside (%2) to %3").arg(dbPath_, why, target));
    return true;
}

bool Database::exec(const QString& sql, QString* error)
{
    QSqlQuery query(dbConnection_->database());
    if (query.exec(sql))
        return true;
    if (error)
        *error = query.lastError().text();
    return false;
}

bool Database::runStatements(const QStringList& statements, QString& failed)
{
    QSqlQuery query(dbConnection_->database());
    for (const QString& statement : statements) {
        const QString sql = statement.trimmed();
        if (sql.isEmpty())
            continue;
        if (!query.prepare(sql)) {
            failed = QStringLiteral("Error preparing sql. SQL: %1  Error: %2").arg(sql, query.lastError().text());
            logMessage(failed);
            return false;
        }
        if (!query.exec()) {
            failed = QStringLiteral("Error executing sql. SQL: %1  Error: %2").arg(sql, query.lastError().text());
            logMessage(failed);
            return false;
        }
        query.finish();
    }
    return true;
}

// Schema, preload and version in one transaction: a failure leaves an empty file.
bool Database::buildSchema(const QStringList& statements, int version)
{
    QString error;
    if (!exec(QStringLiteral("BEGIN IMMEDIATE"), &error)) {
        logMessage(QStringLiteral("Error: Failed to begin building %1: %2").arg(dbPath_, error));
        return false;
    }
    QStringList preload;
    bool ok = runStatements(statements, error) && readPreloadScript(preload) && runStatements(preload, error)
        && exec(QStringLiteral("PRAGMA user_version=%1").arg(version), &error);
    if (ok && !exec(QStringLiteral("COMMIT"), &error)) {
        logMessage(QStringLiteral("Error: Failed to commit the schema of %1: %2").arg(dbPath_, error));
        ok = false;
    }
    if (!ok)
        exec(QStringLiteral("ROLLBACK"));
    return ok;
}

bool Database::vacuumInto(const QString& target, QString& error)
{
    if (exec(QStringLiteral("VACUUM INTO %1").arg(sqlQuoted(target)), &error) && QFileInfo::exists(target))
        return true;
    QFile::remove(target); // a partial copy of ours, never the catalogue
    return false;
}

QString Database::saveCopy(const QString& tag)
{
    if (!dbConnection_ || !dbConnection_->isOpen()) {
        logMessage(QStringLiteral("Error: The database file %1 is not open; no copy was made.").arg(dbPath_));
        return QString();
    }
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    const QString target = freeName(dbPath_ + QLatin1Char('.') + tag + QLatin1Char('-') + stamp);
    QString error;
    if (!vacuumInto(target, error)) {
        logMessage(
            QStringLiteral("Error: The database file %1 could not be copied to %2 (%3).").arg(dbPath_, target, error));
        return QString();
    }
    logMessage(QStringLiteral("The database file %1 was copied to %2.").arg(dbPath_, target));
    return target;
}

bool Database::backup(int version)
{
    const QString target = freeName(dbPath_ + QStringLiteral(".bak-v%1").arg(version));
    QString error;
    if (!vacuumInto(target, error)) {
        logMessage(QStringLiteral("Error: The database file %1 at schema version %2 could not be copied to %3 (%4); "
                                  "it was not upgraded.")
                       .arg(dbPath_)
                       .arg(version)
                       .arg(target, error));
        return false;
    }
    backup_ = target;
    logMessage(QStringLiteral("The database file %1 at schema version %2 was copied to %3 before its upgrade.")
                   .arg(dbPath_)
                   .arg(version)
                   .arg(target));
    return true;
}

// One step, one transaction ending with the new version. Foreign keys are off while the
// step rebuilds tables (dropping a parent table would otherwise cascade into its children)
// and every reference is checked before the commit.
bool Database::raise(int from)
{
    const QString scriptPath = stepScriptPattern_.arg(from);
    bool ok = !stepScriptPattern_.isEmpty();
    const QString text = ok ? readText(scriptPath, ok) : QString();
    if (!ok) {
        logMessage(QStringLiteral("Error: No script raises the database %1 from schema version %2 (%3).")
                       .arg(dbPath_)
                       .arg(from)
                       .arg(scriptPath));
        return false;
    }
    const QStringList statements = splitStatements(text, QStringLiteral(";;;"));
    const auto countViolations = [this](int& count) {
        QSqlQuery query(dbConnection_->database());
        if (!query.exec(QStringLiteral("PRAGMA foreign_key_check")))
            return false;
        count = 0;
        while (query.next())
            ++count;
        return true;
    };

    QString error;
    int before = 0;
    int after = 0;
    exec(QStringLiteral("PRAGMA foreign_keys=0"));
    if (dbConnection_->foreignKeys()) {
        logMessage(QStringLiteral("Error: Foreign keys of %1 cannot be turned off for the upgrade.").arg(dbPath_));
        return false;
    }
    ok = countViolations(before) && exec(QStringLiteral("BEGIN IMMEDIATE"), &error);
    if (ok) {
        ok = runStatements(statements, error) && exec(QStringLiteral("PRAGMA user_version=%1").arg(from + 1), &error);
        if (ok && (!countViolations(after) || after > before)) {
            error = QStringLiteral("the step left %1 broken references").arg(after - before);
            ok = false;
        }
        if (ok && !exec(QStringLiteral("COMMIT"), &error))
            ok = false;
        if (!ok)
            exec(QStringLiteral("ROLLBACK"));
    }
    exec(QStringLiteral("PRAGMA foreign_keys=%1").arg(params_.foreign_keys ? 1 : 0));
    if (!ok) {
        logMessage(QStringLiteral("Error: Raising the database %1 from schema version %2 failed: %3")
                       .arg(dbPath_)
                       .arg(from)
                       .arg(error));
        return false;
    }
    logMessage(QStringLiteral("The database file %1 was raised to schema version %2.").arg(dbPath_).arg(from + 1));
    return true;
}

QueryGroup Database::singleQueryGroup(const DBQuery& query)
{
    QueryGroup group;
    group.priority = DBQuery::kDefaultPriority;
    group.database = 1;
    group.add(query);
    return group;
}

QVariant Database::dateTimeValue(const QDateTime& dateTime)
{
    return dateTime.isValid() ? QVariant(dateTime.toUTC()) : QVariant(QVariant::DateTime);
}

std::shared_ptr<DBWriter> Database::writer() const
{
    QMutexLocker lock(&routeMutex_);
    return dbWriter_;
}

std::shared_ptr<DBReader> Database::reader() const
{
    QMutexLocker lock(&routeMutex_);
    return dbReader_;
}

void Database::execQuery(const DBQuery& query)
{
    const QueryGroup group = singleQueryGroup(query);
    const quint32 mode = group.mode;
    QString text;
    std::shared_ptr<DBQueryProcessor> target;
    if (mode & DBQueryWrite) {
        target = writer();
        if (!target)
            text = QStringLiteral("Database::execQuery - _dbWriter is invalid - ignoring request.");
    } else if (mode & DBQueryRead) {
        target = reader();
        if (!target)
            text = QStringLiteral("Database::execQuery - _dbReader is invalid - ignoring request.");
    } else {
        text = QStringLiteral("Database::execQuery - invalid DBQueryMode: %1.").arg(mode);
    }
    if (target) {
        target->enqueue(group);
        return;
    }
    logMessage(text);
    DBQuery failed = query;
    failed.markFailed(QString(), text);
}

void Database::execQueryGroup(const QueryGroup& group)
{
    QString text;
    std::shared_ptr<DBQueryProcessor> target;
    if (group.mode & DBQueryWrite) {
        target = writer();
        if (!target)
            text = QStringLiteral("Database::execQueryGroup - _dbWriter is invalid - ignoring request.");
    } else if (group.mode & DBQueryRead) {
        target = reader();
        if (!target)
            text = QStringLiteral("Database::execQueryGroup - _dbReader is invalid - ignoring request.");
    } else {
        text = QStringLiteral("Database::execQueryGroup - invalid DBQueryMode: %1.").arg(group.mode);
    }
    if (target) {
        target->enqueue(group);
        return;
    }
    logMessage(text);
    for (const QueryGroupEntry& entry : group.queries) {
        DBQuery failed = entry.query;
        failed.markFailed(QString(), text);
    }
}

std::shared_ptr<DBThread> Database::addThread(int kind, const QString& name, const StartedFlag& started)
{
    if (!dbConnection_)
        return nullptr;
    const auto found = threads_.constFind(name);
    if (found != threads_.constEnd())
        return found.value();
    auto thread = std::make_shared<DBThread>(kind, *dbConnection_, name);
    threads_.insert(name, thread);
    if (started) {
        started->store(false);
        QObject::connect(
            thread.get(), &QThread::started, thread.get(), [started] { started->store(true); }, Qt::DirectConnection);
    }
    return thread;
}

void Database::createWriter(const QString& name, const StartedFlag& started)
{
    if (threads_.contains(name))
        return;
    if (auto thread = addThread(DBThread::Writing, name, started)) {
        auto writer = std::make_shared<DBWriter>(thread);
        QMutexLocker lock(&routeMutex_);
        dbWriter_ = std::move(writer);
    }
}

void Database::createReader(const QString& name, const StartedFlag& started)
{
    if (threads_.contains(name))
        return;
    if (auto thread = addThread(DBThread::Reading, name, started)) {
        auto reader = std::make_shared<DBReader>(thread);
        QMutexLocker lock(&routeMutex_);
        dbReader_ = std::move(reader);
    }
}

bool Database::hasRunningThreads() const
{
    for (const auto& thread : threads_)
        if (thread->isRunning())
            return true;
    return false;
}

void Database::requestQuit(int kind)
{
    for (const auto& thread : threads_) {
        if (thread->kind() == kind && thread->isRunning()) {
            thread->requestQuit();
            return;
        }
    }
}

void Database::requestQuitAll()
{
    for (const auto& thread : threads_)
        if (thread->isRunning())
            thread->requestQuit();
}

QList<std::shared_ptr<DBThread>> Database::threads() const
{
    return threads_.values();
}

bool Database::shutdown()
{
    for (const auto& thread : threads_) {
        thread->quitNow();
        thread->wait();
    }
    std::shared_ptr<DBWriter> writer;
    std::shared_ptr<DBReader> reader;
    {
        QMutexLocker lock(&routeMutex_);
        writer.swap(dbWriter_);
        reader.swap(dbReader_);
    }
    // Released outside the lock: a router that copied a pointer just before holds its own.
    writer.reset();
    reader.reset();
    threads_.clear();
    if (!dbConnection_)
        return true;
    bool clean = true;
    if (dbConnection_->isOpen()) {
        // Every thread's clone is closed now, so the checkpoint can empty the log: the next
        // start finds the whole catalogue in the file itself.
        QString error;
        if (!exec(QStringLiteral("PRAGMA optimize"), &error))
            logMessage(QStringLiteral("Warning: PRAGMA optimize failed on %1: %2").arg(dbPath_, error));
        QSqlQuery checkpoint(dbConnection_->database());
        // The first column is 1 when another connection kept the checkpoint from finishing.
        clean = checkpoint.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")) && checkpoint.next()
            && checkpoint.value(0).toInt() == 0;
        if (!clean)
            logMessage(QStringLiteral("Warning: The write-ahead log of %1 could not be checkpointed at close: %2")
                           .arg(dbPath_, checkpoint.lastError().text()));
        checkpoint.finish();
    }
    dbConnection_.reset();
    return clean;
}

void Database::initializeStaticContext()
{
    const QString name = QStringLiteral("InitializeStaticContextDatabase");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setConnectOptions(QString());
        db.setDatabaseName(QStringLiteral(":memory:"));
        db.open();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}
