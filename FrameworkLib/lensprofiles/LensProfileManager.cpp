#include "FrameworkLib/lensprofiles/LensProfileManager.h"

#include <algorithm>
#include <cmath>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include "FrameworkLib/color/ProfileChangeDetector.h"
#include "FrameworkLib/core/ApplicationLog.h"
#include "FrameworkLib/lensprofiles/LensProfile.h"
#include "FrameworkLib/lensprofiles/LensProfileDatabase.h"
#include "FrameworkLib/lensprofiles/LensProfileXml.h"
#include "FrameworkLib/settings/ShellServices.h"
#include "FrameworkLib/util/StringUtils.h"
#include "FrameworkLib/util/XmlParseErrors.h"

namespace {

const QString kSeparator = QStringLiteral("--------");

// The import log: UTF-8 lines, each written at once. An old log is removed first and a
// link in its place is never followed.
class ImportLog
{
public:
    explicit ImportLog(const QString& path)
    {
        if (path.isEmpty())
            return;
        const QByteArray name = QFile::encodeName(path);
        ::unlink(name.constData());
        fd_ = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd_ < 0)
            logMessage(QStringLiteral("[Warning] - lens profile import runs without its log %1").arg(path));
    }
    ~ImportLog()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    ImportLog(const ImportLog&) = delete;
    ImportLog& operator=(const ImportLog&) = delete;

    void line(const QString& text)
    {
        if (fd_ < 0)
            return;
        const QByteArray bytes = text.toUtf8() + '\n';
        const char* p = bytes.constData();
        qint64 left = bytes.size();
        while (left > 0) {
            const ssize_t written = ::write(fd_, p, size_t(left));
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0) {
                ::close(fd_);
                fd_ = -1;
                return;
            }
            p += written;
            left -= written;
        }
    }

private:
    int fd_ = -1;
};

QString logPathFor(const QString& storePath)
{
    if (storePath.isEmpty() || storePath == QLatin1String(":memory:"))
        return QString();
    QString path = storePath;
    if (path.endsWith(QLatin1String(".db")))
        path.chop(3);
    return path + QStringLiteral(".log");
}

} // namespace

LensProfileManager::LensProfileManager(const QString& name, QObject* parent)
    : QObject(parent), instanceName(name), database(new LensProfileDatabase(name, this)),
      userDatabase(new LensProfileDatabase(name, this)), changeDetector(new ProfileChangeDetector(this))
{
    setObjectName(QStringLiteral("%1-%2").arg(QLatin1String(metaObject()->className()), instanceName));
}

LensProfileManager::~LensProfileManager()
{
    // The background run works on the stores, which go with this object.
    waitForLoad();
    clearCaches();
}

QString LensProfileManager::userProfilesFolder()
{
    return ShellServices::instance()->userDataPath() + QStringLiteral("/LensProfiles");
}

void LensProfileManager::initialize(const QString& folder)
{
    waitForLoad();
    std::lock_guard<std::mutex> started(loadSync);
    loadFuture = QtConcurrent::run(QThreadPool::globalInstance(), [this, folder] {
        std::lock_guard<std::mutex> running(loadSync);
        database->open(QDir(folder).filePath(QStringLiteral("LensProfiles.db")),
                       LensProfileDatabase::OpenMode::ReadOnly);
        loadUserProfiles();
    });
}

void LensProfileManager::waitForLoad()
{
    loadFuture.waitForFinished();
    std::lock_guard<std::mutex> ended(loadSync);
}

void LensProfileManager::loadUserProfiles()
{
    userDatabase->open(QStringLiteral(":memory:"));
    const QString folder = userProfilesFolder();
    if (!QFileInfo(folder).isDir())
        return;
    const int rejected = importFolder(userDatabase, folder, folder + QStringLiteral("/userLensProfiles.log"));
    if (rejected != 0)
        logMessage(
            QStringLiteral("%1: the user's lens profiles in %2: %3")
                .arg(objectName(), folder,
                     rejected < 0 ? QStringLiteral("not imported") : QStringLiteral("%1 rejected").arg(rejected)));
}

