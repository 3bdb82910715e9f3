#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class CataloguePool;
class Database;
class DBQuery;
class DBStatus;
class DBThread;
class QueryGroup;

// Flags of DBManager::init; other bits are ignored.
enum DBInitMode : int
{
    // Data outside the catalogue changed since the last run; alone it changes nothing.
    DBInitValidityChanged = 0x01,
    // Both files are moved aside and made anew.
    DBInitReset = 0x02,
    // No media items pool and no started loading thread.
    DBInitNoPool = 0x04,
    // Work on a copy of each file made at start.
    DBInitClone = 0x10,
    // Start each writer, wait until it runs, then its reader, and wait again.
    DBInitSequentialThreads = 0x20
};

// The process-wide owner of the catalogue: the main catalogue and the second file of
// virtual paths in the folder "db" of the user's data folder, a writer and a reader
// thread for each, the loading thread of the media items pool and the pool itself.
//
// init, shutdown, cancelAllProcessing and the state functions run on the main thread;
// execQuery and execQueryGroup on any thread. A request that finds no manager is logged
// and answered failed.
//
// A sentinel beside the files marks them open. Found at start, it means the last session
// ended without closing them: both files get a quick check first, and a file that fails
// it is kept as it is, copied, reported to the user, and nothing is opened for writing.
class DBManager
{
public:
    // What the start found about the last session.
    enum class StartCheck
    {
        NotNeeded, // closed cleanly (or a reset)
        Passed, // left open; both files passed the quick check
        Failed // left open; a file failed it and the catalogue was not opened
    };

    // Opens the catalogue. With a manager in place it changes nothing and answers whether
    // a database thread runs. Otherwise true when both files, their threads and the pool
    // (unless DBInitNoPool) are up; the manager stays in place either way.
    static bool init(int mode);
    // Closes the catalogue once the work queued to its threads is written and removes the
    // manager; without one it logs a warning.
    static void shutdown();
    // Has the pool write its pending changes, then asks every database thread to end once
    // its queue is empty; returns without waiting for them.
    static void cancelAllProcessing();

    static void execQuery(const DBQuery& query);
    // Routes by the group's database: the second file only with bit 2 and without bit 1.
    static void execQueryGroup(const QueryGroup& group);

    // The two files; without a manager an empty stand-in.
    static Database& dbMain();
    static Database& dbExtra();
    static bool exists();
    static bool isOpen();
    // True while a database thread runs: until every queued write is done.
    static bool isRunning();
    static bool resetOnStartup();
    static DBStatus* dbStatus();
    static StartCheck startCheck();
    // The pool the manager made; null without one.
    static std::shared_ptr<CataloguePool> pool();
    // The loading thread (made on first call, not started); null while a file is not open.
    static std::shared_ptr<DBThread> loaderThread();
    // What the last start told the user.
    static QStringList userNotices();

    static QString stateName();
    static QString stateText();
    static QStringList stateDetails();

    class Private;
};
