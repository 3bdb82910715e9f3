#include "FrameworkLib/db/DBManager.h"

#include "FrameworkLib/core/AppFolders.h"
#include "FrameworkLib/core/ApplicationLog.h"
#include "FrameworkLib/core/Service.h"
#include "FrameworkLib/db/CatalogueFiles.h"
#include "FrameworkLib/db/CataloguePool.h"
#include "FrameworkLib/db/DBConnection.h"
#include "FrameworkLib/db/DBQuery.h"
#include "FrameworkLib/db/DBStatus.h"
#include "FrameworkLib/db/DBThread.h"
#include "FrameworkLib/db/DBUserNotifier.h"
#include "FrameworkLib/db/Database.h"
#include "FrameworkLib/db/StateQueryable.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QReadLocker>
#include <QReadWriteLock>
#include <QThread>
#include <QWriteLocker>

#include <atomic>

// The step-by-step trace; off unless the category is switched on.
Q_LOGGING_CATEGORY(lcCatalogueManager, "strovan.catalogue.manager", QtWarningMsg)

namespace {

const QString kMainFile = QStringLiteral("strovan.db");
const QString kExtraFile = QStringLiteral("extra.db");
const QString kLoaderName = QStringLiteral("MediaItemsPool");
const QString kLoaderExtraName = QStringLiteral("VirtualPathsPool");

QString tr(const char* text)
{
    return QCoreApplication::translate("DBManager", text);
}

} // namespace

class DBManager::Private : public StateQueryable
{
public:
    explicit Private(int mode);
    ~Private() override;
    Private(const Private&) = delete;
    Private& operator=(const Private&) = delete;

    bool init();
    void shutdown();
    void cancelAllProcessing();
    std::shared_ptr<DBThread> loaderThread();
    bool isOpen() const;
    bool hasRunningThreads() const { return main.hasRunningThreads() || extra.hasRunningThreads(); }

    QString stateName() const override;
    QString stateText() const override;
    QStringList stateDetails() const override;

    const int mode;
    Database main;
    Database extra;
    std::shared_ptr<CataloguePool> pool; // made for this manager, released with it
    std::unique_ptr<DBStatus> dbStatus;
    StartCheck check = StartCheck::NotNeeded;
    QStringList notices; // told to the user at the end of init

private:
    bool initSteps();
    bool initDatabase(Database& db, const QString& fileName, const QString& script, const QString& preload,
                      const QString& steps, bool reset);
    bool checkAfterCrash();
    bool repairLinks();
    void sweepSearchRows();
    void createThreads(Database& db);
    bool initPool();
    void notify(const QString& text) { notices << text; }
    bool fail();

    QString folder_; // the "db" folder; empty until init found it
    bool ownsSentinel_ = false;
    bool shutDown_ = false;
    bool failureTold_ = false;
};

namespace {

// The published manager. Requests from any thread read it under the read lock; the main
// thread swaps it under the write lock, so a manager is never deleted under a request.
struct ManagerSlot
{
    QReadWriteLock lock;
    // Destroyed at process exit before the lock; a manager still alive shuts down then.
    std::unique_ptr<DBManager::Private> manager;
};

ManagerSlot& slot()
{
    static ManagerSlot s;
    return s;
}

// Main-thread reads need no lock: only the main thread changes the pointer.
DBManager::Private* manager()
{
    return slot().manager.get();
}

Database& emptyDatabase(int which)
{
    static Database emptyMain{QString()};
    static Database emptyExtra{QString()};
    return which == 2 ? emptyExtra : emptyMain;
}

void failAll(const QueryGroup& group, const QString& text)
{
    for (const QueryGroupEntry& entry : group.queries)
        DBQuery(entry.query).markFailed(QString(), text);
}

} // namespace

// ---------------------------------------------------------------------------------------
// DBManager::Private

DBManager::Private::Private(int mode_)
    : mode(mode_), main(QStringLiteral("main_db")), extra(QStringLiteral("extra_db")),
      dbStatus(std::make_unique<DBStatus>())
{}

DBManager::Private::~Private()
{
    if (!shutDown_ && (isOpen() || hasRunningThreads()))
        shutdown();
    qCDebug(lcCatalogueManager) << "DBManager destroyed.";
    pool.reset();
}

bool DBManager::Private::isOpen() const
{
    const DBConnection* m = main.connection();
    const DBConnection* e = extra.connection();
    return m && e && m->isOpen() && e->isOpen();
}

bool DBManager::Private::fail()
{
    // One failure notice per start, however many steps failed.
    if (!failureTold_) {
        failureTold_ = true;
        notify(tr("The catalogue could not be opened, so changes made in this session will not be kept. The "
                  "application log says why."));
    }
    return false;
}

