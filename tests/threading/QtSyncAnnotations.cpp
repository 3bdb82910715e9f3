// Makes the ordering that Qt's own locks, wait conditions and event queue give visible to
// ThreadSanitizer. The distribution's Qt is not instrumented, so the sanitizer sees neither
// a QMutex handing a guarded field from one thread to the next nor an event carrying data
// to the thread that receives it, and reports every such field as a race.
//
// The Qt entry points our code calls are defined here once more; each tells the sanitizer
// what the call orders (acquire after a lock, release before an unlock) and forwards to
// Qt's own definition. Calls that Qt makes inside its own library are bound there and are
// not seen, so the event queue is covered from both ends: an event posted by our code is
// released by postEvent and acquired when it is delivered, and a queued invocation of a
// function object is released with its slot object and acquired where it runs. Queued
// signals and invocations by name build their events inside Qt; for them the emitter
// releases one shared clock that every event delivery acquires. That part is coarser than
// the real queue (it orders a delivery after every signal emitted before it), the price of
// not reading Qt's private queue.
//
// Built only into the threading test executable; without ThreadSanitizer it is empty.

#if defined(__SANITIZE_THREAD__)

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMetaObject>
#include <QMutex>
#include <QReadWriteLock>
#include <QRunnable>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <QVariant>
#include <QWaitCondition>

#include <sanitizer/tsan_interface.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <unordered_map>

namespace {

// The shared clock of every hand-over through Qt's queues.
char queueClock;

void* qtSymbol(const char* mangled)
{
    void* real = dlsym(RTLD_NEXT, mangled);
    if (!real) {
        std::fprintf(stderr, "Qt sync annotations: %s not found in Qt\n", mangled);
        std::abort();
    }
    return real;
}

// The Qt definition of a member function, called with the object as its first argument.
template <typename Fn> Fn real(const char* mangled)
{
    return reinterpret_cast<Fn>(qtSymbol(mangled));
}

void acquire(const void* address)
{
    __tsan_acquire(const_cast<void*>(address));
}

void release(const void* address)
{
    __tsan_release(const_cast<void*>(address));
}

// Runs in the receiving thread before every event is delivered.
bool eventDelivered(void** data)
{
    acquire(data[1]); // the event itself, released by postEvent
    acquire(&queueClock);
    return false; // deliver it as usual
}

[[maybe_unused]] const bool registered = QInternal::registerCallback(QInternal::EventNotifyCallback, eventDelivered);

// Holds a slot object that Qt hands to another thread (a queued invocation or connection).
// Qt counts its references inside its own library, so the sanitizer would not see that the
// run on the receiving thread ends before the last owner frees the captures. A run
// acquires what the poster released with the holder and releases it again; the holder's
// destruction acquires it; the shared clock serves a blocking caller, whose holder is gone
// by the time the call returns.
class AnnotatedSlot : public QtPrivate::QSlotObjectBase
{
public:
    explicit AnnotatedSlot(QtPrivate::QSlotObjectBase* inner) : QSlotObjectBase(&impl), inner_(inner) {}

private:
    static void impl(int which, QSlotObjectBase* base, QObject* receiver, void** args, bool* ret)
    {
        auto* self = static_cast<AnnotatedSlot*>(base);
        switch (which) {
        case Destroy:
            acquire(self);
            self->inner_->destroyIfLastRef();
            delete self;
            break;
        case Call:
            acquire(self);
            self->inner_->call(receiver, args);
            release(self);
            release(&queueClock);
            break;
        case Compare: *ret = self->inner_->compare(args); break;
        }
    }

    QtPrivate::QSlotObjectBase* inner_;
};

} // namespace

// QMutex and QBasicMutex: the fast paths are inline and instrumented; these are the rest.
void QMutex::lock() QT_MUTEX_LOCK_NOEXCEPT
{
    static const auto fn = real<void (*)(QMutex*)>("_ZN6QMutex4lockEv");
    fn(this);
    acquire(this);
}

bool QMutex::tryLock(int timeout) QT_MUTEX_LOCK_NOEXCEPT
{
    static const auto fn = real<bool (*)(QMutex*, int)>("_ZN6QMutex7tryLockEi");
    const bool locked = fn(this, timeout);
    if (locked)
        acquire(this);
    return locked;
}

void QMutex::unlock() noexcept
{
    static const auto fn = real<void (*)(QMutex*)>("_ZN6QMutex6unlockEv");
    release(this);
    fn(this);
}

void QBasicMutex::lockInternal() QT_MUTEX_LOCK_NOEXCEPT
{
    static const auto fn = real<void (*)(QBasicMutex*)>("_ZN11QBasicMutex12lockInternalEv");
    fn(this);
    acquire(this);
}

