#pragma once

#include <QString>

// The folder commands the Folders panel hands to the file operations engine. The engine
// installs its implementation through Service<FileBatchController>; until it does, the
// panel's folder commands report that nothing was started.
class FileBatchController
{
public:
    virtual ~FileBatchController() = default;

    // Each starts a file operation that reports back through the folder model's update
    // slots; false means nothing was started (the controller shows its own messages).
    virtual bool renameFolder(const QString& path, const QString& newName) = 0;
    virtual bool trashFolder(const QString& path) = 0;
    virtual bool transferFolder(const QString& source, const QString& target, bool move) = 0;
    // Creates the folder at once.
    virtual bool createFolder(const QString& parentPath, const QString& name) = 0;
};
