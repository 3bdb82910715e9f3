#pragma once

#include <memory>
#include <mutex>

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

// The lens selection value kept under 'LCsp': compact JSON of the profile's maker, model and
// crop-factor text as the store lists them.
QString lensSelectionValue(const QString& maker, const QString& model, const QString& cropFactor);
// False, leaving the outputs alone, when the text is not a JSON object or array; a missing
// member or one that is not a string gives an empty text.
bool parseLensSelection(const QString& text, QString& maker, QString& model, QString& cropFactor);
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

    // Names of both stores: those of the persistent store first (its repeats kept), then
    // those of the user store that are not listed yet.
    void getMakers(QStringList& makers);
    void getModelsForMaker(const QString& maker, QStringList& models);
    void getCropFactors(const QString& maker, const QString& model, QStringList& cropFactors);
    void getModels(QStringList& models);

    // Profiles of both stores, the user store's first, remembered per question (lower-cased
    // texts). The handles are shared and never change: a caller that needs another camera
    // crop factor takes a withCameraCropFactor copy.
    using LensList = QList<std::shared_ptr<const LensProfile>>;
    void getLensProfilesForModel(const QString& model, LensList& profiles);
    void getFixedLensProfiles(const QString& cameraMaker, const QString& cameraModel, LensList& profiles);
    void getCameraCropFactor(const QString& cameraMaker, const QString& cameraModel, double& cropFactor);
    void search(const QString& cameraMaker, const QString& cameraModel, const QString& lensMaker,
                const QString& lensModel, LensList& profiles);
    // The profiles a lens selection value names; a text that does not parse gives none and
    // is not remembered.
    void getLensProfilesForSelection(const QString& selection, LensList& profiles);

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
    void loadUserProfiles();
    void clearCaches();

    QString instanceName;
    LensProfileDatabase* database;
    LensProfileDatabase* userDatabase;
    QFuture<void> loadFuture;
    // Taken around the background run's start and end and after every wait for it: the
    // future orders them already, this makes the order visible to race checkers, which do
    // not see Qt's own locks.
    std::mutex loadSync;
    ProfileChangeDetector* changeDetector;
    QMutex mutex;
    // Memo tables of the lens queries; handles given out earlier stay with their holders.
    QHash<QString, LensList> lensesByModel;
    QHash<QString, LensList> lensesBySelection;
    QHash<QStringList, LensList> lensesByMakerModel;
    QHash<QStringList, double> cropFactorByCamera;
    QHash<QStringList, LensList> lensesByCameraAndLens;
};
