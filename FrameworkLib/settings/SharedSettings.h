#pragma once

#include <QSettings>
#include <QStringList>

// The application's shared settings store: an INI file "SharedSettings.ini" in the user's
// data folder, beside the platform's native store (a default-constructed QSettings).
// Instances are short-lived values opened on the path current at their construction.
class SharedSettings : public QSettings
{
    Q_OBJECT
public:
    explicit SharedSettings(QObject* parent = nullptr);

    // The INI file's path. Any thread may read it; the start-up and the user-folder
    // handler set it, under a lock, on the main thread.
    static void setFilePath(const QString& path);
    // The path last set, or the user's config folder before the start-up has set one.
    static QString filePath();
    // Points the store at the current user data folder.
    static void updatePath();

    // Start-up: a forced reset when asked for, then the migration from the newest earlier
    // edition when both stores are empty. Runs once, before anything reads settings.
    static void migrateAtStartup();
    static void migrateFromEarlierEdition();
    // Organisation under which edition n kept its native settings.
    static QString organizationForEdition(int edition);
    // One upgrade step of the stored window layout, to the layout of edition k.
    static void upgradeLayoutToEdition(int edition);

    // Defaults of settings whose default is computed.
    static int defaultRamCacheSize(); // MiB
    static int ramCacheSizeForMemory(qint64 memoryBytes); // MiB; memoryBytes < 0 when unknown
    static QString defaultCorruptedSidecarBackupPath();

private:
    // Keeps each matching file of the folder as <name>.bak, replacing an older backup.
    static void backUpFiles(const QString& folder, const QStringList& patterns);
};
