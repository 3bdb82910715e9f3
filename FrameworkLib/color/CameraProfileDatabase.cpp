#include "FrameworkLib/color/CameraProfileDatabase.h"

#include <QSqlQuery>
#include <QVariant>

#include "platform/dng/DngProfileReader.h"

const char* const CameraProfileDatabase::kCreateCameraProfileSql
    = "create table CameraProfile ( CameraProfileId integer primary key, UniqueCameraModel text not null collate "
      "nocase, bytes text not null )";
const char* const CameraProfileDatabase::kCreateCameraIdentitySql
    = "create table CameraIdentity ( CameraIdentityId integer primary key, Make text not null collate nocase, Model "
      "text not null collate nocase, CameraProfileId integer not null, unique ( Make collate nocase, Model collate "
      "nocase ), foreign key( CameraProfileId ) references CameraProfile( CameraProfileId ) )";
const char* const CameraProfileDatabase::kCreateDcpSql
    = "create table DCP ( DCPId integer primary key, UniqueCameraModel text not null, ProfileName text not null, bytes "
      "text not null, unique ( UniqueCameraModel, ProfileName ) )";

namespace {

enum Statement
{
    InsertProfile,
    SelectProfile,
    SelectProfileByModel,
    DeleteProfiles,
    InsertIdentity,
    DeleteIdentities,
    InsertDcp,
    SelectDcp,
    DeleteDcps,
};

QString sql(Statement s)
{
    return CameraProfileDatabase::statements().at(int(s));
}

} // namespace

const QStringList& CameraProfileDatabase::statements()
{
    static const QStringList texts = {
        QStringLiteral("insert into CameraProfile ( UniqueCameraModel, bytes ) values ( :UniqueCameraModel, :bytes )"),
        QStringLiteral("select CameraProfile.bytes from CameraProfile, CameraIdentity where "
                       "CameraProfile.CameraProfileId = CameraIdentity.CameraProfileId and Make = :Make and Model = "
                       ":Model"),
        QStringLiteral("select CameraProfile.bytes from CameraProfile where UniqueCameraModel = :UniqueCameraModel"),
        QStringLiteral("delete from CameraProfile"),
        QStringLiteral("insert into CameraIdentity ( Make, Model, CameraProfileId ) values ( :Make, :Model, "
                       ":CameraProfileId )"),
        QStringLiteral("delete from CameraIdentity"),
        QStringLiteral("insert into DCP ( UniqueCameraModel, ProfileName, bytes ) values ( :UniqueCameraModel, "
                       ":ProfileName, :bytes )"),
        QStringLiteral("select bytes from DCP where UniqueCameraModel = :UniqueCameraModel and ProfileName = "
                       ":ProfileName"),
        QStringLiteral("delete from DCP"),
    };
    return texts;
}

CameraProfileDatabase::CameraProfileDatabase(const QString& name, QObject* parent) : ProfileDatabase(name, 1, parent)
{
    setObjectName(QStringLiteral("%1-%2").arg(QLatin1String(metaObject()->className()), name));
}

bool CameraProfileDatabase::createTables(QSqlDatabase& db)
{
    QSqlQuery q(db);
    for (const char* text : {kCreateCameraProfileSql, kCreateCameraIdentitySql, kCreateDcpSql}) {
        if (!q.exec(QString::fromLatin1(text)))
            return false;
    }
    return true;
}

bool CameraProfileDatabase::prepareQueries(QSqlDatabase& db)
{
    QSqlQuery q(db);
    for (const QString& text : statements()) {
        if (!q.prepare(text))
            return false;
    }
    return true;
}

bool CameraProfileDatabase::clearTables(QSqlDatabase& db)
{
    QSqlQuery q(db);
    q.exec(sql(DeleteDcps));
    q.exec(sql(DeleteIdentities));
    return q.exec(sql(DeleteProfiles));
}

