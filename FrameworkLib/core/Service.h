#pragma once

#include <memory>
#include <mutex>
#include <utility>

// A process-wide service that lower libraries use and a higher one installs (the
// application shell, the product filter, the preview cache, or a test). get() hands out
// a shared pointer, so a caller on another thread keeps the object alive while it uses
// it, and an object that is replaced is freed once its last user lets go of it.
// Without an installed object get() returns null; each service says what that means.
template <class T> class Service
{
public:
    static std::shared_ptr<T> get()
    {
        Slot& s = slot();
        std::lock_guard<std::mutex> lock(s.mutex);
        return s.current;
    }

    // Puts service in place and returns the one it replaces.
    static std::shared_ptr<T> install(std::shared_ptr<T> service)
    {
        Slot& s = slot();
        std::lock_guard<std::mutex> lock(s.mutex);
        std::swap(s.current, service);
        return service;
    }

    // Installs a service for the length of a scope (a test) and puts back what was there.
    class ScopedOverride
    {
    public:
        explicit ScopedOverride(std::shared_ptr<T> service) : previous_(install(std::move(service))) {}
        ~ScopedOverride() { install(std::move(previous_)); }
        ScopedOverride(const ScopedOverride&) = delete;
        ScopedOverride& operator=(const ScopedOverride&) = delete;

    private:
        std::shared_ptr<T> previous_;
    };

private:
    struct Slot
    {
        std::mutex mutex;
        std::shared_ptr<T> current;
    };
    static Slot& slot()
    {
        static Slot s;
        return s;
    }
};
