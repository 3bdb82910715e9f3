#include "FrameworkLib/core/NamedResourceLock.h"

#include <QHash>
#include <QMutexLocker>

#include <cstdint>

namespace {

const int kSweepAbove = 100;

template <typename Key> struct LockTable
{
    QMutex mutex; // guards entries; never held while a key's mutex is awaited
    QHash<Key, std::shared_ptr<QMutex>> entries;

    std::shared_ptr<QMutex> acquire(const Key& key)
    {
        std::shared_ptr<QMutex> keyMutex;
        {
            QMutexLocker lock(&mutex);
            auto it = entries.find(key);
            if (it == entries.end()) {
                if (entries.size() > kSweepAbove) {
                    // The table's share is the only one of an unheld, unawaited mutex.
                    for (auto e = entries.begin(); e != entries.end();) {
                        if (e.key() != key && e.value().use_count() == 1)
                            e = entries.erase(e);
                        else
                            ++e;
                    }
                }
                it = entries.insert(key, std::make_shared<QMutex>());
            }
            keyMutex = it.value();
        }
        keyMutex->lock();
        return keyMutex;
    }

    int size()
    {
        QMutexLocker lock(&mutex);
        return entries.size();
    }
};

LockTable<QString>& nameTable()
{
    static LockTable<QString> table;
    return table;
}

LockTable<quint64>& addressTable()
{
    static LockTable<quint64> table;
    return table;
}

} // namespace

NamedResourceLock::NamedResourceLock(const QString& name) : mutex_(nameTable().acquire(name)) {}

NamedResourceLock::NamedResourceLock(const void* address)
    : mutex_(addressTable().acquire(quint64(reinterpret_cast<uintptr_t>(address))))
{}

NamedResourceLock::~NamedResourceLock()
{
    mutex_->unlock();
    mutex_.reset();
}

int NamedResourceLock::nameTableSize()
{
    return nameTable().size();
}

int NamedResourceLock::addressTableSize()
{
    return addressTable().size();
}
