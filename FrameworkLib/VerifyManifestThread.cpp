#include "FrameworkLib/VerifyManifestThread.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "FrameworkLib/SettingsManager.h"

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

    void verifyFolder(const QString& folder, bool isUser)
    {
        const bool isRecent = folder.endsWith(SettingsManager::recentFolderName() + QLatin1Char('/'));
        const QDir dir(folder);
        if (!dir.exists())
            return;
        const QString root = isUser ? snapshot.userFolder : snapshot.factoryFolder;
        const QFileInfoList files = dir.entryInfoList({QStringLiteral("*") + SettingsManager::presetExtension()},
                                                      QDir::Files, QDir::Name);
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
        for (const QString& sub : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
            if (interrupted())
                return;
            verifyFolder(dir.absolutePath() + QLatin1Char('/') + sub + QLatin1Char('/'), isUser);
        }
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
    : QThread(parent)
    , snapshot_(std::move(snapshot))
{
}

VerifyManifestThread::~VerifyManifestThread()
{
    requestInterruption();
    wait();
}

void VerifyManifestThread::run()
{
    Verification v{snapshot_, *this};
    v.verifyFolder(snapshot_.factoryFolder, false);
    v.verifyFolder(snapshot_.userFolder, true);
    v.verifyEntries();
    manifestInvalid_.store(v.manifestInvalid);
    importPending_.store(v.importPending);
}
