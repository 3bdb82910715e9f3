#include "FrameworkLib/settings/SharedSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>

#include "FrameworkLib/core/AppFolders.h"
#include "FrameworkLib/core/ApplicationLog.h"
#include "FrameworkLib/core/SettingsKeys.h"
#include "FrameworkLib/settings/ShellServices.h"
#include "platform/memory/PhysicalMemory.h"

namespace {

QMutex g_pathMutex;
QString g_path; // guarded by g_pathMutex

const QString kIniName = QStringLiteral("SharedSettings.ini");
const QString kBackupSuffix = QStringLiteral(".bak");
// How editions up to 4 addressed their native store.
const QString kFormerOrganization = QStringLiteral("kessrow-software.com");

void logFailure(const QString& what, const QString& path)
{
    logMessage(QStringLiteral("Settings migration: could not %1 %2").arg(what, path));
}

// Reading or writing a FIFO or a device blocks until a peer opens its other end,
// which at start means for ever: only regular files (or nothing) are settings files.
bool isSpecialFile(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() && !info.isFile();
}

void reportSkipped(const QString& path, const QString& consequence)
{
    const QString text = QStringLiteral("Settings: skipped %1, which is not a regular file; %2").arg(path, consequence);
    logMessage(text);
    std::fprintf(stderr, "strovan: %s\n", qPrintable(text));
}

// Where this run keeps settings that cannot go to their own file; removed at exit.
QString asideFolder()
{
    static QTemporaryDir folder;
    return folder.isValid() ? folder.path() : QString();
}

// The files of a native store, as Qt finds them in the user's configuration folder.
QStringList nativeStoreFiles(const QString& organization, const QString& application)
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    const QString org = organization.isEmpty() ? QStringLiteral("Unknown Organization") : organization;
    QStringList files{config + QLatin1Char('/') + org + QStringLiteral(".conf")};
    if (!application.isEmpty())
        files.prepend(config + QLatin1Char('/') + org + QLatin1Char('/') + application + QStringLiteral(".conf"));
    return files;
}

QString firstSpecialFile(const QStringList& paths)
{
    for (const QString& path : paths) {
        if (isSpecialFile(path))
            return path;
    }
    return QString();
}

// The shared store's file, or a file aside when that is not a regular file.
QString usableSharedFilePath(const QString& path)
{
    if (!isSpecialFile(path))
        return path;
    static QMutex reportedMutex;
    static QStringList reported; // guarded by reportedMutex
    QMutexLocker lock(&reportedMutex);
    if (!reported.contains(path)) {
        reported.append(path);
        reportSkipped(path, QStringLiteral("this run's shared settings are not kept."));
    }
    const QString aside = asideFolder();
    return aside.isEmpty() ? QStringLiteral("/dev/null/SharedSettings.ini") : aside + QLatin1Char('/') + kIniName;
}

} // namespace

SharedSettings::SharedSettings(QObject* parent)
    : QSettings(usableSharedFilePath(filePath()), QSettings::IniFormat, parent)
{}

void SharedSettings::setFilePath(const QString& path)
{
    QMutexLocker lock(&g_pathMutex);
    g_path = path;
}

QString SharedSettings::filePath()
{
    QMutexLocker lock(&g_pathMutex);
    if (!g_path.isEmpty())
        return g_path;
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/Strovan/")
        + kIniName;
}

void SharedSettings::updatePath()
{
    setFilePath(ShellServices::instance()->userDataPath() + QLatin1Char('/') + kIniName);
}

void SharedSettings::backUpFiles(const QString& folder, const QStringList& patterns)
{
    const QDir dir(folder);
    for (const QString& name : dir.entryList(patterns, QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted)) {
        const QString path = dir.filePath(name);
        const QString backup = path + kBackupSuffix;
        if (QFile::exists(backup) && !QFile::remove(backup))
            logFailure(QStringLiteral("remove"), backup);
        if (!QFile::rename(path, backup))
            logFailure(QStringLiteral("back up"), path);
    }
}

void SharedSettings::migrateAtStartup()
{
    // Before the first native store is opened: it reads its files at once.
    const QString special
        = firstSpecialFile(nativeStoreFiles(QCoreApplication::organizationName(), QCoreApplication::applicationName()));
    if (!special.isEmpty()) {
        reportSkipped(special, QStringLiteral("this run's settings are not kept."));
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, asideFolder());
    }

    updatePath();
    QSettings native;
    native.setFallbacksEnabled(false);

    if (native.value(SettingsKeys::SharedSettingsGroup + QLatin1Char('/') + SettingsKeys::ForceMigration, false)
            .toBool()) {
        const QStringList patterns{QStringLiteral("*.ini"), QStringLiteral("*.presets")};
        backUpFiles(ShellServices::instance()->userDataPath(), patterns);
        native.clear();
        native.sync();
        updatePath();
        backUpFiles(ShellServices::instance()->userDataPath(), patterns);
    }

    const QStringList keys = native.allKeys();
    if (!QFile::exists(filePath()) && keys.isEmpty())
        migrateFromEarlierEdition();
}