bool DBManager::Private::init()
{
    const bool ok = initSteps();
    // What the files' own opening had to tell (a file moved aside, a newer one refused)
    // comes first.
    QStringList all = extra.userNotices() + main.userNotices();
    all += notices;
    notices = all;
    return ok;
}

bool DBManager::Private::initSteps()
{
    qCDebug(lcCatalogueManager) << "Initializing DBManager...";
    dbStatus->addStatus(DBStatus::InitStarted);
    folder_ = CatalogueFiles::prepareFolder(AppFolders::userApplicationSupportFolder());
    if (folder_.isEmpty())
        return fail();

    // A reset moves both files aside unopened, so a damaged pair cannot stop it.
    if (!(mode & DBInitReset) && !checkAfterCrash())
        return false;
    if (CatalogueFiles::writeSentinel(folder_))
        ownsSentinel_ = true;
    else
        logMessage(QStringLiteral("Warning: The catalogue sentinel could not be written in %1; a crash in this "
                                  "session will not be noticed at the next start.")
                       .arg(folder_));

    const bool reset = mode & DBInitReset;
    if (!initDatabase(extra, kExtraFile, QStringLiteral(":/sql/extra_init.sql"),
                      QStringLiteral(":/sql/extra_preload.sql"), QStringLiteral(":/sql/extra_step_%1.sql"), reset))
        return fail();
    if (extra.created())
        dbStatus->addStatus(DBStatus::ExtraCreated);
    // A new second file does not throw the main catalogue away: only its links to virtual
    // paths lose their meaning, and repairLinks clears them.
    if (!initDatabase(main, kMainFile, QStringLiteral(":/sql/main_init.sql"), QStringLiteral(":/sql/main_preload.sql"),
                      QStringLiteral(":/sql/main_step_%1.sql"), reset))
        return fail();
    if (main.created())
        dbStatus->addStatus(DBStatus::MainCreated);
    if (!repairLinks())
        return fail();
    sweepSearchRows();

    createThreads(main);
    createThreads(extra);
    if (!initPool())
        return false;
    dbStatus->addStatus(DBStatus::InitDone);
    return true;
}

bool DBManager::Private::checkAfterCrash()
{
    if (!QFileInfo::exists(CatalogueFiles::sentinelPath(folder_)))
        return true;
    logMessage(
        QStringLiteral("The catalogue in %1 was not closed by the last session; checking its files.").arg(folder_));
    QStringList failures;
    const QStringList files{QDir(folder_).filePath(kExtraFile), QDir(folder_).filePath(kMainFile)};
    for (const QString& path : files) {
        if (!QFileInfo::exists(path))
            continue;
        QString detail;
        if (CatalogueFiles::quickCheck(path, detail)) {
            logMessage(QStringLiteral("quick_check passed: %1").arg(path));
        } else {
            logMessage(QStringLiteral("Error: quick_check failed on %1: %2").arg(path, detail));
            failures << path;
        }
    }
    if (failures.isEmpty()) {
        check = StartCheck::Passed;
        return true;
    }
    check = StartCheck::Failed;
    // The pair is kept together: the files stay where they are, untouched, and copies of
    // both go beside them for whoever tries to rescue them.
    QStringList copies;
    for (const QString& path : files) {
        if (!QFileInfo::exists(path))
            continue;
        const QString copy = CatalogueFiles::copyWithCompanions(path, QStringLiteral("damaged"));
        if (!copy.isEmpty())
            copies << copy;
    }
    logMessage(QStringLiteral("Error: The catalogue was not opened: %1 failed the check after an unfinished "
                              "session.")
                   .arg(failures.join(QLatin1String(", "))));
    notify(tr("The catalogue is damaged: %1 failed its check after the last session ended without closing it. The "
              "files were left as they are and copied to %2. The catalogue was not opened, so changes made in this "
              "session will not be kept.")
               .arg(failures.join(QLatin1String(", ")),
                    copies.isEmpty() ? tr("(no copy could be made)") : copies.join(QLatin1String(", "))));
    failureTold_ = true;
    return false;
}

