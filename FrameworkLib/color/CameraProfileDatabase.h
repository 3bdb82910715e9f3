#pragma once

#include <memory>
#include <vector>

#include "FrameworkLib/color/CameraProfileRecord.h"
#include "FrameworkLib/color/ProfileDatabase.h"

// Camera profiles in SQLite: each profile's XML (scrambled), the makes and models it
// applies to, and the DCPs of the supported profiles. Makes and models match without
// ASCII case; a DCP's unique camera model and profile name match exactly.
class CameraProfileDatabase : public ProfileDatabase
{
    Q_OBJECT
public:
    CameraProfileDatabase(const QString& name, QObject* parent);

    // Stores the profile and its identities in one transaction. An identity that another
    // profile already claims is dropped; a failed profile insert stores nothing. False
    // when the profile row was not stored.
    bool addCameraProfile(const QByteArray& xmlBytes,
                          const std::vector<CameraProfileRecord::CameraIdentity>& identities,
                          const QString& uniqueCameraModel);
    // False when the row was not stored (for example the same model and name again).
    bool addDcp(const QByteArray& dcpBytes, const QString& uniqueCameraModel, const QString& profileName);

    // Null when nothing is stored or the stored XML no longer parses.
    std::unique_ptr<CameraProfileRecord> findCameraProfileRecord(const QString& make, const QString& model);
    std::unique_ptr<CameraProfileRecord> findCameraProfileRecordByModel(const QString& uniqueCameraModel);
    // Null when nothing is stored or the stored bytes are not a readable DCP.
    std::unique_ptr<platform::dng::DngCameraProfile> findDcp(const QString& uniqueCameraModel,
                                                             const QString& profileName);

    static const char* const kCreateCameraProfileSql;
    static const char* const kCreateCameraIdentitySql;
    static const char* const kCreateDcpSql;
    static const QStringList& statements();

protected:
    bool createTables(QSqlDatabase& db) override;
    bool prepareQueries(QSqlDatabase& db) override;
    bool clearTables(QSqlDatabase& db) override;

private:
    std::unique_ptr<CameraProfileRecord> recordFrom(QSqlQuery& query);
};
