#pragma once

#include <map>
#include <memory>

#include <QByteArray>
#include <QFuture>
#include <QHash>
#include <QMutex>
#include <QObject>
#include <QString>

#include "FrameworkLib/color/CameraProfileRecord.h"

class CameraProfileDatabase;
class ProfileChangeDetector;

// The two folders that hold the selectable DCP files of the camera-profile presets.
class DcpPresetFolders
{
public:
    virtual ~DcpPresetFolders() = default;
    virtual QString factoryDcpFolder() const = 0;
    virtual QString userDcpFolder() const = 0;
};

// The process's source of camera profiles: the main store ("CameraProfiles.db" in the folder
// given to initialize) and a user store built in memory from the user's "CameraProfiles"
// folder, both loaded in the background. Lookups by make and model prefer the user store.
// Profiles are handed out shared: one in use stays valid across an import.
class CameraProfileManager : public QObject
{
    Q_OBJECT
public:
    CameraProfileManager(const QString& name, QObject* parent);
    ~CameraProfileManager() override;

    // Starts the background load of the main store in folder and of the user's profiles.
    void initialize(const QString& folder);
    void waitForLoad();

    // Null when neither store knows the camera, its XML no longer parses, or a supported
    // camera's DCP is missing. Make and model match without case.
    std::shared_ptr<const ManagedCameraProfile> findCameraProfile(const QString& make, const QString& model);
    // The profile of a preset DCP file, by its bare file name; null without DCP folders, for
    // a name that is not a bare file name, or when no store knows the DCP's camera.
    std::shared_ptr<const ManagedCameraProfile> findCameraProfileForDcp(const QString& fileName);

    // Rebuilds the main store from a folder of profile XML files and a tree of DCPs, logging
    // beside the store; the number of rejected profiles.
    int importCameraProfiles(const QString& xmlFolder, const QString& dcpFolder);
    // The application shell's name for importCameraProfiles.
    int importProfiles(const QString& importFolder, const QString& dcpFolder)
    {
        return importCameraProfiles(importFolder, dcpFolder);
    }

    // Not owned; must outlive the manager or be reset to null.
    void setDcpPresetManager(const DcpPresetFolders* folders);

    // Whether the user's profile folder or the main store changed since the last run: asked
    // once per manager, later calls repeat the answer. commitProfilesState() remembers the
    // present state once the caller has handled a change.
    bool userProfilesChanged();
    bool profilesChanged() { return userProfilesChanged(); }
    void commitProfilesState();

    // The stored checksums of the main then the user store; null when both are empty.
    QString profilesChecksum();

    QString userCameraProfilesFolder() const;
    // The user data folder (by default the application's); tests point it elsewhere.
    void setUserDataFolder(const QString& folder) { userDataFolder_ = folder; }
    const QString& folder() const { return folder_; }

    // The load pass: empties database and fills it from the two folders; the number of
    // rejected profiles.
    static int loadProfileFolders(CameraProfileDatabase& database, const QString& xmlFolder, const QString& dcpFolder,
                                  const QString& logPath);
    // The log beside a store: its ".db" suffix replaced by ".log", or ".log" appended.
    static QString logPathFor(const QString& databasePath);
    // DCP file contents by unique camera model and profile name, from folder and its
    // subfolders (links to folders are not followed).
    using DcpMap = std::map<QString, std::map<QString, QByteArray>>;
    static void scanDcpFolder(DcpMap& map, const QString& folder);

private:
    void loadUserProfiles();
    std::shared_ptr<const ManagedCameraProfile> loadProfile(CameraProfileDatabase& database, const QString& make,
                                                            const QString& model);

    QString name_;
    QString folder_;
    QString userDataFolder_;
    CameraProfileDatabase* mainDatabase_;
    CameraProfileDatabase* userDatabase_;
    QHash<QString, QHash<QString, std::shared_ptr<const ManagedCameraProfile>>> profileCache_;
    QMutex cacheMutex_;
    QHash<QString, std::shared_ptr<const ManagedCameraProfile>> dcpCache_;
    QMutex dcpMutex_;
    QFuture<void> load_;
    ProfileChangeDetector* changeDetector_;
    const DcpPresetFolders* dcpFolders_ = nullptr;
};