bool CameraProfileDatabase::addCameraProfile(const QByteArray& xmlBytes,
                                             const std::vector<CameraProfileRecord::CameraIdentity>& identities,
                                             const QString& uniqueCameraModel)
{
    return onStoreThread([&] {
        QSqlDatabase db = connection();
        if (!db.isOpen() || !db.transaction())
            return false;
        QByteArray bytes = xmlBytes;
        scramble(bytes);
        {
            QSqlQuery insert(db);
            insert.prepare(sql(InsertProfile));
            insert.bindValue(QStringLiteral(":UniqueCameraModel"), uniqueCameraModel);
            insert.bindValue(QStringLiteral(":bytes"), bytes);
            if (!insert.exec()) {
                db.rollback();
                return false;
            }
            const qlonglong id = insert.lastInsertId().toLongLong();
            QSqlQuery identity(db);
            identity.prepare(sql(InsertIdentity));
            for (const CameraProfileRecord::CameraIdentity& ident : identities) {
                identity.bindValue(QStringLiteral(":Make"), ident.make);
                identity.bindValue(QStringLiteral(":Model"), ident.model);
                identity.bindValue(QStringLiteral(":CameraProfileId"), id);
                identity.exec(); // a make and model another profile claimed stays with that one
            }
        }
        if (!db.commit()) {
            db.rollback();
            return false;
        }
        return true;
    });
}

bool CameraProfileDatabase::addDcp(const QByteArray& dcpBytes, const QString& uniqueCameraModel,
                                   const QString& profileName)
{
    return onStoreThread([&] {
        QSqlDatabase db = connection();
        if (!db.isOpen())
            return false;
        QByteArray bytes = dcpBytes;
        scramble(bytes);
        QSqlQuery insert(db);
        insert.prepare(sql(InsertDcp));
        insert.bindValue(QStringLiteral(":UniqueCameraModel"), uniqueCameraModel);
        insert.bindValue(QStringLiteral(":ProfileName"), profileName);
        insert.bindValue(QStringLiteral(":bytes"), bytes);
        return insert.exec();
    });
}

std::unique_ptr<CameraProfileRecord> CameraProfileDatabase::recordFrom(QSqlQuery& query)
{
    if (!query.exec() || !query.next())
        return nullptr;
    QByteArray bytes = query.value(0).toByteArray();
    scramble(bytes);
    auto record = std::make_unique<CameraProfileRecord>();
    if (!record->parseXML(bytes))
        return nullptr;
    return record;
}

std::unique_ptr<CameraProfileRecord> CameraProfileDatabase::findCameraProfileRecord(const QString& make,
                                                                                    const QString& model)
{
    return onStoreThread([&]() -> std::unique_ptr<CameraProfileRecord> {
        QSqlDatabase db = connection();
        if (!db.isOpen())
            return nullptr;
        QSqlQuery q(db);
        q.prepare(sql(SelectProfile));
        q.bindValue(QStringLiteral(":Make"), make);
        q.bindValue(QStringLiteral(":Model"), model);
        return recordFrom(q);
    });
}

std::unique_ptr<CameraProfileRecord>
CameraProfileDatabase::findCameraProfileRecordByModel(const QString& uniqueCameraModel)
{
    return onStoreThread([&]() -> std::unique_ptr<CameraProfileRecord> {
        QSqlDatabase db = connection();
        if (!db.isOpen())
            return nullptr;
        QSqlQuery q(db);
        q.prepare(sql(SelectProfileByModel));
        q.bindValue(QStringLiteral(":UniqueCameraModel"), uniqueCameraModel);
        return recordFrom(q);
    });
}

std::unique_ptr<platform::dng::DngCameraProfile> CameraProfileDatabase::findDcp(const QString& uniqueCameraModel,
                                                                                const QString& profileName)
{
    return onStoreThread([&]() -> std::unique_ptr<platform::dng::DngCameraProfile> {
        QSqlDatabase db = connection();
        if (!db.isOpen())
            return nullptr;
        QSqlQuery q(db);
        q.prepare(sql(SelectDcp));
        q.bindValue(QStringLiteral(":UniqueCameraModel"), uniqueCameraModel);
        q.bindValue(QStringLiteral(":ProfileName"), profileName);
        if (!q.exec() || !q.next())
            return nullptr;
        QByteArray bytes = q.value(0).toByteArray();
        scramble(bytes);
        auto profile = std::make_unique<platform::dng::DngCameraProfile>();
        if (!platform::dng::readCameraProfileFile(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                                  size_t(bytes.size()), *profile))
            return nullptr;
        return profile;
    });
}
