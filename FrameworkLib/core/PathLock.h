#pragma once

#include <QString>

// Claims one exact file path in a process-wide table while a file is read or
// written; a second claim of the path waits until the first is released or
// its limit passes. A scoped guard: the destructor releases the claim. Not
// re-entrant: never claim a path twice, even on one thread.
class PathLock
{
public:
    explicit PathLock(const QString& path);
    ~PathLock();
    PathLock(const PathLock&) = delete;
    PathLock& operator=(const PathLock&) = delete;

    // timeoutMs > 0 waits at most that long, < 0 without limit, 0 tries once.
    bool tryLock(int timeoutMs);
    // Releases the path if this holder holds it.
    void unlock();
    bool isHeld() const { return held_; }
    const QString& path() const { return path_; }

private:
    const QString path_;
    bool held_ = false;
};