bool DBManager::Private::initDatabase(Database& db, const QString& fileName, const QString& script,
                                      const QString& preload, const QString& steps, bool reset)
{
    if (db.connection() && db.connection()->isOpen())
        return false;
    QString path = QDir(folder_).filePath(fileName);
    if (mode & DBInitClone)
        path = CatalogueFiles::makeClone(path);
    if (reset)
        qCDebug(lcCatalogueManager).noquote()
            << ((mode & DBInitValidityChanged)
                    ? "[Resetting DB] - Removing the db file: Validity flag needs to be invalidated."
                    : "[Resetting DB] - Removing the db file: Reset DB on startup is on.");
    db.setPath(path);
    db.setInitScript(script);
    db.setPreloadScript(preload);
    db.setStepScriptPattern(steps);
    if (!db.init(reset))
        return false;
    if (lcCatalogueManager().isDebugEnabled()) {
        const DBOperationParams p = db.connection()->operationParams();
        const QString line = QStringLiteral("DBManager: %1 database operation mode params: %2 = %3");
        qCDebug(lcCatalogueManager).noquote()
            << line.arg(db.name(), QStringLiteral("user_version")).arg(p.user_version);
        qCDebug(lcCatalogueManager).noquote() << line.arg(db.name(), QStringLiteral("cache_size")).arg(p.cache_size);
        qCDebug(lcCatalogueManager).noquote() << line.arg(db.name(), QStringLiteral("synchronous")).arg(p.synchronous);
        qCDebug(lcCatalogueManager).noquote() << line.arg(db.name(), QStringLiteral("journal_mode"), p.journal_mode);
        qCDebug(lcCatalogueManager).noquote()
            << line.arg(db.name(), QStringLiteral("foreign_keys")).arg(p.foreign_keys);
        qCDebug(lcCatalogueManager).noquote() << line.arg(db.name(), QStringLiteral("auto_vacuum"), p.auto_vacuum);
    }
    return true;
}

// Drops full-text rows that no edit names any more (left by a catalogue written before
// removing and purging deleted them); they would make searches find photos that are gone.
void DBManager::Private::sweepSearchRows()
{
    if (main.created())
        return;
    QString error;
    const int swept = CatalogueFiles::sweepUnnamedSearchRows(main.dbConnection(), error);
    if (swept < 0)
        logMessage(QStringLiteral("Warning: The search rows of %1 could not be checked: %2").arg(main.path(), error));
    else if (swept > 0)
        logMessage(QStringLiteral("Catalogue search rows of no photo removed: %1").arg(swept));
}

// Keeps the main catalogue's links to virtual paths naming only paths of the second file.
bool DBManager::Private::repairLinks()
{
    if (main.created())
        return true;
    QString error;
    if (extra.created()) {
        // Every path number the links hold belonged to the lost file, and the new file
        // will hand the same numbers out again.
        const QString copy = main.saveCopy(QStringLiteral("links"));
        if (copy.isEmpty()) {
            logMessage(QStringLiteral("Error: The links of %1 to virtual paths were not cleared: no copy could be "
                                      "made first.")
                           .arg(main.path()));
            return false;
        }
        if (!CatalogueFiles::clearVirtualPathLinks(main.dbConnection(), error)) {
            logMessage(QStringLiteral("Error: The links of %1 to virtual paths could not be cleared: %2")
                           .arg(main.path(), error));
            return false;
        }
        logMessage(QStringLiteral("The second catalogue file %1 was made anew; the links of %2 to virtual paths were "
                                  "cleared after a copy to %3.")
                       .arg(extra.path(), main.path(), copy));
        notify(tr("The catalogue's file of keywords and collections (%1) was made anew, so your photos' keywords and "
                  "collections were cleared. Their edits were kept. A copy of the catalogue as it was is %2.")
                   .arg(extra.path(), copy));
        return true;
    }
    const int swept = CatalogueFiles::sweepDanglingLinks(main.dbConnection(), extra.dbConnection(), error);
    if (swept < 0) {
        logMessage(
            QStringLiteral("Error: The links of %1 to virtual paths could not be checked: %2").arg(main.path(), error));
        return false;
    }
    logMessage(
        QStringLiteral("Catalogue links to virtual paths missing from %1 removed: %2").arg(extra.path()).arg(swept));
    return true;
}

void DBManager::Private::createThreads(Database& db)
{
    if (!db.connection())
        return;
    const QString writer = db.name() + QLatin1String("Writer");
    const QString reader = db.name() + QLatin1String("Reader");
    qCDebug(lcCatalogueManager).noquote()
        << QStringLiteral("Initializing Database %1 writer & reader threads...").arg(db.name());
    if (!(mode & DBInitSequentialThreads)) {
        db.createWriter(writer);
        db.createReader(reader);
    } else {
        const auto started = std::make_shared<std::atomic<bool>>(false);
        const auto waitStarted = [&started](const std::shared_ptr<DBThread>& thread) {
            // No time limit, as designed; a thread that ended at once (its connection did
            // not open) counts as having started.
            while (!started->load() && !(thread && thread->isFinished()))
                QThread::msleep(10);
        };
        db.createWriter(writer, started);
        for (const auto& thread : db.threads())
            if (thread->name() == writer)
                waitStarted(thread);
        started->store(false);
        db.createReader(reader, started);
        for (const auto& thread : db.threads())
            if (thread->name() == reader)
                waitStarted(thread);
    }
    qCDebug(lcCatalogueManager).noquote()
        << QStringLiteral("Database %1 writer & reader threads added.").arg(db.name());
}

