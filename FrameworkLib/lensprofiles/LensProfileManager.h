#pragma once

#include <memory>

#include <QByteArray>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

class LensProfile;
class LensProfileDatabase;
class ProfileChangeDetector;

// The front of the lens-profile database. It owns two stores: the persistent
// "LensProfiles.db" of the folder given to initialize(), built only by importProfiles(),
// and a store in memory rebuilt at every start from the user's "LensProfiles" folder.
// Both are opened on the thread pool at start-up; every operation waits for that first.
class LensProfileManager : public QObject
{
    Q_OBJECT
public:
    // The sets of a blacklist file: "file" names entries to pass over, "maker" makers whose
    // cameras and lenses are not stored; other set names are kept and never consulted.
    struct Blacklist
    {
        QHash<QString, QSet<QString>> sets;
        bool contains(const QString& set, const QString& name) const { return sets.value(set).contains(name); }
    };

    static constexpr qint64 kMaxProfileFileBytes = 16 * 1024 * 1024;

    LensProfileManager(const QString& name, QObject* parent);
    ~LensProfileManager() override;

    // Opens the persistent store of folder read-only and rebuilds the user store, on the
    // thread pool; returns at once. Called at most once.
    void initialize(const QString& folder);
    // Rebuilds the persistent store from the lens-profile files of folder, writing its log
    // beside it. The number of rejected files, or -1 when the store could not be rebuilt
    // (it then keeps what it held).
    int importProfiles(const QString& folder);
    // Whether the persistent store's checksum or the user folder's "*.xml" files changed
    // since the previous run; the first answer holds for the whole run.
    bool profilesChanged();

    static QString userProfilesFolder();

    // Rebuilds store from folder: one transaction, into "<store>.new" renamed over a store
    // kept in a file. The number of rejected files, or -1 on failure.
    static int importFolder(LensProfileDatabase* store, const QString& folder, const QString& logPath);
    static Blacklist parseBlacklist(const QByteArray& bytes);
    // The bytes of a regular file of at most maxBytes, read without blocking on special
    // files; false for anything else.
    static bool readRegularFile(const QString& path, qint64 maxBytes, QByteArray& bytes);
    // The order of a folder's entries in an import: natural, case-insensitive, case-only
    // ties by code units.
    static QStringList profileEntries(const QString& folder);

    LensProfileDatabase* persistentStore() const { return database; }
    LensProfileDatabase* userStore() const { return userDatabase; }
    void waitForLoad();

private:
    using LensList = QList<std::shared_ptr<LensProfile>>;

    void loadUserProfiles();
    void clearCaches();

    QString instanceName;
    LensProfileDatabase* database;
    LensProfileDatabase* userDatabase;
    QFuture<void> loadFuture;
    ProfileChangeDetector* changeDetector;
    QMutex mutex;
    // Memo tables of the lens queries; handles given out earlier stay with their holders.
    QHash<QString, LensList> lensesByModel;
    QHash<QString, LensList> lensesBySelection;
    QHash<QStringList, LensList> lensesByMakerModel;
    QHash<QStringList, double> cropFactorByCamera;
    QHash<QStringList, LensList> lensesByCameraAndLens;
};