QString SharedSettings::organizationForEdition(int edition)
{
    if (edition > 4)
        return QSettings().organizationName();
    return kFormerOrganization;
}

void SharedSettings::migrateFromEarlierEdition()
{
    const auto shell = ShellServices::instance();
    const int current = shell->editionIndex();
    for (int n = current - 1; n >= 1; --n) {
        const QString special
            = firstSpecialFile(nativeStoreFiles(organizationForEdition(n), shell->editionApplicationName(n)));
        if (!special.isEmpty()) {
            reportSkipped(special, QStringLiteral("that edition's settings are not taken over."));
            continue;
        }
        QSettings old(organizationForEdition(n), shell->editionApplicationName(n));
        old.setFallbacksEnabled(false);
        const QStringList keys = old.allKeys();
        if (keys.isEmpty())
            continue;
        const QString oldUserFolder
            = old.value(SettingsKeys::UserFolder, AppFolders::userApplicationSupportFolder()).toString();
        const QString oldData
            = oldUserFolder + QLatin1Char('/') + shell->companyFolderName() + QLatin1Char('/') + shell->editionName(n);
        const QString oldIni = oldData + QLatin1Char('/') + kIniName;
        if (!QFile::exists(oldIni))
            continue;
        if (isSpecialFile(oldIni)) {
            reportSkipped(oldIni, QStringLiteral("that edition's settings are not taken over."));
            continue;
        }

        {
            QSettings native;
            for (const QString& key : keys)
                native.setValue(key, old.value(key));
            native.sync();
        }

        updatePath();
        const QString newData = ShellServices::instance()->userDataPath();
        if (!QDir().mkpath(newData))
            logFailure(QStringLiteral("create"), newData);
        if (!QFile::copy(oldIni, filePath()))
            logFailure(QStringLiteral("copy"), oldIni);

        for (int k = n + 1; k <= current; ++k)
            upgradeLayoutToEdition(k);

        {
            SharedSettings shared;
            shared.beginGroup(SettingsKeys::FilterDialog);
            shared.remove(SettingsKeys::UserSettingsImported);
            shared.endGroup();
        }

        // Collections, smart collections and keyword sets: the old edition's copy wins, the
        // new one is kept beside it, and put back when the copy fails.
        const QDir oldDir(oldData);
        const QDir newDir(newData);
        for (const QString& name :
             oldDir.entryList({QStringLiteral("*.json")}, QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted)) {
            if (isSpecialFile(oldDir.filePath(name))) {
                reportSkipped(oldDir.filePath(name), QStringLiteral("it is not copied."));
                continue;
            }
            const QString target = newDir.filePath(name);
            if (isSpecialFile(target)) {
                reportSkipped(target, QStringLiteral("it is not replaced."));
                continue;
            }
            const QString backup = target + kBackupSuffix;
            bool backedUp = false;
            if (QFile::exists(target)) {
                if (QFile::exists(backup) && !QFile::remove(backup))
                    logFailure(QStringLiteral("remove"), backup);
                backedUp = QFile::rename(target, backup);
                if (!backedUp) {
                    logFailure(QStringLiteral("back up"), target);
                    continue; // never copy over a file that has no backup
                }
            }
            if (!QFile::copy(oldDir.filePath(name), target)) {
                logFailure(QStringLiteral("copy"), oldDir.filePath(name));
                QFile::remove(target);
                if (backedUp && !QFile::rename(backup, target))
                    logFailure(QStringLiteral("restore"), backup);
            }
        }
        return; // at most one edition is migrated
    }
}

void SharedSettings::upgradeLayoutToEdition(int edition)
{
    if (edition != 2)
        return;
    SharedSettings settings;
    settings.beginGroup(SettingsKeys::PanelMasterMainWindow);
    QStringList right = settings.value(SettingsKeys::DockTopRight).toStringList();
    QStringList left = settings.value(SettingsKeys::DockTopLeft).toStringList();
    const QString navigator = QStringLiteral("Navigator");
    const QString histogram = QStringLiteral("Histogram");
    if (!right.isEmpty() && right.first() == navigator) {
        right.removeFirst();
        left.prepend(histogram);
        left.prepend(navigator);
    } else {
        left.prepend(histogram);
    }
    settings.setValue(SettingsKeys::DockTopRight, right);
    settings.setValue(SettingsKeys::DockTopLeft, left);
    settings.endGroup();
}

int SharedSettings::ramCacheSizeForMemory(qint64 memoryBytes)
{
    if (memoryBytes <= 0)
        return 1024;
    const qint64 mebibytes = memoryBytes >> 20;
    const int quarter = int(double(mebibytes) * 0.25);
    return quarter < 512 ? 512 : quarter;
}

int SharedSettings::defaultRamCacheSize()
{
    return ramCacheSizeForMemory(platform::memory::physicalMemoryBytes());
}

QString SharedSettings::defaultCorruptedSidecarBackupPath()
{
    static const QString path = [] {
        const QStringList desktops = QStandardPaths::standardLocations(QStandardPaths::DesktopLocation);
        return desktops.isEmpty() ? QString() : desktops.first();
    }();
    return path;
}