std::shared_ptr<DBThread> DBManager::Private::loaderThread()
{
    if (!isOpen())
        return nullptr;
    std::shared_ptr<DBThread> thread = main.addThread(DBThread::Loading, kLoaderName);
    if (thread)
        thread->attachExtraConnection(*extra.connection(), kLoaderExtraName);
    return thread;
}

bool DBManager::Private::initPool()
{
    if (mode & DBInitNoPool)
        return true;
    qCDebug(lcCatalogueManager) << "Initializing MediaItemsPool...";
    const std::shared_ptr<DBThread> thread = loaderThread();
    const std::shared_ptr<CataloguePoolFactory> factory = Service<CataloguePoolFactory>::get();
    pool = factory ? factory->makePool(thread) : nullptr;
    if (thread && !thread->isRunning())
        thread->start();
    if (!thread || !pool || !pool->keepsEdits()) {
        logMessage(QStringLiteral("[Error] - MediaItemsPool initialization failed: %1; edits will not be kept.")
                       .arg(!thread        ? QStringLiteral("the catalogue is not open")
                                : !factory ? QStringLiteral("no media items pool is available")
                                           : QStringLiteral("the pool keeps changes in memory only")));
        if (!failureTold_) {
            failureTold_ = true;
            notify(tr("The catalogue is not available in this session: changes will not be kept after quitting."));
        }
        return false;
    }
    qCDebug(lcCatalogueManager) << "MediaItemsPool initialized.";
    return true;
}

void DBManager::Private::shutdown()
{
    qCDebug(lcCatalogueManager) << "Shutting down DBManager...";
    dbStatus->addStatus(DBStatus::ShutdownStarted);
    if (pool && hasRunningThreads()) {
        qCDebug(lcCatalogueManager) << "DBManager::Private::shutdown(): flushing pool changes.";
        pool->flushChangesAndWait();
    }
    qCDebug(lcCatalogueManager) << "DBManager::Private::shutdown(): shutting down DB threads.";
    // The main catalogue first: its loading thread holds a connection to the second file.
    const bool mainClosed = main.shutdown();
    const bool extraClosed = extra.shutdown();
    qCDebug(lcCatalogueManager) << "DBManager::Private::shutdown(): removing database.";
    if (ownsSentinel_) {
        if (!mainClosed || !extraClosed)
            logMessage(QStringLiteral("Warning: The catalogue was not closed cleanly; its files are checked at the "
                                      "next start."));
        else if (!CatalogueFiles::removeSentinel(folder_))
            logMessage(QStringLiteral("Warning: The catalogue sentinel %1 could not be removed.")
                           .arg(CatalogueFiles::sentinelPath(folder_)));
        ownsSentinel_ = false;
    }
    shutDown_ = true;
    dbStatus->addStatus(DBStatus::ShutdownDone);
    qCDebug(lcCatalogueManager) << "DBManager::Private::shutdown(): shutdown successful.";
}

void DBManager::Private::cancelAllProcessing()
{
    qCDebug(lcCatalogueManager) << "DBManager::cancelAllProcessing...";
    if (pool && pool->hasPendingChanges()) {
        qCDebug(lcCatalogueManager) << "DBManager::Private::cancelAllProcessing(): flushing pool changes.";
        pool->flushChangesAndWait();
    }
    main.requestQuit(DBThread::Loading);
    extra.requestQuit(DBThread::Loading);
    main.requestQuitAll();
    extra.requestQuitAll();
}

QString DBManager::Private::stateName() const
{
    return QStringLiteral("Database");
}

QString DBManager::Private::stateText() const
{
    if (!hasRunningThreads())
        return tr("Inactive");
    QStringList names;
    for (const Database* db : {&main, &extra}) {
        for (const auto& thread : db->threads()) {
            if (thread->isIdle())
                continue;
            switch (thread->kind()) {
            case DBThread::Reading: names << QStringLiteral("Reading"); break;
            case DBThread::Writing: names << QStringLiteral("Writing"); break;
            case DBThread::Loading: names << QStringLiteral("Loading"); break;
            default: names << QStringLiteral("Unknown");
            }
        }
    }
    return names.isEmpty() ? tr("Idle") : names.join(QLatin1Char('/'));
}

