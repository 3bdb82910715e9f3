#include "FrameworkLib/color/ProfileDatabase.h"

#include <exception>
#include <future>

#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include "FrameworkLib/core/ApplicationLog.h"

const char* const ProfileDatabase::kCreateAttributeSql = "create table Attribute ( Key text primary key, Value text )";

namespace {

const char* const kDeleteAttribute = "delete from Attribute where Key = :Key";
const char* const kClearAttributes = "delete from Attribute";
const char* const kInsertAttribute = "insert into Attribute ( Key, Value ) values ( :Key, :Value )";
const char* const kSelectAttribute = "select Value from Attribute where Key = :Key";

// Any fixed 32-bit linear congruential sequence serves: stores are written and read by
// this program only.
constexpr quint32 kScrambleSeed = 0x5A17C0DEu;
constexpr quint32 kScrambleMultiplier = 1664525u;
constexpr quint32 kScrambleAddend = 1013904223u;

std::atomic<int> connectionCounter{0};
// Statements left before injected failures start; negative when none are injected.
std::atomic<int> statementsBeforeFailure{-1};

bool injectedFailureDue()
{
    int left = statementsBeforeFailure.load();
    while (left > 0) {
        if (statementsBeforeFailure.compare_exchange_weak(left, left - 1))
            return false;
    }
    return left == 0;
}

} // namespace

ProfileDatabase::InjectedFailure::InjectedFailure(int statementsBefore)
{
    statementsBeforeFailure.store(statementsBefore < 0 ? 0 : statementsBefore);
}

ProfileDatabase::InjectedFailure::~InjectedFailure()
{
    statementsBeforeFailure.store(-1);
}

ProfileDatabase::ProfileDatabase(const QString& instanceName, int schemaVersion, QObject* parent)
    : QObject(parent), instanceName_(instanceName), schemaVersion_(schemaVersion)
{
    thread_ = std::thread([this] { threadLoop(); });
}

ProfileDatabase::~ProfileDatabase()
{
    post([this] { closeConnection(); });
    {
        std::lock_guard<std::mutex> lock(queueMutex_);
        stopping_ = true;
        queueChanged_.notify_all();
    }
    thread_.join();
}

void ProfileDatabase::threadLoop()
{
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock<std::mutex> lock(queueMutex_);
            queueChanged_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (queue_.empty())
                return;
            task = std::move(queue_.front());
            queue_.pop_front();
        }
        task();
    }
}

void ProfileDatabase::post(const std::function<void()>& task)
{
    if (std::this_thread::get_id() == thread_.get_id()) {
        task();
        return;
    }
    std::promise<void> done;
    std::future<void> finished = done.get_future();
    {
        // Notified under the lock, so that a caller that goes on to destroy the store
        // (after it learnt through other means that this call ended) never races the wake.
        std::lock_guard<std::mutex> lock(queueMutex_);
        queue_.push_back([&task, &done] {
            try {
                task();
                done.set_value();
            } catch (...) {
                done.set_exception(std::current_exception());
            }
        });
        queueChanged_.notify_one();
    }
    finished.get();
}

bool ProfileDatabase::upgrade(QSqlDatabase&, int)
{
    return true;
}

void ProfileDatabase::closeConnection()
{
    releaseQueries();
    if (connectionName_.isEmpty())
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
        if (db.isOpen()) {
            if (inTransaction_)
                db.rollback();
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(connectionName_);
    connectionName_.clear();
    inTransaction_ = false;
}

QSqlDatabase ProfileDatabase::connection() const
{
    if (!ready_ || connectionName_.isEmpty())
        return QSqlDatabase();
    return QSqlDatabase::database(connectionName_, false);
}

bool ProfileDatabase::noteError(const QSqlQuery& query)
{
    lastError_ = query.lastError().text();
    return false;
}

bool ProfileDatabase::execute(QSqlQuery& query)
{
    if (injectedFailureDue()) {
        lastError_ = QStringLiteral("injected failure");
        return false;
    }
    return query.exec() || noteError(query);
}

bool ProfileDatabase::execute(QSqlQuery& query, const QString& sql)
{
    if (injectedFailureDue()) {
        lastError_ = QStringLiteral("injected failure");
        return false;
    }
    return query.exec(sql) || noteError(query);
}

QString ProfileDatabase::lastErrorText()
{
    return onStoreThread([this] { return lastError_; });
}

void ProfileDatabase::open(const QString& path, OpenMode mode)
{
    onStoreThread([this, &path, mode] {
        closeConnection();
        ready_ = false;
        path_ = path;
        mode_ = mode;
        const bool memory = path == QLatin1String(":memory:");
        if (!memory && mode == OpenMode::ReadOnly && !QFileInfo(path).isFile()) {
            logMessage(QStringLiteral("[Warning] - %1: no store at %2").arg(objectName(), path));
            return;
        }
        connectionName_ = QStringLiteral("%1%2#%3").arg(objectName(), path).arg(++connectionCounter);
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName_);
        db.setDatabaseName(path);
        if (mode == OpenMode::ReadOnly && !memory)
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!db.open()) {
            logMessage(QStringLiteral("%1: could not open %2: %3").arg(objectName(), path, db.lastError().text()));
            return;
        }
        ready_ = openOnThread(db);
    });
}

