#include "FrameworkLib/db/DBConnection.h"

#include "FrameworkLib/core/ApplicationLog.h"
#include "FrameworkLib/core/Service.h"
#include "FrameworkLib/db/FtsTokenizers.h"
#include "FrameworkLib/db/TextFolding.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

const QString kDriver = QStringLiteral("QSQLITE");

bool isPlainWord(const QString& text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        if (c.unicode() >= 0x80 || !c.isLetter())
            return false;
    }
    return true;
}

} // namespace

DBConnection::DBConnection(const QString& name, const DBOperationParams& params)
    : name_(name), db_(std::make_unique<QSqlDatabase>(QSqlDatabase::addDatabase(kDriver, name))), params_(params)
{}

DBConnection::DBConnection(const QString& name, const DBOperationParams& params, const QSqlDatabase& source)
    : name_(name), db_(std::make_unique<QSqlDatabase>(QSqlDatabase::cloneDatabase(source, name))), params_(params)
{}

DBConnection::~DBConnection()
{
    // No handle of the connection may be alive when it is removed.
    if (db_) {
        db_->close();
        db_.reset();
    }
    QSqlDatabase::removeDatabase(name_);
}

std::unique_ptr<DBConnection> DBConnection::clone(const QString& newName) const
{
    return std::unique_ptr<DBConnection>(new DBConnection(newName, params_, *db_));
}

void DBConnection::moveToThread(QThread* thread)
{
    if (db_ && db_->driver())
        db_->driver()->moveToThread(thread);
}

bool DBConnection::isOpen() const
{
    return db_ && db_->isOpen();
}

void DBConnection::close()
{
    if (db_)
        db_->close();
}

bool DBConnection::open()
{
    openError_.clear();
    if (!db_)
        return false;
    if (!db_->open()) {
        openError_ = QStringLiteral("Failed opening the database: %1 with error: %2")
                         .arg(db_->databaseName(), db_->lastError().text());
        logMessage(openError_);
        return false;
    }
    if (!applyParams())
        return false;
    // Text conditions fold letter case with it, as the in-memory match does.
    if (!TextFolding::registerOn(*db_)) {
        openError_ = QStringLiteral("Initializing the text functions failed.");
        logMessage(openError_);
        return false;
    }
    bool registered = false;
    if (auto registrar = Service<DBTokenizerRegistrar>::get())
        registered = registrar->registerOn(*db_);
    else
        registered = registerTokenizer(*db_, FtsTokenizers::Synonym);
    if (!registered) {
        openError_ = QStringLiteral("Initializing tokenizers failed.");
        logMessage(openError_);
        return false;
    }
    return true;
}

bool DBConnection::execPragma(const QString& name, const QString& value, QString* answer)
{
    QSqlQuery query(*db_);
    if (!query.exec(QStringLiteral("PRAGMA %1=%2").arg(name, value))) {
        logMessage(QStringLiteral("%1: PRAGMA %2=%3 failed: %4").arg(name_, name, value, query.lastError().text()));
        return false;
    }
    if (answer)
        *answer = query.next() ? query.value(0).toString() : QString();
    return true;
}

// Every setting is read back: SQLite ignores a pragma it cannot honour without an error.
bool DBConnection::applyParams()
{
    const auto checkInt = [this](const QString& pragma, qint64 wanted) {
        execPragma(pragma, QString::number(wanted));
        QString got;
        if (!DBUtil::getDBOperationParam(*db_, pragma, got) || got.toLongLong() != wanted)
            logMessage(QStringLiteral("%1: PRAGMA %2 is %3, not %4").arg(name_, pragma, got).arg(wanted));
    };
    checkInt(QStringLiteral("busy_timeout"), params_.busy_timeout);
    checkInt(QStringLiteral("cache_size"), params_.cache_size);
    checkInt(QStringLiteral("synchronous"), params_.synchronous);

    const QString wantedMode = params_.journal_mode.toLower();
    QString mode;
    if (isPlainWord(wantedMode))
        execPragma(QStringLiteral("journal_mode"), wantedMode, &mode);
    if (mode.toLower() != wantedMode) {
        // WAL needs shared memory beside the file; without it the classic rollback
        // journal keeps the file safe, only readers then wait for writers.
        QString fallback;
        execPragma(QStringLiteral("journal_mode"), QStringLiteral("delete"), &fallback);
        logMessage(QStringLiteral("%1: journal mode %2 refused (answer \"%3\"); running with \"%4\".")
                       .arg(name_, params_.journal_mode, mode, fallback));
    }
    checkInt(QStringLiteral("journal_size_limit"), params_.journal_size_limit);

    execPragma(QStringLiteral("foreign_keys"), params_.foreign_keys ? QStringLiteral("1") : QStringLiteral("0"));
    int foreignKeys = -1;
    if (!DBUtil::getDBOperationParam(*db_, QStringLiteral("foreign_keys"), foreignKeys)
        || (foreignKeys != 0) != params_.foreign_keys) {
        // The schema's cascades keep the catalogue whole; without them deletes leave orphans.
        openError_ = QStringLiteral("Failed opening the database: %1 with error: foreign keys cannot be set to %2")
                         .arg(db_->databaseName())
                         .arg(params_.foreign_keys ? 1 : 0);
        logMessage(openError_);
        return false;
    }
    return true;
}

bool DBConnection::setUserVersion()
{
    if (!isOpen())
        return false;
    return execPragma(QStringLiteral("user_version"), QString::number(params_.user_version));
}

int DBConnection::readInt(const char* pragma, bool* ok) const
{
    int value = -1;
    const bool read = db_ && DBUtil::getDBOperationParam(*db_, QLatin1String(pragma), value);
    if (ok)
        *ok = read;
    return read ? value : -1;
}

QString DBConnection::readText(const char* pragma, bool* ok) const
{
    QString value;
    const bool read = db_ && DBUtil::getDBOperationParam(*db_, QLatin1String(pragma), value);
    if (ok)
        *ok = read;
    return read ? value : QString();
}

int DBConnection::userVersion(bool* ok) const
{
    return readInt("user_version", ok);
}

int DBConnection::cacheSize(bool* ok) const
{
    return readInt("cache_size", ok);
}

int DBConnection::synchronous(bool* ok) const
{
    return readInt("synchronous", ok);
}

int DBConnection::busyTimeout(bool* ok) const
{
    return readInt("busy_timeout", ok);
}

QString DBConnection::journalMode(bool* ok) const
{
    return readText("journal_mode", ok);
}

QString DBConnection::autoVacuum(bool* ok) const
{
    return readText("auto_vacuum", ok);
}

bool DBConnection::foreignKeys(bool* ok) const
{
    bool read = false;
    const int value = readInt("foreign_keys", &read);
    if (ok)
        *ok = read;
    return read && value != 0;
}

DBOperationParams DBConnection::operationParams() const
{
    DBOperationParams p;
    p.user_version = userVersion();
    p.cache_size = cacheSize();
    p.synchronous = synchronous();
    p.journal_mode = journalMode();
    p.foreign_keys = foreignKeys();
    p.auto_vacuum = autoVacuum();
    p.busy_timeout = busyTimeout();
    bool ok = false;
    const QString limit = readText("journal_size_limit", &ok);
    p.journal_size_limit = ok ? limit.toLongLong() : -1;
    return p;
}
