#include "FrameworkLib/lensprofiles/LensProfileDatabase.h"

#include <algorithm>
#include <cmath>
#include <map>

#include <QDebug>
#include <QLoggingCategory>
#include <QSqlError>
#include <QSqlQuery>

#include "FrameworkLib/core/ApplicationLog.h"
#include "FrameworkLib/lensprofiles/LensProfileXml.h"
#include "FrameworkLib/lensprofiles/LensfunStrCmp.h"

// Debug lines of the mount bookkeeping; shown with QT_LOGGING_RULES="strovan.lensprofiles.debug=true".
Q_LOGGING_CATEGORY(lensStoreLog, "strovan.lensprofiles", QtInfoMsg)

namespace {

// SQLite's primary result code of a constraint refusal.
const QString kConstraintCode = QStringLiteral("19");

enum Statement
{
    InsertLens,
    SelectLensesForModel,
    SelectAllLenses,
    SelectMakers,
    SelectModelsForMaker,
    SelectCropFactors,
    SelectModels,
    SelectLenses,
    DeleteLenses,
    InsertCamera,
    SelectAllCameras,
    DeleteCameras,
    InsertMount,
    DeleteMounts,
    InsertCompatible,
    SelectCompatibles,
    DeleteCompatibles,
    InsertSupport,
    SelectLensesForMount,
    DeleteSupports,
    StatementCount
};

QString bindingName(const char* name)
{
    return QString::fromLatin1(name);
}

} // namespace

struct LensProfileDatabase::Queries
{
    std::vector<QSqlQuery> statements;
};

const QStringList& LensProfileDatabase::createStatements()
{
    static const QStringList texts = {
        // version 1
        QStringLiteral(
            "create table LensProfile ( LensProfileId integer primary key, Model text not null collate nocase, "
            "bytes text not null )"),
        // version 2
        QStringLiteral("create table Camera ( CameraId integer primary key, Maker text not null collate nocase, Model "
                       "text not null collate nocase, Variant text collate nocase, bytes text not null, unique ( Maker "
                       "collate nocase, Model collate nocase, Variant collate nocase ) )"),
        QStringLiteral("create table Mount ( MountId integer primary key, Name text not null )"),
        QStringLiteral("create table MountCompatibleWith ( MountId integer not null, CompatibleMountId integer not "
                       "null, unique ( MountId, CompatibleMountId ) foreign key ( MountId ) references Mount ( "
                       "MountId ) foreign key ( CompatibleMountId ) references Mount ( MountId ) )"),
        QStringLiteral("create table MountSupportsLens ( MountId integer not null, LensProfileId integer not null, "
                       "unique ( MountId, LensProfileId ) foreign key ( MountId ) references Mount ( MountId ) foreign "
                       "key ( LensProfileId ) references LensProfile ( LensProfileId ) )"),
        // version 3
        QStringLiteral("alter table LensProfile add column Maker text not null default '' collate nocase"),
        QStringLiteral("alter table LensProfile add column CropFactor text not null default '' collate nocase"),
    };
    return texts;
}

const QStringList& LensProfileDatabase::statements()
{
    static const QStringList texts = {
        QStringLiteral("insert into LensProfile ( Maker, Model, CropFactor, bytes ) values ( :Maker, :Model, "
                       ":CropFactor, :bytes )"),
        QStringLiteral("select bytes from LensProfile where Model = :Model"),
        QStringLiteral("select bytes from LensProfile order by LensProfileId"),
        QStringLiteral("select distinct Maker from LensProfile"),
        QStringLiteral("select distinct Model from LensProfile where Maker = :Maker"),
        QStringLiteral("select CropFactor from LensProfile where Maker = :Maker and Model = :Model"),
        QStringLiteral("select distinct Model from LensProfile"),
        QStringLiteral(
            "select bytes from LensProfile where Maker = :Maker and Model = :Model and CropFactor = :CropFactor"),
        QStringLiteral("delete from LensProfile"),
        QStringLiteral(
            "insert into Camera ( Maker, Model, Variant, bytes ) values ( :Maker, :Model, :Variant, :bytes )"),
        QStringLiteral("select bytes from Camera order by CameraId"),
        QStringLiteral("delete from Camera"),
        QStringLiteral("insert into Mount ( Name ) values ( :Name )"),
        QStringLiteral("delete from Mount"),
        QStringLiteral("insert into MountCompatibleWith ( MountId, CompatibleMountId ) values ( :MountId, "
                       ":CompatibleMountId )"),
        QStringLiteral("select cm.Name from Mount m, MountCompatibleWith mcw, Mount cm where m.MountId = mcw.MountId "
                       "and mcw.CompatibleMountId = cm.MountId and m.Name = :Name"),
        QStringLiteral("delete from MountCompatibleWith"),
        QStringLiteral("insert into MountSupportsLens ( MountId, LensProfileId ) values ( :MountId, :LensProfileId )"),
        QStringLiteral("select LensProfile.bytes from LensProfile, MountSupportsLens, Mount where "
                       "LensProfile.LensProfileId = MountSupportsLens.LensProfileId and MountSupportsLens.MountId = "
                       "Mount.MountId and Mount.Name = :Mount"),
        QStringLiteral("delete from MountSupportsLens"),
    };
    return texts;
}