bool ProfileDatabase::openOnThread(QSqlDatabase& db)
{
    QSqlQuery q(db);
    int version = -1;
    if (execute(q, QStringLiteral("pragma user_version")) && q.next())
        version = q.value(0).toInt();
    q.finish();
    if (version < 0) {
        logMessage(QStringLiteral("%1: %2 is not a readable store: %3").arg(objectName(), path_, lastError_));
        return false;
    }

    if (version == schemaVersion_)
        return prepareQueries(db);
    if (version > schemaVersion_) {
        logMessage(QStringLiteral("%1: %2 has schema version %3, newer than %4; not used")
                       .arg(objectName(), path_)
                       .arg(version)
                       .arg(schemaVersion_));
        return false;
    }
    if (mode_ == OpenMode::ReadOnly) {
        logMessage(QStringLiteral("%1: %2 has schema version %3, not %4, and is opened read-only; not used")
                       .arg(objectName(), path_)
                       .arg(version)
                       .arg(schemaVersion_));
        return false;
    }

    // Creating or upgrading the schema and setting its version happen in one transaction,
    // so a failure half-way leaves the file as it was and a later open tries again.
    if (!db.transaction()) {
        logMessage(QStringLiteral("%1: no transaction on %2: %3").arg(objectName(), path_, db.lastError().text()));
        return false;
    }
    bool ok = true;
    QString why;
    if (version > 0) {
        ok = upgrade(db, version);
        if (!ok)
            why = QStringLiteral("upgrade from version %1 failed: %2").arg(version).arg(lastError_);
    } else {
        QSqlQuery create(db);
        ok = execute(create, QString::fromLatin1(kCreateAttributeSql));
        if (!ok)
            why = QStringLiteral("could not create Attribute: %1").arg(lastError_);
        else if (!(ok = createTables(db)))
            why = QStringLiteral("could not create the tables: %1").arg(lastError_);
    }
    if (ok) {
        QSqlQuery setVersion(db);
        ok = execute(setVersion, QStringLiteral("pragma user_version = %1").arg(schemaVersion_));
        if (!ok)
            why = QStringLiteral("could not set the schema version: %1").arg(lastError_);
    }
    if (ok && !db.commit()) {
        ok = false;
        why = QStringLiteral("commit failed: %1").arg(db.lastError().text());
    }
    if (!ok) {
        db.rollback();
        logMessage(QStringLiteral("%1: %2 is not ready: %3").arg(objectName(), path_, why));
        return false;
    }
    if (!prepareQueries(db)) {
        logMessage(QStringLiteral("%1: %2 is not ready: statements do not prepare").arg(objectName(), path_));
        return false;
    }
    QSqlQuery check(db);
    for (const char* sql : {kDeleteAttribute, kClearAttributes, kInsertAttribute, kSelectAttribute}) {
        if (!check.prepare(QString::fromLatin1(sql))) {
            logMessage(QStringLiteral("%1: %2 is not ready: %3").arg(objectName(), path_, check.lastError().text()));
            return false;
        }
    }
    return true;
}

bool ProfileDatabase::clear()
{
    return onStoreThread([this] {
        QSqlDatabase db = connection();
        if (!db.isOpen())
            return false;
        QSqlQuery q(db);
        if (!clearTables(db) || !execute(q, QString::fromLatin1(kClearAttributes)))
            return false;
        return inTransaction_ || execute(q, QStringLiteral("vacuum"));
    });
}

bool ProfileDatabase::vacuum()
{
    return onStoreThread([this] {
        QSqlDatabase db = connection();
        if (!db.isOpen())
            return false;
        QSqlQuery q(db);
        return execute(q, QStringLiteral("vacuum"));
    });
}

bool ProfileDatabase::beginTransaction()
{
    return onStoreThread([this] {
        QSqlDatabase db = connection();
        if (!db.isOpen() || inTransaction_)
            return false;
        if (!db.transaction()) {
            lastError_ = db.lastError().text();
            return false;
        }
        inTransaction_ = true;
        return true;
    });
}

bool ProfileDatabase::commitTransaction()
{
    return onStoreThread([this] {
        QSqlDatabase db = connection();
        if (!db.isOpen() || !inTransaction_)
            return false;
        if (injectedFailureDue() || !db.commit()) {
            lastError_ = db.lastError().text();
            db.rollback();
            inTransaction_ = false;
            return false;
        }
        inTransaction_ = false;
        return true;
    });
}

void ProfileDatabase::rollbackTransaction()
{
    onStoreThread([this] {
        QSqlDatabase db = connection();
        if (db.isOpen() && inTransaction_)
            db.rollback();
        inTransaction_ = false;
    });
}

bool ProfileDatabase::setChecksum(const QByteArray& checksum)
{
    return onStoreThread([this, &checksum] {
        QSqlDatabase db = connection();
        if (!db.isOpen())
            return false;
        QSqlQuery q(db);
        q.prepare(QString::fromLatin1(kDeleteAttribute));
        q.bindValue(QStringLiteral(":Key"), QStringLiteral("Checksum"));
        if (!execute(q))
            return false;
        q.prepare(QString::fromLatin1(kInsertAttribute));
        q.bindValue(QStringLiteral(":Key"), QStringLiteral("Checksum"));
        q.bindValue(QStringLiteral(":Value"), checksum);
        return execute(q);
    });
}

QByteArray ProfileDatabase::checksum()
{
    return onStoreThread([this] {
        QSqlDatabase db = connection();
        if (!db.isOpen())
            return QByteArray();
        QSqlQuery q(db);
        q.prepare(QString::fromLatin1(kSelectAttribute));
        q.bindValue(QStringLiteral(":Key"), QStringLiteral("Checksum"));
        if (execute(q) && q.next())
            return q.value(0).toByteArray();
        return QByteArray();
    });
}

void ProfileDatabase::scramble(QByteArray& bytes)
{
    quint32 state = kScrambleSeed;
    char* p = bytes.data(); // detaches a shared array first
    for (int i = 0; i < bytes.size(); ++i) {
        state = state * kScrambleMultiplier + kScrambleAddend;
        p[i] = char(quint8(p[i]) ^ quint8(state >> 24));
    }
}
