#pragma once

#include <QString>

// The user's Trash (the freedesktop Trash on Linux).
namespace platform {
namespace files {

// Moves a file or folder to the Trash. False when nothing exists at the path or the move
// fails; a failed move after which nothing is left at the path (another process removed
// it meanwhile) counts as done.
bool moveToTrash(const QString& path);

// The folder that holds the trashed items of the user's home volume.
QString trashFolderPath();

} // namespace files
} // namespace platform
