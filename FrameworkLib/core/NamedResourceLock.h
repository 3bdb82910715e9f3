#pragma once

#include <QMutex>
#include <QString>

#include <memory>

// Holds the mutex of a resource known only by a name or an address, from the
// end of its constructor to its destructor. Keys' mutexes live in two
// process-wide tables (names, addresses); unheld ones are swept once a table
// grows past 100 keys. Not recursive: never take one key twice on a thread.
class NamedResourceLock
{
public:
    explicit NamedResourceLock(const QString& name);
    explicit NamedResourceLock(const void* address);
    ~NamedResourceLock();
    NamedResourceLock(const NamedResourceLock&) = delete;
    NamedResourceLock& operator=(const NamedResourceLock&) = delete;

    // Entries in the tables now (for diagnostics and tests).
    static int nameTableSize();
    static int addressTableSize();

private:
    std::shared_ptr<QMutex> mutex_;
};
