#include "FrameworkLib/color/CameraProfileManager.h"

#include <set>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QTextStream>
#include <QtConcurrent>

#include "FrameworkLib/color/CameraProfileDatabase.h"
#include "FrameworkLib/color/ProfileChangeDetector.h"
#include "FrameworkLib/core/AppFolders.h"
#include "FrameworkLib/core/ApplicationLog.h"
#include "platform/dng/DngProfileReader.h"

namespace {

QByteArray readWholeFile(const QString& path, bool* opened)
{
    QFile file(path);
    *opened = file.open(QIODevice::ReadOnly);
    return *opened ? file.readAll() : QByteArray();
}

QString dcpKeyText(const QString& model, const QString& name)
{
    return QStringLiteral("CameraModel=\"%1\", ProfileName=\"%2\"").arg(model, name);
}

// A bare file name joined to folder and resolved there; empty when the name is not bare or
// the file does not resolve inside the folder.
QString fileInFolder(const QString& folder, const QString& fileName)
{
    if (folder.isEmpty())
        return QString();
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    if (canonicalFolder.isEmpty())
        return QString();
    const QString path = QFileInfo(QDir(canonicalFolder).filePath(fileName)).canonicalFilePath();
    if (path.isEmpty() || !path.startsWith(canonicalFolder + QLatin1Char('/')) || !QFileInfo(path).isFile())
        return QString();
    return path;
}

bool isBareFileName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

} // namespace

CameraProfileManager::CameraProfileManager(const QString& name, QObject* parent)
    : QObject(parent), name_(name), mainDatabase_(new CameraProfileDatabase(name, this)),
      userDatabase_(new CameraProfileDatabase(name, this)), changeDetector_(new ProfileChangeDetector(this))
{
    setObjectName(QStringLiteral("%1-%2").arg(QLatin1String(metaObject()->className()), name));
}

CameraProfileManager::~CameraProfileManager()
{
    waitForLoad();
}

QString CameraProfileManager::userCameraProfilesFolder() const
{
    const QString base = userDataFolder_.isNull() ? AppFolders::userApplicationSupportFolder() : userDataFolder_;
    return base + QStringLiteral("/CameraProfiles");
}

void CameraProfileManager::initialize(const QString& folder)
{
    waitForLoad();
    folder_ = folder;
    const QString userFolder = userCameraProfilesFolder();
    load_ = QtConcurrent::run([this, folder, userFolder] {
        mainDatabase_->open(QDir(folder).filePath(QStringLiteral("CameraProfiles.db")));
        userDatabase_->open(QStringLiteral(":memory:"));
        if (QFileInfo(userFolder).isDir())
            loadProfileFolders(*userDatabase_, userFolder, userFolder,
                               QDir(userFolder).filePath(QStringLiteral("userCameraProfiles.log")));
    });
}

void CameraProfileManager::waitForLoad()
{
    load_.waitForFinished();
}

std::shared_ptr<const ManagedCameraProfile> CameraProfileManager::loadProfile(CameraProfileDatabase& database,
                                                                              const QString& make, const QString& model)
{
    std::unique_ptr<CameraProfileRecord> record = database.findCameraProfileRecord(make, model);
    if (!record)
        return nullptr;
    std::shared_ptr<const platform::dng::DngCameraProfile> dcp;
    if (record->supported) {
        dcp = database.findDcp(record->dngCameraProfile.uniqueCameraModel, record->dngCameraProfile.profileName);
        if (!dcp)
            return nullptr;
    } else {
        dcp = std::make_shared<const platform::dng::DngCameraProfile>();
    }
    return std::make_shared<const ManagedCameraProfile>(std::move(record), std::move(dcp));
}

std::shared_ptr<const ManagedCameraProfile> CameraProfileManager::findCameraProfile(const QString& make,
                                                                                    const QString& model)
{
    waitForLoad();
    QMutexLocker locker(&cacheMutex_);
    const QString makeKey = make.toLower();
    const QString modelKey = model.toLower();
    auto byMake = profileCache_.constFind(makeKey);
    if (byMake != profileCache_.constEnd()) {
        auto found = byMake->constFind(modelKey);
        if (found != byMake->constEnd())
            return *found;
    }
    std::shared_ptr<const ManagedCameraProfile> profile = loadProfile(*userDatabase_, make, model);
    if (!profile)
        profile = loadProfile(*mainDatabase_, make, model);
    if (profile)
        profileCache_[makeKey].insert(modelKey, profile);
    return profile;
}