int LensProfileManager::importProfiles(const QString& folder)
{
    waitForLoad();
    QMutexLocker locker(&mutex);
    clearCaches();
    return importFolder(database, folder, logPathFor(database->path()));
}

bool LensProfileManager::profilesChanged()
{
    // Before the store is open its checksum would read as empty and count as a change.
    waitForLoad();
    QMutexLocker locker(&mutex);
    if (!changeDetector->isCheckDone()) {
        changeDetector->check(objectName(), database->checksum(), userProfilesFolder(), {QStringLiteral("*.xml")});
        changeDetector->commit();
    }
    return changeDetector->isChangeFound();
}

void LensProfileManager::clearCaches()
{
    lensesByModel.clear();
    lensesBySelection.clear();
    lensesByMakerModel.clear();
    cropFactorByCamera.clear();
    lensesByCameraAndLens.clear();
}

LensProfileManager::Blacklist LensProfileManager::parseBlacklist(const QByteArray& bytes)
{
    Blacklist blacklist;
    const QString text = QString::fromUtf8(bytes);
    for (const QString& raw : text.split(QLatin1Char('\n'))) {
        const QStringList parts = raw.trimmed().split(QLatin1Char(':'));
        if (parts.size() == 2)
            blacklist.sets[parts.at(0)].insert(parts.at(1));
    }
    return blacklist;
}

bool LensProfileManager::readRegularFile(const QString& path, qint64 maxBytes, QByteArray& bytes)
{
    bytes.clear();
    // Non-blocking, so that a FIFO or a device in the folder cannot hold the import up;
    // only a regular file is read.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > maxBytes) {
        ::close(fd);
        return false;
    }
    QByteArray data;
    data.resize(int(st.st_size));
    qint64 have = 0;
    bool ok = true;
    for (;;) {
        if (have == data.size()) {
            // The file grew since fstat: read on up to the limit.
            if (data.size() >= maxBytes + 1)
                break;
            data.resize(int(std::min<qint64>(maxBytes + 1, qint64(data.size()) * 2 + 4096)));
        }
        const ssize_t got = ::read(fd, data.data() + have, size_t(data.size() - have));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            ok = false;
            break;
        }
        if (got == 0)
            break;
        have += got;
    }
    ::close(fd);
    if (!ok || have > maxBytes)
        return false;
    data.resize(int(have));
    bytes = data;
    return true;
}

QStringList LensProfileManager::profileEntries(const QString& folder)
{
    const QDir dir(folder);
    if (folder.isEmpty() || !dir.exists())
        return {};
    QStringList names = dir.entryList(
        {QStringLiteral("*.xml")}, QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::NoSort);
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) { return ks_pathcmp(a, b) < 0; });
    return names;
}

