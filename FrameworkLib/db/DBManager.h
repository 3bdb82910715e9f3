#pragma once

#include "FrameworkLib/db/Database.h"

// The catalogue's process-wide manager in its least form until the catalogue is
// written: it records that the catalogue was asked to open and to close, and
// opens no database.
class DBManager
{
public:
    static DBManager* instance();
    // Creates the manager; bit 0 of options asks to invalidate the validity flags.
    // True when a database thread runs (never in this form).
    static bool init(int options);
    // Deletes the manager; logs a warning when there is none.
    static void shutdown();
    // Asks queued work to stop without waiting; true while work is queued.
    static void cancelAll();
    static bool hasQueuedWork();

    int options() const { return options_; }

private:
    explicit DBManager(int options) : options_(options) {}
    int options_;
};