LensProfileDatabase::LensProfileDatabase(const QString& name, QObject* parent)
    : ProfileDatabase(name, kSchemaVersion, parent)
{
    setObjectName(QStringLiteral("%1-%2").arg(QLatin1String(metaObject()->className()), name));
}

LensProfileDatabase::~LensProfileDatabase()
{
    onStoreThread([this] { releaseQueries(); });
}

void LensProfileDatabase::releaseQueries()
{
    dropRecords();
    queries_.reset();
}

void LensProfileDatabase::dropRecords()
{
    recordsLoaded_ = false;
    completedLenses_.clear();
    cameras_.clear();
}

void LensProfileDatabase::loadRecords()
{
    if (recordsLoaded_ || !queries_)
        return;
    QSqlQuery& cameras = queries_->statements[SelectAllCameras];
    if (execute(cameras)) {
        while (cameras.next()) {
            if (auto camera = cameraFromBytes(cameras.value(0)))
                cameras_.push_back(std::move(camera));
        }
    }
    cameras.finish();
    QSqlQuery& lenses = queries_->statements[SelectAllLenses];
    if (execute(lenses)) {
        while (lenses.next()) {
            if (auto lens = lensFromBytes(lenses.value(0))) {
                guessLensParameters(lens->model, lens->calibration, *lens);
                completedLenses_.push_back(std::move(lens));
            }
        }
    }
    lenses.finish();
    recordsLoaded_ = true;
}

bool LensProfileDatabase::runAll(QSqlDatabase& db, int first, int count)
{
    QSqlQuery q(db);
    for (int i = first; i < first + count; ++i) {
        if (!execute(q, createStatements().at(i)))
            return false;
    }
    return true;
}

bool LensProfileDatabase::createVersion1Tables(QSqlDatabase& db)
{
    return runAll(db, 0, 1);
}

bool LensProfileDatabase::createVersion2Tables(QSqlDatabase& db)
{
    return runAll(db, 1, 4);
}

bool LensProfileDatabase::addVersion3Columns(QSqlDatabase& db)
{
    return runAll(db, 5, 2);
}

bool LensProfileDatabase::createTables(QSqlDatabase& db)
{
    return createVersion1Tables(db) && createVersion2Tables(db) && addVersion3Columns(db);
}

bool LensProfileDatabase::upgrade(QSqlDatabase& db, int fromVersion)
{
    if (fromVersion <= 1 && !createVersion2Tables(db))
        return false;
    if (fromVersion <= 2)
        return addVersion3Columns(db);
    return true;
}

bool LensProfileDatabase::prepareQueries(QSqlDatabase& db)
{
    auto queries = std::make_unique<Queries>();
    queries->statements.reserve(StatementCount);
    for (const QString& text : statements()) {
        QSqlQuery q(db);
        if (!q.prepare(text)) {
            logMessage(QStringLiteral("%1: cannot prepare \"%2\": %3").arg(objectName(), text, q.lastError().text()));
            return false;
        }
        queries->statements.push_back(std::move(q));
    }
    queries_ = std::move(queries);
    return true;
}

bool LensProfileDatabase::clearTables(QSqlDatabase&)
{
    dropRecords();
    if (!queries_)
        return false;
    for (int statement : {DeleteLenses, DeleteCameras, DeleteSupports, DeleteCompatibles, DeleteMounts}) {
        if (!execute(queries_->statements[size_t(statement)]))
            return false;
    }
    return true;
}

