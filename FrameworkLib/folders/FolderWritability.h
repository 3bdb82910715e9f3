#pragma once

#include <functional>

#include <QString>

// Whether the current user may create entries in a folder: the kernel's access check for
// the effective user (which honours ACLs) and a read-only mount test. Nothing is created
// in the folder, so asking never touches its times or wakes a watcher.
bool isFolderWritable(const QString& path);

// Replaces the check (tests count the calls); an empty function restores it.
void setFolderWritabilityCheck(std::function<bool(const QString&)> check);