bool QBasicMutex::lockInternal(int timeout) QT_MUTEX_LOCK_NOEXCEPT
{
    static const auto fn = real<bool (*)(QBasicMutex*, int)>("_ZN11QBasicMutex12lockInternalEi");
    const bool locked = fn(this, timeout);
    if (locked)
        acquire(this);
    return locked;
}

void QBasicMutex::unlockInternal() noexcept
{
    static const auto fn = real<void (*)(QBasicMutex*)>("_ZN11QBasicMutex14unlockInternalEv");
    release(this);
    fn(this);
}

// QReadWriteLock: every unlock releases and every lock acquires, readers included; that
// orders readers among themselves too, which hides nothing a reader may do under the lock.
void QReadWriteLock::lockForRead()
{
    static const auto fn = real<void (*)(QReadWriteLock*)>("_ZN14QReadWriteLock11lockForReadEv");
    fn(this);
    acquire(this);
}

void QReadWriteLock::lockForWrite()
{
    static const auto fn = real<void (*)(QReadWriteLock*)>("_ZN14QReadWriteLock12lockForWriteEv");
    fn(this);
    acquire(this);
}

bool QReadWriteLock::tryLockForRead()
{
    static const auto fn = real<bool (*)(QReadWriteLock*)>("_ZN14QReadWriteLock14tryLockForReadEv");
    const bool locked = fn(this);
    if (locked)
        acquire(this);
    return locked;
}

bool QReadWriteLock::tryLockForRead(int timeout)
{
    static const auto fn = real<bool (*)(QReadWriteLock*, int)>("_ZN14QReadWriteLock14tryLockForReadEi");
    const bool locked = fn(this, timeout);
    if (locked)
        acquire(this);
    return locked;
}

bool QReadWriteLock::tryLockForWrite()
{
    static const auto fn = real<bool (*)(QReadWriteLock*)>("_ZN14QReadWriteLock15tryLockForWriteEv");
    const bool locked = fn(this);
    if (locked)
        acquire(this);
    return locked;
}

bool QReadWriteLock::tryLockForWrite(int timeout)
{
    static const auto fn = real<bool (*)(QReadWriteLock*, int)>("_ZN14QReadWriteLock15tryLockForWriteEi");
    const bool locked = fn(this, timeout);
    if (locked)
        acquire(this);
    return locked;
}

void QReadWriteLock::unlock()
{
    static const auto fn = real<void (*)(QReadWriteLock*)>("_ZN14QReadWriteLock6unlockEv");
    release(this);
    fn(this);
}

// QWaitCondition: the wait gives the lock up and takes it back inside Qt; a wake orders
// what the waker did before it for the thread that wakes.
bool QWaitCondition::wait(QMutex* lock, QDeadlineTimer deadline)
{
    static const auto fn
        = real<bool (*)(QWaitCondition*, QMutex*, QDeadlineTimer)>("_ZN14QWaitCondition4waitEP6QMutex14QDeadlineTimer");
    release(lock);
    const bool woken = fn(this, lock, deadline);
    acquire(lock);
    acquire(this);
    return woken;
}

bool QWaitCondition::wait(QMutex* lock, unsigned long time)
{
    static const auto fn
        = real<bool (*)(QWaitCondition*, QMutex*, unsigned long)>("_ZN14QWaitCondition4waitEP6QMutexm");
    release(lock);
    const bool woken = fn(this, lock, time);
    acquire(lock);
    acquire(this);
    return woken;
}

bool QWaitCondition::wait(QReadWriteLock* lock, QDeadlineTimer deadline)
{
    static const auto fn = real<bool (*)(QWaitCondition*, QReadWriteLock*, QDeadlineTimer)>(
        "_ZN14QWaitCondition4waitEP14QReadWriteLock14QDeadlineTimer");
    release(lock);
    const bool woken = fn(this, lock, deadline);
    acquire(lock);
    acquire(this);
    return woken;
}

bool QWaitCondition::wait(QReadWriteLock* lock, unsigned long time)
{
    static const auto fn = real<bool (*)(QWaitCondition*, QReadWriteLock*, unsigned long)>(
        "_ZN14QWaitCondition4waitEP14QReadWriteLockm");
    release(lock);
    const bool woken = fn(this, lock, time);
    acquire(lock);
    acquire(this);
    return woken;
}

void QWaitCondition::wakeOne()
{
    static const auto fn = real<void (*)(QWaitCondition*)>("_ZN14QWaitCondition7wakeOneEv");
    release(this);
    fn(this);
}

void QWaitCondition::wakeAll()
{
    static const auto fn = real<void (*)(QWaitCondition*)>("_ZN14QWaitCondition7wakeAllEv");
    release(this);
    fn(this);
}