QString LensProfileDatabase::cropFactorColumn(const XML::Lens& lens)
{
    if (!lens.cropFactorString.isEmpty())
        return lens.cropFactorString;
    return QString::number(lens.cropFactor, 'g', 6);
}

LensProfileDatabase::AddResult LensProfileDatabase::insertResult(QSqlQuery& query)
{
    if (execute(query))
        return AddResult::Stored;
    return query.lastError().nativeErrorCode() == kConstraintCode ? AddResult::Refused : AddResult::Failed;
}

LensProfileDatabase::AddResult LensProfileDatabase::addLensProfile(const XML::Lens& lens, MountLinks& links)
{
    return onStoreThread([&] {
        if (!queries_)
            return AddResult::Failed;
        dropRecords();
        QByteArray bytes = XML::lensRecordBytes(lens);
        scramble(bytes);
        QSqlQuery& insert = queries_->statements[InsertLens];
        insert.bindValue(bindingName(":Maker"), lens.englishMaker());
        insert.bindValue(bindingName(":Model"), lens.englishModel());
        insert.bindValue(bindingName(":CropFactor"), cropFactorColumn(lens));
        insert.bindValue(bindingName(":bytes"), bytes);
        const AddResult result = insertResult(insert);
        if (result == AddResult::Stored)
            links.mountsByLensProfileId.insert(insert.lastInsertId().toInt(), lens.mounts);
        insert.finish();
        return result;
    });
}

LensProfileDatabase::AddResult LensProfileDatabase::addCamera(const XML::Camera& camera)
{
    return onStoreThread([&] {
        if (!queries_)
            return AddResult::Failed;
        dropRecords();
        QByteArray bytes = XML::cameraRecordBytes(camera);
        scramble(bytes);
        QSqlQuery& insert = queries_->statements[InsertCamera];
        insert.bindValue(bindingName(":Maker"), camera.maker);
        insert.bindValue(bindingName(":Model"), camera.model);
        // A camera without a variant keeps a null one, which never collides.
        insert.bindValue(bindingName(":Variant"),
                         camera.variant.isEmpty() ? QVariant(QVariant::String) : QVariant(camera.variant));
        insert.bindValue(bindingName(":bytes"), bytes);
        const AddResult result = insertResult(insert);
        insert.finish();
        return result;
    });
}

bool LensProfileDatabase::addMounts(const MountLinks& links)
{
    return onStoreThread([&] {
        if (!queries_)
            return false;
        QMap<QString, int> idByName;
        QSqlQuery& insertMount = queries_->statements[InsertMount];
        auto addMount = [&](const QString& name) {
            insertMount.bindValue(bindingName(":Name"), name);
            if (!execute(insertMount))
                return false;
            idByName.insert(name, insertMount.lastInsertId().toInt());
            insertMount.finish();
            return true;
        };
        for (auto it = links.compatsByMount.cbegin(); it != links.compatsByMount.cend(); ++it) {
            if (!addMount(it.key()))
                return false;
        }
        for (const QStringList& names : links.compatsByMount) {
            for (const QString& name : names) {
                if (idByName.contains(name))
                    continue;
                qCDebug(lensStoreLog) << "found missing compat mount" << name;
                if (!addMount(name))
                    return false;
            }
        }
        for (const QStringList& names : links.mountsByLensProfileId) {
            for (const QString& name : names) {
                if (idByName.contains(name))
                    continue;
                qCDebug(lensStoreLog) << "found missing supporting mount" << name;
                if (!addMount(name))
                    return false;
            }
        }
        // A pair repeated within one list is refused by the unique rule and passed over.
        auto insertPair = [&](QSqlQuery& insert) {
            const AddResult result = insertResult(insert);
            insert.finish();
            return result != AddResult::Failed;
        };
        QSqlQuery& compatible = queries_->statements[InsertCompatible];
        for (auto it = links.compatsByMount.cbegin(); it != links.compatsByMount.cend(); ++it) {
            for (const QString& name : it.value()) {
                compatible.bindValue(bindingName(":MountId"), idByName.value(it.key()));
                compatible.bindValue(bindingName(":CompatibleMountId"), idByName.value(name));
                if (!insertPair(compatible))
                    return false;
            }
        }
        QSqlQuery& supports = queries_->statements[InsertSupport];
        for (auto it = links.mountsByLensProfileId.cbegin(); it != links.mountsByLensProfileId.cend(); ++it) {
            for (const QString& name : it.value()) {
                supports.bindValue(bindingName(":MountId"), idByName.value(name));
                supports.bindValue(bindingName(":LensProfileId"), it.key());
                if (!insertPair(supports))
                    return false;
            }
        }
        return true;
    });
}

