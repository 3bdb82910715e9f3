#include "FrameworkLib/color/ProfileDatabase.h"

#include <QMutexLocker>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QUuid>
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

} // namespace

ProfileDatabase::ProfileDatabase(const QString& instanceName, int schemaVersion, QObject* parent)
    : QObject(parent), instanceName_(instanceName), schemaVersion_(schemaVersion)
{}

ProfileDatabase::~ProfileDatabase()
{
    QMutexLocker locker(&lock_);
    removeConnections();
}

bool ProfileDatabase::upgrade(QSqlDatabase&, int)
{
    return true;
}

void ProfileDatabase::removeConnections()
{
    keeper_ = QSqlDatabase();
    for (const QString& name : connections_)
        QSqlDatabase::removeDatabase(name);
    connections_.clear();
}

QSqlDatabase ProfileDatabase::openConnection(const QString& connectionName)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    db.setDatabaseName(databaseName_);
    if (memory_)
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI"));
    if (!db.open())
        logMessage(QStringLiteral("%1: could not open %2: %3").arg(objectName(), path_, db.lastError().text()));
    return db;
}

QSqlDatabase ProfileDatabase::connection()
{
    if (!ready_)
        return QSqlDatabase();
    QThread* thread = QThread::currentThread();
    auto it = connections_.constFind(thread);
    if (it != connections_.constEnd())
        return QSqlDatabase::database(*it, false);
    const QString name
        = QStringLiteral("%1%2#%3#%4").arg(objectName(), path_).arg(generation_).arg(quintptr(thread), 0, 16);
    connections_.insert(thread, name);
    return openConnection(name);
}

void ProfileDatabase::open(const QString& path)
{
    QMutexLocker locker(&lock_);
    removeConnections();
    ready_ = false;
    ++generation_;
    path_ = path;
    memory_ = path == QLatin1String(":memory:");
    databaseName_ = memory_ ? QStringLiteral("file:profiles-%1?mode=memory&cache=shared")
                                  .arg(QUuid::createUuid().toString(QUuid::WithoutBraces))
                            : path;

    const QString name = QStringLiteral("%1%2#%3#open").arg(objectName(), path_).arg(generation_);
    connections_.insert(QThread::currentThread(), name);
    QSqlDatabase db = openConnection(name);
    if (memory_)
        keeper_ = db;
    if (!db.isOpen())
        return;
    ready_ = openLocked(db);
}

bool ProfileDatabase::openLocked(QSqlDatabase& db)
{
    QSqlQuery q(db);
    int version = -1;
    if (q.exec(QStringLiteral("pragma user_version")) && q.next())
        version = q.value(0).toInt();
    q.finish();

    if (version > 0) {
        if (version == schemaVersion_)
            return prepareQueries(db);
        if (version > schemaVersion_) {
            logMessage(QStringLiteral("%1: %2 has schema version %3, newer than %4; not used")
                           .arg(objectName(), path_)
                           .arg(version)
                           .arg(schemaVersion_));
            return false;
        }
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
            why = QStringLiteral("upgrade from version %1 failed").arg(version);
    } else {
        QSqlQuery create(db);
        ok = create.exec(QString::fromLatin1(kCreateAttributeSql));
        if (!ok)
            why = QStringLiteral("could not create Attribute: %1").arg(create.lastError().text());
        else if (!(ok = createTables(db)))
            why = QStringLiteral("could not create the tables");
    }
    if (ok) {
        QSqlQuery setVersion(db);
        ok = setVersion.exec(QStringLiteral("pragma user_version = %1").arg(schemaVersion_));
        if (!ok)
            why = QStringLiteral("could not set the schema version: %1").arg(setVersion.lastError().text());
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
        if (!check.prepare(QString::fromLatin1(sql)))
            return false;
    }
    return true;
}

void ProfileDatabase::clear()
{
    QMutexLocker locker(&lock_);
    QSqlDatabase db = connection();
    if (!db.isOpen())
        return;
    clearTables(db);
    QSqlQuery q(db);
    q.exec(QString::fromLatin1(kClearAttributes));
    q.exec(QStringLiteral("vacuum"));
}

void ProfileDatabase::vacuum()
{
    QMutexLocker locker(&lock_);
    QSqlDatabase db = connection();
    if (!db.isOpen())
        return;
    QSqlQuery q(db);
    q.exec(QStringLiteral("vacuum"));
}

void ProfileDatabase::setChecksum(const QByteArray& checksum)
{
    // Taken here although the checksum is written between the loader's locked steps: the
    // per-thread connection table is guarded by the same lock.
    QMutexLocker locker(&lock_);
    QSqlDatabase db = connection();
    if (!db.isOpen())
        return;
    QSqlQuery q(db);
    q.prepare(QString::fromLatin1(kDeleteAttribute));
    q.bindValue(QStringLiteral(":Key"), QStringLiteral("Checksum"));
    q.exec();
    q.prepare(QString::fromLatin1(kInsertAttribute));
    q.bindValue(QStringLiteral(":Key"), QStringLiteral("Checksum"));
    q.bindValue(QStringLiteral(":Value"), checksum);
    q.exec();
}

QByteArray ProfileDatabase::checksum()
{
    QMutexLocker locker(&lock_);
    QSqlDatabase db = connection();
    if (!db.isOpen())
        return QByteArray();
    QSqlQuery q(db);
    q.prepare(QString::fromLatin1(kSelectAttribute));
    q.bindValue(QStringLiteral(":Key"), QStringLiteral("Checksum"));
    if (q.exec() && q.next())
        return q.value(0).toByteArray();
    return QByteArray();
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