void CameraProfileManager::setDcpPresetManager(const DcpPresetFolders* folders)
{
    QMutexLocker locker(&dcpMutex_);
    dcpFolders_ = folders;
}

std::shared_ptr<const ManagedCameraProfile> CameraProfileManager::findCameraProfileForDcp(const QString& fileName)
{
    {
        QMutexLocker locker(&dcpMutex_);
        if (!dcpFolders_)
            return nullptr;
    }
    if (!isBareFileName(fileName))
        return nullptr;
    waitForLoad();
    QMutexLocker locker(&dcpMutex_);
    if (!dcpFolders_)
        return nullptr;
    const QString key = fileName.toLower();
    auto cached = dcpCache_.constFind(key);
    if (cached != dcpCache_.constEnd())
        return *cached;

    QString path = fileInFolder(dcpFolders_->factoryDcpFolder(), fileName);
    if (path.isEmpty())
        path = fileInFolder(dcpFolders_->userDcpFolder(), fileName);
    if (path.isEmpty())
        return nullptr;
    bool opened = false;
    const QByteArray bytes = readWholeFile(path, &opened);
    if (!opened)
        return nullptr;
    auto dcp = std::make_shared<platform::dng::DngCameraProfile>();
    if (!platform::dng::readCameraProfileFile(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()),
                                              *dcp))
        return nullptr;
    const QString model = QString::fromStdString(dcp->uniqueCameraModelRestriction());
    std::unique_ptr<CameraProfileRecord> record = userDatabase_->findCameraProfileRecordByModel(model);
    if (!record)
        record = mainDatabase_->findCameraProfileRecordByModel(model);
    if (!record)
        return nullptr;
    auto profile = std::make_shared<const ManagedCameraProfile>(std::move(record), std::move(dcp));
    dcpCache_.insert(key, profile);
    return profile;
}

QString CameraProfileManager::logPathFor(const QString& databasePath)
{
    // Only the suffix: a folder named "x.db" elsewhere in the path stays as it is.
    if (databasePath.endsWith(QLatin1String(".db")))
        return databasePath.left(databasePath.size() - 3) + QStringLiteral(".log");
    return databasePath + QStringLiteral(".log");
}

int CameraProfileManager::importCameraProfiles(const QString& xmlFolder, const QString& dcpFolder)
{
    waitForLoad();
    QMutexLocker locker(&cacheMutex_);
    // Profiles handed out earlier stay alive with their holders.
    profileCache_.clear();
    return loadProfileFolders(*mainDatabase_, xmlFolder, dcpFolder, logPathFor(mainDatabase_->path()));
}

bool CameraProfileManager::userProfilesChanged()
{
    waitForLoad();
    if (!changeDetector_->isCheckDone())
        changeDetector_->check(objectName(), mainDatabase_->checksum(), userCameraProfilesFolder(),
                               {QStringLiteral("*.cameraProfile"), QStringLiteral("*.dcp")});
    return changeDetector_->isChangeFound();
}

void CameraProfileManager::commitProfilesState()
{
    changeDetector_->commit();
}

QString CameraProfileManager::profilesChecksum()
{
    waitForLoad();
    const QByteArray bytes = mainDatabase_->checksum() + userDatabase_->checksum();
    if (bytes.isEmpty())
        return QString();
    const int zero = bytes.indexOf('\0');
    return QString::fromUtf8(zero < 0 ? bytes : bytes.left(zero));
}