void LensProfileDatabase::listStrings(int statement, const QMap<QString, QString>& bindings, QStringList& out)
{
    out.clear();
    onStoreThread([&] {
        if (!queries_)
            return;
        QSqlQuery& q = queries_->statements[size_t(statement)];
        for (auto it = bindings.cbegin(); it != bindings.cend(); ++it)
            q.bindValue(it.key(), it.value());
        if (execute(q)) {
            while (q.next())
                out.append(q.value(0).toString());
        }
        q.finish();
    });
}

template <typename T, typename Read>
void LensProfileDatabase::listRecords(int statement, const QMap<QString, QString>& bindings,
                                      std::vector<std::unique_ptr<T>>& out, Read read)
{
    onStoreThread([&] {
        if (!queries_)
            return;
        QSqlQuery& q = queries_->statements[size_t(statement)];
        for (auto it = bindings.cbegin(); it != bindings.cend(); ++it)
            q.bindValue(it.key(), it.value());
        if (execute(q)) {
            while (q.next()) {
                if (auto record = read(q.value(0)))
                    out.push_back(std::move(record));
            }
        }
        q.finish();
    });
}

void LensProfileDatabase::getMakers(QStringList& makers)
{
    listStrings(SelectMakers, {}, makers);
}

void LensProfileDatabase::getModels(QStringList& models)
{
    listStrings(SelectModels, {}, models);
}

void LensProfileDatabase::getModelsForMaker(const QString& maker, QStringList& models)
{
    listStrings(SelectModelsForMaker, {{bindingName(":Maker"), maker}}, models);
}

void LensProfileDatabase::getCropFactors(const QString& maker, const QString& model, QStringList& cropFactors)
{
    listStrings(SelectCropFactors, {{bindingName(":Maker"), maker}, {bindingName(":Model"), model}}, cropFactors);
}

QStringList LensProfileDatabase::getCompatibleMounts(const QString& mount)
{
    QStringList mounts;
    listStrings(SelectCompatibles, {{bindingName(":Name"), mount}}, mounts);
    return mounts;
}

void LensProfileDatabase::getLensProfilesForModel(const QString& model, std::vector<std::unique_ptr<XML::Lens>>& lenses)
{
    listRecords(SelectLensesForModel, {{bindingName(":Model"), model}}, lenses, &lensFromBytes);
}

void LensProfileDatabase::getLensProfiles(const QString& maker, const QString& model, const QString& cropFactor,
                                          std::vector<std::unique_ptr<XML::Lens>>& lenses)
{
    listRecords(
        SelectLenses,
        {{bindingName(":Maker"), maker}, {bindingName(":Model"), model}, {bindingName(":CropFactor"), cropFactor}},
        lenses, &lensFromBytes);
}

void LensProfileDatabase::getAllLensProfiles(std::vector<std::unique_ptr<XML::Lens>>& lenses)
{
    listRecords(SelectAllLenses, {}, lenses, &lensFromBytes);
}

void LensProfileDatabase::getAllCameras(std::vector<std::unique_ptr<XML::Camera>>& cameras)
{
    listRecords(SelectAllCameras, {}, cameras, &cameraFromBytes);
}

void LensProfileDatabase::getLensProfilesForMount(const QString& mount, std::vector<std::unique_ptr<XML::Lens>>& lenses)
{
    listRecords(SelectLensesForMount, {{bindingName(":Mount"), mount}}, lenses, &lensFromBytes);
}

std::unique_ptr<XML::Lens> LensProfileDatabase::lensFromBytes(const QVariant& value)
{
    QByteArray bytes = value.toByteArray();
    scramble(bytes);
    return XML::lensFromRecordBytes(bytes);
}