int LensProfileManager::importFolder(LensProfileDatabase* store, const QString& folder, const QString& logPath)
{
    ImportLog log(logPath);
    const QString storePath = store->path();
    const bool inFile = storePath != QLatin1String(":memory:");
    const QString newPath = storePath + QStringLiteral(".new");
    std::unique_ptr<LensProfileDatabase> fresh;
    LensProfileDatabase* target = store;

    auto fail = [&](const QString& why) {
        log.line(QStringLiteral("ERROR: ") + why);
        logMessage(QStringLiteral("%1: lens profile import of %2 failed: %3").arg(store->objectName(), folder, why));
        if (target->inTransaction())
            target->rollbackTransaction();
        if (fresh) {
            fresh.reset();
            QFile::remove(newPath);
        }
        return -1;
    };

    if (storePath.isEmpty())
        return fail(QStringLiteral("the lens profile store was never opened"));
    if (inFile) {
        // The new store is built beside the old one and takes its place only when whole.
        for (const QString& leftover : {newPath, newPath + QStringLiteral("-journal")})
            ::unlink(QFile::encodeName(leftover).constData());
        fresh = std::make_unique<LensProfileDatabase>(store->instanceName(), nullptr);
        fresh->open(newPath, LensProfileDatabase::OpenMode::ReadWrite);
        if (!fresh->isReady())
            return fail(QStringLiteral("could not create %1").arg(newPath));
        target = fresh.get();
    } else if (!store->isReady()) {
        return fail(QStringLiteral("the lens profile store is not usable"));
    }
    // The whole rebuild runs as one call on the store's thread: its statements then run
    // inline instead of each being posted and awaited.
    int rejected = 0;
    QByteArray checksum;
    const QString why = target->runOnStoreThread([&]() -> QString {
        if (!target->beginTransaction())
            return QStringLiteral("could not start a transaction: %1").arg(target->lastErrorText());
        if (!target->clear())
            return QStringLiteral("could not empty the store: %1").arg(target->lastErrorText());

        QCryptographicHash digest(QCryptographicHash::Md5);
        Blacklist blacklist;
        {
            QByteArray bytes;
            if (readRegularFile(QDir(folder).filePath(QStringLiteral("KessrowBlacklist.txt")), kMaxProfileFileBytes,
                                bytes))
                blacklist = parseBlacklist(bytes);
        }

        MountLinks links;
        const QDir dir(folder);
        for (const QString& name : profileEntries(folder)) {
            log.line(kSeparator);
            log.line(name);
            if (blacklist.contains(QStringLiteral("file"), name)) {
                log.line(QStringLiteral("skipped blacklisted file ") + name);
                continue;
            }
            QByteArray bytes;
            if (!readRegularFile(dir.filePath(name), kMaxProfileFileBytes, bytes)) {
                log.line(QStringLiteral("ERROR: Could not open XML for reading"));
                ++rejected;
                continue;
            }
            XML::LensDatabase document;
            XmlParseErrors errors;
            QString streamError;
            if (!XML::readLensDatabaseDocument(bytes, document, errors, &streamError)) {
                if (!streamError.isEmpty())
                    log.line(QStringLiteral("ERROR: XML parsing error: ") + streamError);
                else
                    log.line(QStringLiteral("ERROR: data validation errors: ")
                             + errors.messages().join(QStringLiteral("; ")));
                ++rejected;
                continue;
            }
            log.line(QStringLiteral("Found %1 lens profiles").arg(document.lensProfiles.size()));
            for (const auto& mount : document.mounts)
                links.compatsByMount.insert(mount->name, mount->compats);
            for (const auto& camera : document.cameras) {
                if (blacklist.contains(QStringLiteral("maker"), camera->maker)) {
                    log.line(QStringLiteral("skipped camera '%1' due to blacklisted maker '%2'")
                                 .arg(camera->model, camera->maker));
                    continue;
                }
                log.line(QStringLiteral("adding camera '%1'").arg(camera->model));
                switch (target->addCamera(*camera)) {
                case LensProfileDatabase::AddResult::Stored: break;
                case LensProfileDatabase::AddResult::Refused:
                    log.line(QStringLiteral("refused camera '%1': %2").arg(camera->model, target->lastErrorText()));
                    break;
                case LensProfileDatabase::AddResult::Failed:
                    return QStringLiteral("could not store camera '%1': %2")
                        .arg(camera->model, target->lastErrorText());
                }
            }
            for (const auto& lens : document.lensProfiles) {
                const QString maker = lens->englishMaker();
                if (blacklist.contains(QStringLiteral("maker"), maker)) {
                    log.line(QStringLiteral("skipped lens '%1' due to blacklisted maker '%2'").arg(lens->model, maker));
                    continue;
                }
                log.line(QStringLiteral("adding lens '%1'").arg(lens->model));
                switch (target->addLensProfile(*lens, links)) {
                case LensProfileDatabase::AddResult::Stored: break;
                case LensProfileDatabase::AddResult::Refused:
                    log.line(QStringLiteral("refused lens '%1': %2").arg(lens->model, target->lastErrorText()));
                    break;
                case LensProfileDatabase::AddResult::Failed:
                    return QStringLiteral("could not store lens '%1': %2").arg(lens->model, target->lastErrorText());
                }
            }
            digest.addData(bytes);
        }

        if (!target->addMounts(links))
            return QStringLiteral("could not store the mounts: %1").arg(target->lastErrorText());
        checksum = digest.result().toHex();
        if (!target->setChecksum(checksum))
            return QStringLiteral("could not store the checksum: %1").arg(target->lastErrorText());
        if (!target->commitTransaction())
            return QStringLiteral("could not commit: %1").arg(target->lastErrorText());
        return QString();
    });
    if (!why.isEmpty())
        return fail(why);

    if (inFile) {
        fresh->vacuum();
        fresh.reset();
        if (::rename(QFile::encodeName(newPath).constData(), QFile::encodeName(storePath).constData()) != 0) {
            const QString why = QString::fromLocal8Bit(strerror(errno));
            QFile::remove(newPath);
            log.line(QStringLiteral("ERROR: could not replace %1: %2").arg(storePath, why));
            logMessage(QStringLiteral("%1: could not replace %2: %3").arg(store->objectName(), storePath, why));
            return -1;
        }
        store->open(storePath, store->openMode());
        if (!store->isReady()) {
            log.line(QStringLiteral("ERROR: could not open the new store %1").arg(storePath));
            return -1;
        }
    } else {
        store->vacuum();
    }

    log.line(kSeparator);
    log.line(QStringLiteral("checksum: ") + QString::fromLatin1(checksum));
    log.line(QStringLiteral("Rejected %1 profiles").arg(rejected));
    return rejected;
}