// The queues: events, queued signals and invocations, and runnables handed to a pool.
void QCoreApplication::postEvent(QObject* receiver, QEvent* event, int priority)
{
    static const auto fn = real<void (*)(QObject*, QEvent*, int)>("_ZN16QCoreApplication9postEventEP7QObjectP6QEventi");
    release(event);
    fn(receiver, event, priority);
}

void QMetaObject::activate(QObject* sender, int signalIndex, void** argv)
{
    static const auto fn = real<void (*)(QObject*, int, void**)>("_ZN11QMetaObject8activateEP7QObjectiPPv");
    release(&queueClock);
    fn(sender, signalIndex, argv);
}

void QMetaObject::activate(QObject* sender, const QMetaObject* meta, int localSignalIndex, void** argv)
{
    static const auto fn
        = real<void (*)(QObject*, const QMetaObject*, int, void**)>("_ZN11QMetaObject8activateEP7QObjectPKS_iPPv");
    release(&queueClock);
    fn(sender, meta, localSignalIndex, argv);
}

void QMetaObject::activate(QObject* sender, int signalOffset, int localSignalIndex, void** argv)
{
    static const auto fn = real<void (*)(QObject*, int, int, void**)>("_ZN11QMetaObject8activateEP7QObjectiiPPv");
    release(&queueClock);
    fn(sender, signalOffset, localSignalIndex, argv);
}

bool QMetaObject::invokeMethodImpl(QObject* object, QtPrivate::QSlotObjectBase* slot, Qt::ConnectionType type,
                                   void* ret)
{
    static const auto fn = real<bool (*)(QObject*, QtPrivate::QSlotObjectBase*, Qt::ConnectionType, void*)>(
        "_ZN11QMetaObject16invokeMethodImplEP7QObjectPN9QtPrivate15QSlotObjectBaseEN2Qt14ConnectionTypeEPv");
    auto* annotated = new AnnotatedSlot(slot);
    release(annotated);
    const bool invoked = fn(object, annotated, type, ret);
    acquire(&queueClock); // a blocking invocation returns after the receiver ran it
    return invoked;
}

bool QMetaObject::invokeMethod(QObject* object, const char* member, Qt::ConnectionType type, QGenericReturnArgument ret,
                               QGenericArgument a0, QGenericArgument a1, QGenericArgument a2, QGenericArgument a3,
                               QGenericArgument a4, QGenericArgument a5, QGenericArgument a6, QGenericArgument a7,
                               QGenericArgument a8, QGenericArgument a9)
{
    using Fn = bool (*)(QObject*, const char*, Qt::ConnectionType, QGenericReturnArgument, QGenericArgument,
                        QGenericArgument, QGenericArgument, QGenericArgument, QGenericArgument, QGenericArgument,
                        QGenericArgument, QGenericArgument, QGenericArgument, QGenericArgument);
    static const auto fn = real<Fn>("_ZN11QMetaObject12invokeMethodEP7QObjectPKcN2Qt14ConnectionTypeE22"
                                    "QGenericReturnArgument16QGenericArgumentS7_S7_S7_S7_S7_S7_S7_S7_S7_");
    release(&queueClock);
    const bool invoked = fn(object, member, type, ret, a0, a1, a2, a3, a4, a5, a6, a7, a8, a9);
    acquire(&queueClock);
    return invoked;
}

// QThreadPool: a runnable is handed to a waiting pool thread under the pool's own lock and
// wait condition, both inside Qt. Each runnable started by our code is run through a holder
// released at the start and acquired when its run begins; tryTake() answers for the
// runnable the caller knows by taking back its holder.
namespace {

class AnnotatedRunnable : public QRunnable
{
public:
    explicit AnnotatedRunnable(QRunnable* inner) : inner_(inner) {}
    void run() override;
    QRunnable* inner() const { return inner_; }

private:
    QRunnable* inner_;
};

struct PooledRunnables
{
    std::mutex mutex;
    std::unordered_map<QRunnable*, AnnotatedRunnable*> waiting; // started, not yet running
};

PooledRunnables& pooledRunnables()
{
    static PooledRunnables pooled;
    return pooled;
}

void AnnotatedRunnable::run()
{
    acquire(this);
    {
        PooledRunnables& pooled = pooledRunnables();
        std::lock_guard<std::mutex> lock(pooled.mutex);
        pooled.waiting.erase(inner_);
    }
    // As the pool does: whether to delete is read before the run.
    const bool deleteInner = inner_->autoDelete();
    inner_->run();
    if (deleteInner)
        delete inner_;
}

} // namespace

void QThreadPool::start(QRunnable* runnable, int priority)
{
    static const auto fn = real<void (*)(QThreadPool*, QRunnable*, int)>("_ZN11QThreadPool5startEP9QRunnablei");
    if (!runnable) {
        fn(this, runnable, priority);
        return;
    }
    auto* holder = new AnnotatedRunnable(runnable); // deleted by the pool after its run
    {
        PooledRunnables& pooled = pooledRunnables();
        std::lock_guard<std::mutex> lock(pooled.mutex);
        pooled.waiting[runnable] = holder;
    }
    release(holder);
    fn(this, holder, priority);
}