std::unique_ptr<XML::Camera> LensProfileDatabase::cameraFromBytes(const QVariant& value)
{
    QByteArray bytes = value.toByteArray();
    scramble(bytes);
    return XML::cameraFromRecordBytes(bytes);
}

void LensProfileDatabase::findCamera(const QString& maker, const QString& model, bool requireAllWords,
                                     std::vector<std::unique_ptr<XML::Camera>>& cameras, double& cameraCropFactor)
{
    cameraCropFactor = std::nan("");
    onStoreThread([&] {
        if (!queries_)
            return;
        const LensfunFuzzyStrCmp makerCompare(maker, requireAllWords);
        const LensfunFuzzyStrCmp modelCompare(model, requireAllWords);
        loadRecords();
        const XML::Camera* best = nullptr;
        int bestTotal = -1;
        for (const auto& camera : cameras_) {
            int makerScore = 0;
            if (!maker.isEmpty()) {
                // An asked maker must match; an empty one leaves the choice to the model.
                makerScore = makerCompare.ComputeModelMatchScore(camera->maker, camera->makerForLang);
                if (makerScore < 1)
                    continue;
            }
            int modelScore = 0;
            if (!model.isEmpty()) {
                // So is an asked model: a camera wins only with every asked word.
                modelScore = modelCompare.ComputeModelMatchScore(camera->model, camera->modelForLang);
                if (modelScore < 1)
                    continue;
            }
            const int total = makerScore + modelScore;
            if (total > bestTotal) {
                best = camera.get();
                bestTotal = total;
            }
        }
        if (best && bestTotal > 0) {
            cameraCropFactor = best->cropFactor;
            cameras.push_back(std::make_unique<XML::Camera>(*best));
        }
    });
}

void LensProfileDatabase::findLenses(const QString& cameraMaker, const QString& cameraModel, const QString& lensMaker,
                                     const QString& lensModel, bool requireAllWords,
                                     std::vector<std::unique_ptr<XML::Lens>>& lenses, double& cameraCropFactor)
{
    cameraCropFactor = std::nan("");
    onStoreThread([&] {
        XML::Lens pattern;
        pattern.maker = lensMaker;
        pattern.model = lensModel;
        std::vector<std::unique_ptr<XML::Camera>> cameras;
        findCamera(cameraMaker, cameraModel, true, cameras, cameraCropFactor);
        if (!cameras.empty()) {
            pattern.mounts.append(cameras.front()->mount);
            pattern.cropFactor = cameras.front()->cropFactor;
        }
        guessLensParameters(lensModel, pattern.calibration, pattern);
        const LensMatcher matcher(this, &pattern, requireAllWords);
        if (!queries_)
            return;
        // One candidate per score; a later row takes the place of an earlier one.
        loadRecords();
        std::map<int, const XML::Lens*> held;
        for (const auto& candidate : completedLenses_) {
            const int score = LensMatchScore(matcher, *candidate);
            if (score > 0)
                held[score] = candidate.get();
        }
        if (!held.empty())
            lenses.push_back(std::make_unique<XML::Lens>(*held.rbegin()->second));
    });
}

void LensProfileDatabase::getFixedLensProfiles(const QString& maker, const QString& model, bool requireAllWords,
                                               std::vector<std::unique_ptr<XML::Lens>>& lenses,
                                               double& cameraCropFactor)
{
    cameraCropFactor = std::nan("");
    onStoreThread([&] {
        std::vector<std::unique_ptr<XML::Camera>> cameras;
        findCamera(maker, model, requireAllWords, cameras, cameraCropFactor);
        if (cameras.empty() || cameras.front()->mount.isEmpty())
            return;
        const QString mount = cameras.front()->mount;
        std::vector<std::unique_ptr<XML::Lens>> found;
        getLensProfilesForMount(mount, found);
        for (auto& lens : found) {
            const auto en = lens->modelForLang.constFind(QStringLiteral("en"));
            if (en != lens->modelForLang.constEnd() && en->contains(QLatin1String("fixed")))
                lenses.push_back(std::move(lens));
        }
        auto key = [](const XML::Lens& lens) { return lens.englishMaker() + QLatin1Char(' ') + lens.model; };
        std::stable_sort(lenses.begin(), lenses.end(), [&](const auto& a, const auto& b) {
            return QString::compare(key(*a), key(*b), Qt::CaseInsensitive) < 0;
        });
    });
}