QString lensSelectionValue(const QString& maker, const QString& model, const QString& cropFactor)
{
    QJsonObject object;
    object.insert(QStringLiteral("maker"), maker);
    object.insert(QStringLiteral("model"), model);
    object.insert(QStringLiteral("cropFactor"), cropFactor);
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

bool parseLensSelection(const QString& text, QString& maker, QString& model, QString& cropFactor)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        return false;
    const QJsonObject object = document.object();
    maker = object.value(QStringLiteral("maker")).toString();
    model = object.value(QStringLiteral("model")).toString();
    cropFactor = object.value(QStringLiteral("cropFactor")).toString();
    return true;
}

namespace {

void mergeNames(QStringList& into, const QStringList& more)
{
    for (const QString& name : more) {
        if (!into.contains(name, Qt::CaseSensitive))
            into.append(name);
    }
}

void appendHandles(LensProfileManager::LensList& profiles, std::vector<std::unique_ptr<XML::Lens>>& lenses,
                   double cameraCropFactor)
{
    for (auto& lens : lenses)
        profiles.append(
            std::make_shared<const LensProfile>(std::shared_ptr<const XML::Lens>(std::move(lens)), cameraCropFactor));
}

QStringList lowered(const QStringList& texts)
{
    QStringList result;
    for (const QString& t : texts)
        result << t.toLower();
    return result;
}

} // namespace

void LensProfileManager::getMakers(QStringList& makers)
{
    waitForLoad();
    database->getMakers(makers);
    QStringList user;
    userDatabase->getMakers(user);
    mergeNames(makers, user);
}

void LensProfileManager::getModelsForMaker(const QString& maker, QStringList& models)
{
    waitForLoad();
    database->getModelsForMaker(maker, models);
    QStringList user;
    userDatabase->getModelsForMaker(maker, user);
    mergeNames(models, user);
}

void LensProfileManager::getCropFactors(const QString& maker, const QString& model, QStringList& cropFactors)
{
    waitForLoad();
    database->getCropFactors(maker, model, cropFactors);
    QStringList user;
    userDatabase->getCropFactors(maker, model, user);
    mergeNames(cropFactors, user);
}

void LensProfileManager::getModels(QStringList& models)
{
    waitForLoad();
    database->getModels(models);
    QStringList user;
    userDatabase->getModels(user);
    mergeNames(models, user);
}