QStringList DBManager::Private::stateDetails() const
{
    const auto mainThreads = main.threads();
    const auto extraThreads = extra.threads();
    QStringList lines{QStringLiteral("Threads running: %1").arg(mainThreads.size() + extraThreads.size())};
    for (const auto* threads : {&mainThreads, &extraThreads})
        for (const auto& thread : *threads)
            lines << QStringLiteral("Thread: %1 Status: %2")
                         .arg(thread->name(), thread->activity().join(QLatin1Char(';')));
    return lines;
}

// ---------------------------------------------------------------------------------------
// DBManager

bool DBManager::init(int mode)
{
    if (Private* existing = manager())
        return existing->hasRunningThreads();
    auto made = std::make_unique<Private>(mode);
    Private* d = made.get();
    {
        QWriteLocker lock(&slot().lock);
        slot().manager = std::move(made);
    }
    const bool ok = d->init();
    const std::shared_ptr<DBUserNotifier> notifier = Service<DBUserNotifier>::get();
    for (const QString& notice : d->notices) {
        logMessage(QStringLiteral("Catalogue notice: %1").arg(notice));
        if (notifier)
            notifier->tell(notice);
    }
    return ok;
}

void DBManager::shutdown()
{
    Private* d = manager();
    if (!d) {
        logMessage(QStringLiteral("DBManager::shutdown(): [Warning] - DBManager not initialized."));
        return;
    }
    // Still published while the threads drain: what they queue on the way is routed, and
    // a writer that has ended answers it failed.
    d->shutdown();
    std::unique_ptr<Private> old;
    {
        QWriteLocker lock(&slot().lock);
        old = std::move(slot().manager);
    }
}

void DBManager::cancelAllProcessing()
{
    if (Private* d = manager())
        d->cancelAllProcessing();
}

void DBManager::execQuery(const DBQuery& query)
{
    QReadLocker lock(&slot().lock);
    if (Private* d = slot().manager.get()) {
        d->main.execQuery(query);
        return;
    }
    const QString text = QStringLiteral("DBManager::execQuery - DBManager destroyed - ignoring request.");
    logMessage(text);
    DBQuery(query).markFailed(QString(), text);
}

void DBManager::execQueryGroup(const QueryGroup& group)
{
    QReadLocker lock(&slot().lock);
    if (Private* d = slot().manager.get()) {
        const bool toExtra = (group.database & 2) && !(group.database & 1);
        (toExtra ? d->extra : d->main).execQueryGroup(group);
        return;
    }
    const QString text = QStringLiteral("DBManager::execQueryGroup - DBManager destroyed - ignoring request.");
    logMessage(text);
    failAll(group, text);
}

Database& DBManager::dbMain()
{
    Private* d = manager();
    return d ? d->main : emptyDatabase(1);
}

Database& DBManager::dbExtra()
{
    Private* d = manager();
    return d ? d->extra : emptyDatabase(2);
}

bool DBManager::exists()
{
    return manager() != nullptr;
}

bool DBManager::isOpen()
{
    Private* d = manager();
    return d && d->isOpen();
}

bool DBManager::isRunning()
{
    Private* d = manager();
    return d && d->hasRunningThreads();
}

bool DBManager::resetOnStartup()
{
    Private* d = manager();
    return d && (d->mode & DBInitReset);
}

DBStatus* DBManager::dbStatus()
{
    Private* d = manager();
    return d ? d->dbStatus.get() : nullptr;
}

DBManager::StartCheck DBManager::startCheck()
{
    Private* d = manager();
    return d ? d->check : StartCheck::NotNeeded;
}

std::shared_ptr<CataloguePool> DBManager::pool()
{
    Private* d = manager();
    return d ? d->pool : nullptr;
}

std::shared_ptr<DBThread> DBManager::loaderThread()
{
    Private* d = manager();
    return d ? d->loaderThread() : nullptr;
}

QStringList DBManager::userNotices()
{
    Private* d = manager();
    return d ? d->notices : QStringList();
}

QString DBManager::stateName()
{
    Private* d = manager();
    return d ? d->stateName() : QStringLiteral("Database");
}

QString DBManager::stateText()
{
    Private* d = manager();
    return d ? d->stateText() : tr("Closed");
}

QStringList DBManager::stateDetails()
{
    Private* d = manager();
    return d ? d->stateDetails() : QStringList();
}
