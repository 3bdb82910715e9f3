#pragma once

#include <QStringList>

// Reads every preset file (".f1s") directly in the folders once and drops the
// bytes, so that the system's file cache holds them when the browser opens.
// Runs on a pool thread; never fails.
void preReadPresetFiles(const QStringList& folders);