void CameraProfileManager::scanDcpFolder(DcpMap& map, const QString& folder)
{
    const QDir dir(folder);
    if (folder.isEmpty() || !dir.exists())
        return;
    // Links to folders are not followed, so a tree that leads back into itself ends.
    const QStringList subfolders
        = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name | QDir::IgnoreCase);
    for (const QString& sub : subfolders)
        scanDcpFolder(map, dir.filePath(sub));
    const QStringList files = dir.entryList({QStringLiteral("*.dcp")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (const QString& file : files) {
        bool opened = false;
        const QByteArray bytes = readWholeFile(dir.filePath(file), &opened);
        if (!opened)
            continue;
        // An unreadable file is filed under an empty model and name, which no profile names.
        platform::dng::DngCameraProfile profile;
        platform::dng::readCameraProfileFile(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()),
                                             profile);
        map[QString::fromStdString(profile.uniqueCameraModelRestriction())][QString::fromStdString(profile.name())]
            = bytes;
    }
}

int CameraProfileManager::loadProfileFolders(CameraProfileDatabase& database, const QString& xmlFolder,
                                             const QString& dcpFolder, const QString& logPath)
{
    database.clear();
    QCryptographicHash digest(QCryptographicHash::Md5);

    if (QFileInfo::exists(logPath))
        QFile::remove(logPath);
    QFile logFile(logPath);
    QTextStream log;
    const bool logging
        = !logPath.isEmpty() && logFile.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text);
    if (logging)
        log.setDevice(&logFile);
    else if (!logPath.isEmpty())
        logMessage(QStringLiteral("Camera profiles: could not write the log %1").arg(logPath));
    auto line = [&](const QString& text) {
        if (logging)
            log << text << '\n';
    };

    DcpMap dcps;
    scanDcpFolder(dcps, dcpFolder);
    line(QStringLiteral("Found the following DCP files:"));
    for (const auto& model : dcps) {
        for (const auto& name : model.second)
            line(dcpKeyText(model.first, name.first));
    }
    line(QStringLiteral("(end of DCP file list)"));

    int rejected = 0;
    std::map<QString, std::set<QString>> usedDcps;
    QStringList entries;
    const QDir xmlDir(xmlFolder);
    if (!xmlFolder.isEmpty() && xmlDir.exists())
        entries = xmlDir.entryList({QStringLiteral("*.cameraProfile")}, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot,
                                   QDir::Name);
    for (const QString& entry : entries) {
        line(QStringLiteral("--------"));
        line(entry);
        bool opened = false;
        const QByteArray bytes = readWholeFile(xmlDir.filePath(entry), &opened);
        if (!opened || QFileInfo(xmlDir.filePath(entry)).isDir()) {
            line(QStringLiteral("ERROR: Could not open XML for reading"));
            ++rejected;
            continue;
        }
        CameraProfileRecord record;
        if (!record.parseXML(bytes)) {
            line(QStringLiteral("ERROR: Could not parse XML"));
            if (!record.parseErrors.isEmpty())
                line(QStringLiteral("   Parse Errors: ") + record.parseErrors.join(QStringLiteral("; ")));
            ++rejected;
            continue;
        }
        const QString& model = record.dngCameraProfile.uniqueCameraModel;
        const QString& name = record.dngCameraProfile.profileName;
        const auto byModel = dcps.find(model);
        if (byModel == dcps.end() || byModel->second.find(name) == byModel->second.end()) {
            line(QStringLiteral("ERROR: could not find DCP file with ") + dcpKeyText(model, name));
            ++rejected;
            continue;
        }
        if (record.supported)
            usedDcps[model].insert(name);
        digest.addData(bytes);
        database.addCameraProfile(bytes, record.cameraIdentities, model);
        if (record.supported) {
            line(QStringLiteral("Supported"));
            for (const CameraProfileRecord::CameraIdentity& id : record.cameraIdentities)
                line(id.make + QLatin1Char(' ') + id.model);
        } else {
            line(QStringLiteral("Unsupported"));
        }
    }

    for (const auto& model : usedDcps) {
        for (const QString& name : model.second) {
            const QByteArray& bytes = dcps[model.first][name];
            digest.addData(bytes);
            database.addDcp(bytes, model.first, name);
        }
    }

    const QByteArray checksum = digest.result().toHex();
    database.setChecksum(checksum);
    line(QStringLiteral("--------"));
    line(QStringLiteral("checksum:") + QString::fromLatin1(checksum));
    line(QStringLiteral("Rejected %1 profiles").arg(rejected));
    if (logging)
        log.flush();
    database.vacuum();
    return rejected;
}
