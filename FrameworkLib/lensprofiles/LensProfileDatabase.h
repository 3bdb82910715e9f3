#pragma once

#include <memory>
#include <vector>

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "FrameworkLib/color/ProfileDatabase.h"
#include "FrameworkLib/lensprofiles/LensProfile.h"

// The mount bookkeeping of one import. Ordered maps, so that the mount tables come out
// the same for the same input.
struct MountLinks
{
    // Mount name to the names of the mounts it accepts; a later file's mount of the same
    // name replaces an earlier one.
    QMap<QString, QStringList> compatsByMount;
    // Stored lens id to the mounts of that lens.
    QMap<int, QStringList> mountsByLensProfileId;
};

// Lens profiles and camera records in SQLite: each record's single-record XML, scrambled,
// beside the plain columns the lookups use. Makers, models, variants and crop factors
// compare without ASCII case; mount names exactly.
class LensProfileDatabase : public ProfileDatabase
{
    Q_OBJECT
public:
    static constexpr int kSchemaVersion = 3;

    enum class AddResult
    {
        Stored,
        Refused, // a constraint of the tables refused the row (duplicate camera, null name)
        Failed, // any other failure: the store is not usable for this import
    };

    LensProfileDatabase(const QString& name, QObject* parent);
    ~LensProfileDatabase() override;

    // A stored lens's mounts go into links under its new id; a refused one adds none.
    AddResult addLensProfile(const XML::Lens& lens, MountLinks& links);
    AddResult addCamera(const XML::Camera& camera);
    // Writes the Mount, MountCompatibleWith and MountSupportsLens rows of one import on an
    // emptied store. A pair repeated in one list is refused by the tables and passed over;
    // false on any other failure.
    bool addMounts(const MountLinks& links);

    // Lists empty their output first; record lists append, leaving unreadable records out.
    void getMakers(QStringList& makers);
    void getModels(QStringList& models);
    void getModelsForMaker(const QString& maker, QStringList& models);
    void getCropFactors(const QString& maker, const QString& model, QStringList& cropFactors);
    void getLensProfilesForModel(const QString& model, std::vector<std::unique_ptr<XML::Lens>>& lenses);
    void getLensProfiles(const QString& maker, const QString& model, const QString& cropFactor,
                         std::vector<std::unique_ptr<XML::Lens>>& lenses);
    QStringList getCompatibleMounts(const QString& mount);
    // Every stored camera and lens record, readable ones only (the searches).
    void getAllLensProfiles(std::vector<std::unique_ptr<XML::Lens>>& lenses);
    void getAllCameras(std::vector<std::unique_ptr<XML::Camera>>& cameras);
    void getLensProfilesForMount(const QString& mount, std::vector<std::unique_ptr<XML::Lens>>& lenses);

    // The searches; each runs as one call on the store's thread. The camera whose names hold
    // every asked word best (earlier rows win ties), with its crop factor (NaN for none).
    void findCamera(const QString& maker, const QString& model, bool requireAllWords,
                    std::vector<std::unique_ptr<XML::Camera>>& cameras, double& cameraCropFactor);
    // At most one lens: the best scored against a pattern made of the camera found and the
    // lens name (later rows win ties), completed by guessLensParameters.
    void findLenses(const QString& cameraMaker, const QString& cameraModel, const QString& lensMaker,
                    const QString& lensModel, bool requireAllWords, std::vector<std::unique_ptr<XML::Lens>>& lenses,
                    double& cameraCropFactor);
    // The fixed-lens profiles of the camera found (its mount, "en" model holding "fixed"),
    // appended and the whole list sorted by English maker and model.
    void getFixedLensProfiles(const QString& maker, const QString& model, bool requireAllWords,
                              std::vector<std::unique_ptr<XML::Lens>>& lenses, double& cameraCropFactor);

    // Null when the stored bytes do not read back as one lens record.
    static std::unique_ptr<XML::Lens> lensFromBytes(const QVariant& bytes);
    static std::unique_ptr<XML::Camera> cameraFromBytes(const QVariant& bytes);
    // The CropFactor column of a lens: its crop-factor text, else its factor in six digits.
    static QString cropFactorColumn(const XML::Lens& lens);

    static const QStringList& createStatements(); // the three schema steps, in order
    static const QStringList& statements(); // every prepared statement

protected:
    bool createTables(QSqlDatabase& db) override;
    bool prepareQueries(QSqlDatabase& db) override;
    bool clearTables(QSqlDatabase& db) override;
    bool upgrade(QSqlDatabase& db, int fromVersion) override;
    void releaseQueries() override;

private:
    struct Queries;

    bool createVersion1Tables(QSqlDatabase& db);
    bool createVersion2Tables(QSqlDatabase& db);
    bool addVersion3Columns(QSqlDatabase& db);
    bool runAll(QSqlDatabase& db, int first, int count);
    AddResult insertResult(QSqlQuery& query);
    void listStrings(int statement, const QMap<QString, QString>& bindings, QStringList& out);
    template <typename T, typename Read>
    void listRecords(int statement, const QMap<QString, QString>& bindings, std::vector<std::unique_ptr<T>>& out,
                     Read read);

    // The searches read every record: each is parsed once (lenses completed as the search
    // completes its candidates) and kept until the store changes. Store thread only.
    void loadRecords();
    void dropRecords();

    std::unique_ptr<Queries> queries_;
    bool recordsLoaded_ = false;
    std::vector<std::unique_ptr<const XML::Lens>> completedLenses_;
    std::vector<std::unique_ptr<const XML::Camera>> cameras_;
};
