#pragma once

#include <functional>
#include <memory>

#include <QMap>
#include <QObject>
#include <QReadWriteLock>
#include <QSet>
#include <QStringList>

#include "FrameworkLib/mediaitems/DisplayParams.h"
#include "FrameworkLib/mediaitems/MediaParams.h"
#include "FrameworkLib/presets/SettingEntry.h"

class AbstractSettingsScene;
class DisplayParamsSource;
class QAbstractItemModel;
class QActionGroup;
class QLineEdit;
class QMenu;
class QUuid;
class SortedListItemModel;
class Undoer;
class VerifyManifestThread;

// The library of rendering presets: factory presets from the system folder, user and
// "Recently Used" presets from the user's folder, indexed in "manifest.xml" with the
// favourites in "Fav.dat". One per process (instance()); it lives on the main thread.
// Threads: the main thread is the only writer of the library; the preview cache and the
// batch workers read entries through the locked accessors (contains, settingFilePath,
// settingEntry, settingName, loadSettingInto); the verification works on a snapshot.
class SettingsManager : public QObject
{
    Q_OBJECT
public:
    using EntryPtr = std::shared_ptr<SettingEntry>;

    // Tests build their own; the program uses instance().
    explicit SettingsManager(QObject* parent = nullptr);
    ~SettingsManager() override;

    // The process-wide library, built on first use on the main thread and destroyed while
    // the application object still exists.
    static SettingsManager& instance();

    // Library (loading, manifest, favourites).
    void loadSettings();
    bool readManifest();
    void scanFolder(const QString& folder, bool isUser);
    void readFavorites();
    void writeFavorites();
    QString addSetting(const QString& category, const QString& name, const QString& path, const QString& tooltip,
                       bool user, bool recent, int filterMode, bool favorite);
    static QString settingKey(const QString& path, bool user, bool recent);
    QString settingFilePath(const QString& key) const;
    QString factorySettingsFolder() const;
    QString userSettingsFolder() const;
    QString manifestPath() const;
    QString favoritesPath() const;
    bool contains(const QString& key) const;
    void setScene(AbstractSettingsScene* scene);
    void addSettingToScene(const QString& key);
    void setItemsSource(DisplayParamsSource* source) { itemsSource_ = source; }
    void setUndoModel(QAbstractItemModel* model) { undoModel_ = model; }
    void setUndoer(Undoer* undoer) { undoer_ = undoer; }
    SortedListItemModel* listModel() const { return listModel_; }
    QStringList keyOrder() const { return keyOrder_; }
    QStringList keys() const;

    // Verification and rescans.
    void reloadUserSettings();
    void waitForVerification();
    bool isVerifying() const { return verifyThread_ != nullptr; }
    bool isImportPending() const { return importPending_; }
    bool isManifestDirty() const { return manifestDirty_; }

    // File names and display texts.
    static QString settingFolder(const QString& userRoot, const QString& folderWord, QString modeFolder, bool recent);
    static QString settingFileName(const QString& category, const QString& name);
    static QString presetFilePath(const QString& category, const QString& name, const QString& userRoot,
                                  const QString& folderWord, const QString& modeFolder, bool recent);
    static QString escapeFileName(const QString& text);
    static QString presetDisplayName(const QString& text);
    static QString wrapTooltip(const QString& text);

    // Preset actions.
    QString applySetting(const QString& key, MediaParamsPtr& target);
    QString selectSetting(const QString& key, bool select, bool flagA, bool flagB);
    void toggleFavorite(const QString& key);
    void deleteSetting(const QString& key, bool noConfirm);
    bool editSettingInfo(QString& name, QString& category, QString& description, MediaParams* params, bool withParams);
    QStringList userCategories() const;
    void saveSettingAs(const QString& key);
    void editSetting(const QString& key);

    // Creating, exporting and looking up presets.
    void pruneRecentSettings(const QString& folder);
    void exportSetting(const QString& key);
    QString findSetting(const QString& category, const QString& name, bool user) const;
    bool isLibraryPreset(const MediaParams& params) const;
    // False when the key is not in the library or its file cannot be read.
    bool loadSettingInto(const QString& key, MediaParams& params) const;
    bool settingEntry(const QString& key, SettingEntry& out) const;
    QString settingName(const QString& key) const;
    void emitParameters(const MediaParams& params);

    // Menus, search and the browser's display parameters.
    void attachPresetCompleter(QLineEdit* edit);
    void buildPresetMenu(QMenu* menu, QActionGroup* group) const;
    DisplayParams displayParamsFor(const QUuid& itemId) const;

    // The file names of the library's own files.
    static const QString& manifestFileName();
    static const QString& favoritesFileName();
    static const QString& recentFolderName();
    static const QString& presetExtension();

signals:
    void newParametersFromSettingsManager(MediaParamsPtr params, bool flagA, bool flagB);

public slots:
    void deleteSelectedSetting();
    void selectedSettingToggleFavorite();
    void SaveCurrent(bool recent);
    void SaveCurrent();
    void DumpSettingsInfo();
    void scanForImportedSettings();
    void SanitizeManifestDone();
    void onNewParameters(MediaParamsPtr params, bool forward);
    void onNewParameters(MediaParamsPtr params);
    void onCurrentLayerChanged();

private:
    // Changes of the library, all on the main thread, under the write lock.
    void clearLibrary();
    void storeEntry(const QString& key, EntryPtr entry);
    void removeEntry(const QString& key);
    void setEntryFavorite(const EntryPtr& entry, bool favorite);
    EntryPtr entry(const QString& key) const; // main thread; no lock needed for its own reads

    void startVerification();
    // Removes the temporary files that replaces killed half way left in the user settings
    // folder and in the last export folder.
    void removeStrayWrites() const;
    void confirmLibrary();
    // ancestors: the canonical paths of the folders on the way down, so that a link
    // back to one of them is not followed again.
    void scanFolder(const QString& folder, bool isUser, QStringList& ancestors);
    QString rootFor(bool userOrRecent) const;
    QString relativeToUserFolder(const QString& absolutePath) const;
    // Removes an entry from the library, the browser and the list model.
    void dropSetting(const QString& key);

    QString recentlyUsedName_;
    mutable QReadWriteLock entriesLock_; // guards entries_; written only by the main thread
    QMap<QString, EntryPtr> entries_;
    QStringList keyOrder_; // main thread
    SortedListItemModel* listModel_ = nullptr;
    AbstractSettingsScene* scene_ = nullptr; // not owned
    bool sceneAttached_ = false;
    VerifyManifestThread* verifyThread_ = nullptr;
    bool manifestDirty_ = false;
    bool importPending_ = false;
    bool manifestInvalid_ = false;
    // The library came from the manifest and no verification has confirmed it yet: it may
    // lack presets that are on disk, so favourites that name no entry are kept, not dropped.
    bool libraryUnconfirmed_ = false;
    QStringList unmatchedFavorites_; // lines of Fav.dat kept while the library is unconfirmed
    QStringList selectionSnapshot_; // cleared by onCurrentLayerChanged; nothing reads it
    DisplayParamsSource* itemsSource_ = nullptr;
    QAbstractItemModel* undoModel_ = nullptr;
    Undoer* undoer_ = nullptr;
};
