#pragma once

#include <QString>

#include <functional>

// A marker file per running start, kept in the folder "sentinel" of the
// application-data folder: one left behind by a run that did not end in order
// raises the next run's log level to the number of such runs.
//
// Each marker holds the process id of its run, so that a second instance
// running at the same time is neither counted as a crash nor has its marker
// removed when the first one ends.

// Whether a process id belongs to another running instance of this program.
using InstanceProbe = std::function<bool(qint64 pid)>;

// appDataPath + "sentinel".
QString crashSentinelFolder();

// Start (true): counts the highest number N left by runs that did not end in
// order, writes this run's marker "sentinel<N+1>" and returns N.
// End (false): removes every marker except those of other running instances;
// returns 0. Nothing is reported on failure.
int updateCrashSentinel(bool starting, const QString& folder, const InstanceProbe& isOtherInstanceRunning);

// The program entry's form: the default folder and probe; at start the
// application log's level is raised to N.
void updateCrashSentinel(bool starting);