void LensProfileManager::getLensProfilesForModel(const QString& model, LensList& profiles)
{
    waitForLoad();
    QMutexLocker locker(&mutex);
    const QString key = model.toLower();
    const auto known = lensesByModel.constFind(key);
    if (known != lensesByModel.constEnd()) {
        profiles = *known;
        return;
    }
    for (LensProfileDatabase* store : {userDatabase, database}) {
        std::vector<std::unique_ptr<XML::Lens>> lenses;
        store->getLensProfilesForModel(model, lenses);
        appendHandles(profiles, lenses, std::nan(""));
    }
    lensesByModel.insert(key, profiles);
}

void LensProfileManager::getFixedLensProfiles(const QString& cameraMaker, const QString& cameraModel,
                                              LensList& profiles)
{
    waitForLoad();
    QMutexLocker locker(&mutex);
    const QStringList key = lowered({cameraMaker, cameraModel});
    const auto known = lensesByMakerModel.constFind(key);
    if (known != lensesByMakerModel.constEnd()) {
        profiles = *known;
        return;
    }
    for (LensProfileDatabase* store : {userDatabase, database}) {
        std::vector<std::unique_ptr<XML::Lens>> lenses;
        double crop = std::nan("");
        store->getFixedLensProfiles(cameraMaker, cameraModel, true, lenses, crop);
        appendHandles(profiles, lenses, crop);
    }
    lensesByMakerModel.insert(key, profiles);
}

void LensProfileManager::getCameraCropFactor(const QString& cameraMaker, const QString& cameraModel, double& cropFactor)
{
    waitForLoad();
    QMutexLocker locker(&mutex);
    const QStringList key = lowered({cameraMaker, cameraModel});
    const auto known = cropFactorByCamera.constFind(key);
    if (known != cropFactorByCamera.constEnd()) {
        cropFactor = *known;
        return;
    }
    double answer = std::nan("");
    for (LensProfileDatabase* store : {userDatabase, database}) {
        std::vector<std::unique_ptr<XML::Camera>> cameras;
        double crop = std::nan("");
        store->findCamera(cameraMaker, cameraModel, true, cameras, crop);
        if (!cameras.empty()) {
            answer = cameras.front()->cropFactor;
            break;
        }
    }
    cropFactorByCamera.insert(key, answer);
    cropFactor = answer;
}

void LensProfileManager::search(const QString& cameraMaker, const QString& cameraModel, const QString& lensMaker,
                                const QString& lensModel, LensList& profiles)
{
    waitForLoad();
    QMutexLocker locker(&mutex);
    const QStringList key = lowered({cameraMaker, cameraModel, lensMaker, lensModel});
    const auto known = lensesByCameraAndLens.constFind(key);
    if (known != lensesByCameraAndLens.constEnd()) {
        profiles = *known;
        return;
    }
    for (LensProfileDatabase* store : {userDatabase, database}) {
        std::vector<std::unique_ptr<XML::Lens>> lenses;
        double crop = std::nan("");
        store->findLenses(cameraMaker, cameraModel, lensMaker, lensModel, true, lenses, crop);
        appendHandles(profiles, lenses, crop);
    }
    lensesByCameraAndLens.insert(key, profiles);
}

void LensProfileManager::getLensProfilesForSelection(const QString& selection, LensList& profiles)
{
    waitForLoad();
    QMutexLocker locker(&mutex);
    const auto known = lensesBySelection.constFind(selection);
    if (known != lensesBySelection.constEnd()) {
        profiles = *known;
        return;
    }
    QString maker, model, cropFactor;
    if (!parseLensSelection(selection, maker, model, cropFactor))
        return;
    for (LensProfileDatabase* store : {userDatabase, database}) {
        std::vector<std::unique_ptr<XML::Lens>> lenses;
        store->getLensProfiles(maker, model, cropFactor, lenses);
        appendHandles(profiles, lenses, std::nan(""));
    }
    lensesBySelection.insert(selection, profiles);
}
