#include "FrameworkLib/presets/VerifyManifestThread.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "FrameworkLib/presets/SettingsManager.h"

namespace {

struct Verification
{
    const VerifySnapshot& snapshot;
    const QThread& thread;
    bool manifestInvalid = false;
    bool importPending = false;

    bool interrupted() const { return thread.isInterruptionRequested(); }

    void invalidate()
    {
        QFile::remove(snapshot.manifestPath);
        manifestInvalid = true;
    }

    // The canonical paths of the folders on the way down: a link back to one of them is
    // not followed again.
    QStringList ancestors;

    void verifyFolder(const QString& folder, bool isUser)
    {
        const bool isRecent = folder.endsWith(SettingsManager::recentFolderName() + QLatin1Char('/'));
        const QDir dir(folder);
        if (!dir.exists())
            return;
        const QString canonical = dir.canonicalPath();
        if (ancestors.contains(canonical))
            return;
        const QString root = isUser ? snapshot.userFolder : snapshot.factoryFolder;
        const QFileInfoList files
            = dir.entryInfoList({QStringLiteral("*") + SettingsManager::presetExtension()}, QDir::Files, QDir::Name);
        for (const QFileInfo& file : files) {
            if (interrupted())
                return;
            const QString relative = file.absoluteFilePath().mid(root.size());
            const QString key = SettingsManager::settingKey(relative, isUser, isRecent);
            if (snapshot.keys.contains(key))
                continue;
            if (!isUser) {
                invalidate();
                return;
            }
            importPending = true;
        }
        ancestors.append(canonical);
        for (const QString& sub : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
            if (interrupted())
                break;
            verifyFolder(dir.absolutePath() + QLatin1Char('/') + sub + QLatin1Char('/'), isUser);
        }
        ancestors.removeLast();
    }

    void verifyEntries()
    {
        for (const QString& path : snapshot.filePaths) {
            if (interrupted())
                return;
            if (!path.isEmpty() && !QFileInfo::exists(path)) {
                invalidate();
                return;
            }
        }
    }
};

} // namespace

VerifyManifestThread::VerifyManifestThread(VerifySnapshot snapshot, QObject* parent)
    : QThread(parent), snapshot_(std::move(snapshot))
{}

VerifyManifestThread::~VerifyManifestThread()
{
    requestInterruption();
    wait();
}

void VerifyManifestThread::run()
{
    Verification v{snapshot_, *this, false, false, {}};
    v.verifyFolder(snapshot_.factoryFolder, false);
    v.verifyFolder(snapshot_.userFolder, true);
    v.verifyEntries();
    manifestInvalid_.store(v.manifestInvalid);
    importPending_.store(v.importPending);
}
