#pragma once

#include <atomic>
#include <memory>

#include <QEvent>
#include <QHash>
#include <QList>
#include <QMetaType>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QUuid>

#include "FrameworkLib/mediapool/PoolTypes.h"
#include "FrameworkLib/virtualpaths/VirtualPath.h"

class PoolRequest;

// A queued pool operation. Copies share one private part, so the pool's queue, its table
// of requests waiting for loads and the caller's handle all see one state.
class PoolRequestPrivate
{
public:
    enum State
    {
        Created = 0,
        Loading = 1,
        Loaded = 2,
        Executing = 3,
        Done = 4,
        Failed = 5,
    };
    enum Kind
    {
        LoadVirtualPaths = 1,
        DeleteVirtualPath = 2,
        MoveVirtualPath = 3,
        CopyVirtualPath = 4,
        BringInMediaItem = 5,
        FileVirtualPaths = 6,
    };
    enum RequestClass
    {
        VirtualPathClass = 1,
        MediaItemClass = 2,
    };
    enum Flags
    {
        MayOutliveThread = 1, // need not finish before the pool's database thread quits
    };

    class Private
    {
    public:
        Private() = default;
        virtual ~Private() = default;
        Private(const Private&) = delete;
        Private& operator=(const Private&) = delete;

        virtual bool isLoaded() const { return true; }
        virtual void virtualPathLoaded(const VirtualPath& path, bool ok);
        virtual void setItemResult(const VirtualMediaItem& vmi, bool found);
        virtual void execute() {}

        // Posts the change to the attached handle; the same state posts nothing.
        void setState(int newState);
        // Hands the request to a handle; a handle attached late learns the state reached.
        void attach(PoolRequest* handle);
        // Forgets the handle and drops the state changes it has not received yet.
        void detach();

        int kind = 0;
        int requestClass = 0;
        std::atomic<int> state{Created}; // set in the pool's threads, read in the handle's
        QUuid id = QUuid::createUuid();
        int priority = 50;
        int flags = 0;

    private:
        QMutex mutex_; // guards handle_
        PoolRequest* handle_ = nullptr;
    };

    class StateChangedEvent : public QEvent
    {
    public:
        StateChangedEvent(int oldState, int newState) : QEvent(type()), oldState(oldState), newState(newState) {}
        // Registered once per process.
        static QEvent::Type type();

        const int oldState;
        const int newState;
    };

    PoolRequestPrivate() = default;
    explicit PoolRequestPrivate(std::shared_ptr<Private> d) : d(std::move(d)) {}
    virtual ~PoolRequestPrivate() = default;
    PoolRequestPrivate(const PoolRequestPrivate&) = default;
    PoolRequestPrivate& operator=(const PoolRequestPrivate&) = default;

    bool isNull() const { return !d; }

    std::shared_ptr<Private> d;
};

// A request over keyword or collection paths: delete, move, copy, file them on given edits,
// or only load them.
class PRPVirtualPath : public PoolRequestPrivate
{
public:
    class Private : public PoolRequestPrivate::Private
    {
    public:
        bool isLoaded() const override;
        void virtualPathLoaded(const VirtualPath& path, bool ok) override;
        void execute() override;

        QList<VirtualPath> paths;
        bool recursive = true;
        QSet<QString> pathsToLoad; // text forms of the paths whose items are not loaded yet
        // A delete: each path taken away and the edits that held it (filled while it runs).
        // A file: each path and the edits to give it (given).
        mutable QHash<VirtualPath, QSet<QUuid>> editIds;
    };

    // kind 2 delete, 3 move, 4 copy; paths in the order [path] or [from, to].
    PRPVirtualPath(int kind, const QList<VirtualPath>& paths, bool recursive);
    // A file of each path on its edits (kind 6). Nothing is loaded first: the edits are
    // looked up among the items the pool holds, and a path's key takes them as an edit of
    // the items' paths would.
    explicit PRPVirtualPath(const QHash<VirtualPath, QSet<QUuid>>& edits);

    Private* typed() const { return static_cast<Private*>(d.get()); }
};

// A request that brings one item's full data into the pool.
class PRPVmi : public PoolRequestPrivate
{
public:
    class Private : public PoolRequestPrivate::Private
    {
    public:
        bool isLoaded() const override;
        void setItemResult(const VirtualMediaItem& vmi, bool found) override;
        void execute() override;

        MediaItem item;
        MediaItem resultItem;
        MediaList resultCopies;
    };

    PRPVmi(const MediaItem& item, int kind = BringInMediaItem, int priority = 100, int flags = MayOutliveThread);

    Private* typed() const { return static_cast<Private*>(d.get()); }
};

// The caller's end of a request: its state changes arrive as events in the handle's
// thread and come out as signals there.
//
// One owner: with autoDelete (the default) the handle deletes itself once done or failed
// has been emitted, so callers hold it through a QPointer and never delete it; a caller
// that clears autoDelete owns the handle and deletes it.
class PoolRequest : public QObject
{
    Q_OBJECT
public:
    explicit PoolRequest(const PoolRequestPrivate& request);
    ~PoolRequest() override;

    const PoolRequestPrivate& request() const { return request_; }
    int state() const { return request_.d ? request_.d->state.load() : PoolRequestPrivate::Created; }
    QUuid id() const { return request_.d ? request_.d->id : QUuid(); }
    bool autoDelete() const { return autoDelete_; }
    void setAutoDelete(bool autoDelete) { autoDelete_ = autoDelete; }

    bool event(QEvent* e) override;

signals:
    void populating();
    void ready();
    void done();
    void failed();

private:
    PoolRequestPrivate request_;
    bool autoDelete_ = true;
    bool deleteScheduled_ = false;
};

Q_DECLARE_METATYPE(PoolRequestPrivate)
