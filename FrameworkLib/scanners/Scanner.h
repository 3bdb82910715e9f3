#pragma once

#include <QString>

// The process-wide scanner in its least form until scanning is written: it
// remembers how it was created and whether it was shut down.
class Scanner
{
public:
    // Creates the scanner once; without a file reconciler when asked.
    static void create(bool nonStandaloneLaunch, bool withoutReconciler);
    static bool exists();
    static bool isShutDown();
    // Stops the scanner's threads once; a second call does nothing.
    static void shutdown();
    static void cancelAll();
    static bool isBusy();
};

// The removable volume a path lies on: its name and its mount point, both empty
// for a path on no removable volume.
void volumeOfPath(const QString& path, QString& volumeName, QString& volumeRoot);
