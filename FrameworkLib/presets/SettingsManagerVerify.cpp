// Verification of the preset library against its folders, and the rescans.
#include "FrameworkLib/presets/SettingsManager.h"

#include "FrameworkLib/presets/AbstractSettingsScene.h"
#include "FrameworkLib/presets/VerifyManifestThread.h"
#include "FrameworkLib/settings/ParameterKeys.h"
#include "FrameworkLib/virtualpaths/SortedListItemModel.h"

void SettingsManager::startVerification()
{
    VerifySnapshot snapshot;
    snapshot.factoryFolder = factorySettingsFolder();
    snapshot.userFolder = userSettingsFolder();
    snapshot.manifestPath = manifestPath();
    for (auto it = entries_.cbegin(); it != entries_.cend(); ++it) {
        snapshot.keys.insert(it.key());
        const SettingEntry& e = *it.value();
        const QString& root = e.user || e.recent ? snapshot.userFolder : snapshot.factoryFolder;
        snapshot.filePaths.append(root + e.path);
    }
    verifyThread_ = new VerifyManifestThread(std::move(snapshot), this);
    connect(verifyThread_, &QThread::finished, this, &SettingsManager::SanitizeManifestDone);
    verifyThread_->start(QThread::InheritPriority);
}

void SettingsManager::confirmLibrary()
{
    // Favourites that still name no entry are gone for good.
    libraryUnconfirmed_ = false;
    unmatchedFavorites_.clear();
}

void SettingsManager::waitForVerification()
{
    if (verifyThread_)
        verifyThread_->wait();
}

void SettingsManager::SanitizeManifestDone()
{
    auto* thread = dynamic_cast<VerifyManifestThread*>(sender());
    if (!thread)
        thread = verifyThread_;
    if (!thread)
        return;
    if (thread == verifyThread_)
        verifyThread_ = nullptr;
    thread->deleteLater();
    manifestInvalid_ = manifestInvalid_ || thread->manifestInvalid();
    importPending_ = importPending_ || thread->importPending();

    if (!manifestInvalid_ && !importPending_)
        confirmLibrary(); // the disk holds no preset that the library lacks
    if (manifestInvalid_) {
        loadSettings();
        if (sceneAttached_)
            scene_->applyFilter(true);
    }
    if (importPending_ && !manifestInvalid_)
        scanForImportedSettings();
}

void SettingsManager::scanForImportedSettings()
{
    if (!sceneAttached_) {
        importPending_ = true;
        return;
    }
    scanFolder(userSettingsFolder(), true);
    if (!verifyThread_)
        confirmLibrary(); // the user folder was just read; the factory part was checked
    readFavorites();
    DumpSettingsInfo();
}

void SettingsManager::reloadUserSettings()
{
    QStringList userKeys;
    const QStringList all = entries_.keys();
    for (const QString& key : all) {
        const EntryPtr e = entry(key);
        if (e->recent || e->user)
            userKeys.append(key);
        if (e->favorite) {
            setEntryFavorite(e, false);
            if (sceneAttached_)
                scene_->setSettingProperty(key, ParamKeys::favs, false);
        }
    }
    for (const QString& key : qAsConst(userKeys))
        dropSetting(key);
    scanForImportedSettings();
    if (sceneAttached_)
        scene_->applyFilter(true);
}