bool QThreadPool::tryTake(QRunnable* runnable)
{
    static const auto fn = real<bool (*)(QThreadPool*, QRunnable*)>("_ZN11QThreadPool7tryTakeEP9QRunnable");
    AnnotatedRunnable* holder = nullptr;
    {
        PooledRunnables& pooled = pooledRunnables();
        std::lock_guard<std::mutex> lock(pooled.mutex);
        const auto it = pooled.waiting.find(runnable);
        if (it != pooled.waiting.end()) {
            holder = it->second;
            pooled.waiting.erase(it);
        }
    }
    if (!holder)
        return fn(this, runnable);
    if (!fn(this, holder))
        return false; // its run has begun
    delete holder; // taken back: the caller owns the runnable, the holder is ours
    return true;
}

// QSemaphore: a release orders what came before it for the thread that acquires.
void QSemaphore::acquire(int n)
{
    static const auto fn = real<void (*)(QSemaphore*, int)>("_ZN10QSemaphore7acquireEi");
    fn(this, n);
    ::acquire(this);
}

bool QSemaphore::tryAcquire(int n)
{
    static const auto fn = real<bool (*)(QSemaphore*, int)>("_ZN10QSemaphore10tryAcquireEi");
    const bool acquired = fn(this, n);
    if (acquired)
        ::acquire(this);
    return acquired;
}

bool QSemaphore::tryAcquire(int n, int timeout)
{
    static const auto fn = real<bool (*)(QSemaphore*, int, int)>("_ZN10QSemaphore10tryAcquireEii");
    const bool acquired = fn(this, n, timeout);
    if (acquired)
        ::acquire(this);
    return acquired;
}

void QSemaphore::release(int n)
{
    static const auto fn = real<void (*)(QSemaphore*, int)>("_ZN10QSemaphore7releaseEi");
    ::release(this);
    fn(this, n);
}

// A thread's end. Qt counts a thread as finished as soon as run() returns, inside its own
// library; the first point after that in our reach is the finished signal, emitted on the
// thread itself before wait() returns. A direct connection to it records the end under a
// standard lock, and a thread started here reads as finished only once that is recorded:
// a moment later than Qt says, never earlier than the thread's work is visible.
namespace {

struct ThreadEnds
{
    std::mutex mutex;
    std::unordered_map<const QThread*, bool> ended; // threads started here: end recorded
};

ThreadEnds& threadEnds()
{
    static ThreadEnds ends;
    return ends;
}

// True unless the thread was started here and its end is not recorded yet; taking the
// lock orders what the thread did before its end for the caller.
bool endRecorded(const QThread* thread)
{
    ThreadEnds& ends = threadEnds();
    std::lock_guard<std::mutex> lock(ends.mutex);
    const auto it = ends.ended.find(thread);
    return it == ends.ended.end() || it->second;
}

} // namespace

void QThread::start(Priority priority)
{
    static const auto fn = real<void (*)(QThread*, Priority)>("_ZN7QThread5startENS_8PriorityE");
    static const char* const hooked = "threadEndAnnotated";
    if (!property(hooked).toBool()) {
        setProperty(hooked, true);
        // Captures nothing: the connection is freed on another thread than it runs on.
        QObject::connect(this, &QThread::finished, [] {
            ThreadEnds& ends = threadEnds();
            std::lock_guard<std::mutex> lock(ends.mutex);
            ends.ended[QThread::currentThread()] = true;
        });
    }
    if (!isRunning()) {
        ThreadEnds& ends = threadEnds();
        std::lock_guard<std::mutex> lock(ends.mutex);
        ends.ended[this] = false;
    }
    fn(this, priority);
}

bool QThread::isFinished() const
{
    static const auto fn = real<bool (*)(const QThread*)>("_ZNK7QThread10isFinishedEv");
    return fn(this) && endRecorded(this);
}

bool QThread::isRunning() const
{
    static const auto fn = real<bool (*)(const QThread*)>("_ZNK7QThread9isRunningEv");
    return fn(this) || !endRecorded(this);
}

bool QThread::wait(QDeadlineTimer deadline)
{
    static const auto fn = real<bool (*)(QThread*, QDeadlineTimer)>("_ZN7QThread4waitE14QDeadlineTimer");
    const bool ended = fn(this, deadline);
    return ended && endRecorded(this);
}

bool QThread::wait(unsigned long time)
{
    static const auto fn = real<bool (*)(QThread*, unsigned long)>("_ZN7QThread4waitEm");
    const bool ended = fn(this, time);
    return ended && endRecorded(this);
}

#endif
