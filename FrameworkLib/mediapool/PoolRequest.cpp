#include "FrameworkLib/mediapool/PoolRequest.h"

#include <algorithm>

#include <QCoreApplication>
#include <QMutexLocker>
#include <QPointer>

// ---- Private ---------------------------------------------------------------------------

void PoolRequestPrivate::Private::virtualPathLoaded(const VirtualPath&, bool) {}

void PoolRequestPrivate::Private::setItemResult(const VirtualMediaItem&, bool) {}

void PoolRequestPrivate::Private::setState(int newState)
{
    const int oldState = state.exchange(newState);
    if (oldState == newState)
        return;
    QMutexLocker lock(&mutex_);
    if (handle_)
        QCoreApplication::postEvent(handle_, new StateChangedEvent(oldState, newState));
}

void PoolRequestPrivate::Private::attach(PoolRequest* handle)
{
    if (!handle)
        return;
    {
        QMutexLocker lock(&mutex_);
        if (handle_) {
            QCoreApplication::removePostedEvents(handle_, StateChangedEvent::type());
            handle_ = nullptr;
        }
    }
    QMutexLocker lock(&mutex_);
    handle_ = handle;
    const int current = state.load();
    if (current != Created)
        QCoreApplication::postEvent(handle_, new StateChangedEvent(Created, current));
}

void PoolRequestPrivate::Private::detach()
{
    QMutexLocker lock(&mutex_);
    if (!handle_)
        return;
    QCoreApplication::removePostedEvents(handle_, StateChangedEvent::type());
    handle_ = nullptr;
}

QEvent::Type PoolRequestPrivate::StateChangedEvent::type()
{
    static const QEvent::Type registered = QEvent::Type(QEvent::registerEventType());
    return registered;
}

// ---- PRPVirtualPath --------------------------------------------------------------------

PRPVirtualPath::PRPVirtualPath(int kind, const QList<VirtualPath>& paths, bool recursive)
    : PoolRequestPrivate(std::make_shared<Private>())
{
    Private* p = typed();
    p->kind = kind;
    p->requestClass = VirtualPathClass;
    p->priority = 50;
    p->flags = 0;
    p->paths = paths;
    p->recursive = recursive;
    for (const VirtualPath& path : paths)
        p->pathsToLoad.insert(path.toString());
}

PRPVirtualPath::PRPVirtualPath(const QHash<VirtualPath, QSet<QUuid>>& edits)
    : PoolRequestPrivate(std::make_shared<Private>())
{
    Private* p = typed();
    p->kind = FileVirtualPaths;
    p->requestClass = VirtualPathClass;
    p->priority = 50;
    p->flags = 0;
    p->paths = edits.keys();
    // In text order, so that the paths are filed and reported the same way every time.
    std::sort(p->paths.begin(), p->paths.end(),
              [](const VirtualPath& a, const VirtualPath& b) { return a.toString() < b.toString(); });
    p->recursive = false;
    p->editIds = edits;
}

bool PRPVirtualPath::Private::isLoaded() const
{
    return pathsToLoad.isEmpty();
}

void PRPVirtualPath::Private::virtualPathLoaded(const VirtualPath& path, bool ok)
{
    if (!ok) {
        setState(Failed);
        return;
    }
    pathsToLoad.remove(path.toString());
    if (pathsToLoad.isEmpty())
        setState(Loaded);
}

void PRPVirtualPath::Private::execute()
{
    // The other kinds stay executing until the virtual-paths updater reports back.
    if (kind == LoadVirtualPaths)
        setState(Done);
}

// ---- PRPVmi ----------------------------------------------------------------------------

PRPVmi::PRPVmi(const MediaItem& item, int kind, int priority, int flags)
    : PoolRequestPrivate(std::make_shared<Private>())
{
    Private* p = typed();
    p->kind = kind;
    p->requestClass = MediaItemClass;
    p->priority = priority;
    p->flags = flags;
    p->item = item;
    p->resultItem = VirtualMediaItem().master;
}

bool PRPVmi::Private::isLoaded() const
{
    return !resultItem.id().isNull();
}

void PRPVmi::Private::setItemResult(const VirtualMediaItem& vmi, bool found)
{
    if (found) {
        resultItem = vmi.master;
        resultCopies = vmi.copies;
    } else {
        resultItem = VirtualMediaItem().master;
        resultCopies.clear();
    }
    setState(resultItem.id().isNull() ? Failed : Loaded);
}

void PRPVmi::Private::execute()
{
    setState(Done);
}

// ---- PoolRequest -----------------------------------------------------------------------

PoolRequest::PoolRequest(const PoolRequestPrivate& request) : QObject(nullptr), request_(request)
{
    if (request_.d)
        request_.d->attach(this);
}

PoolRequest::~PoolRequest()
{
    if (request_.d)
        request_.d->detach();
}

bool PoolRequest::event(QEvent* e)
{
    if (e->type() != PoolRequestPrivate::StateChangedEvent::type())
        return QObject::event(e);
    const int newState = static_cast<PoolRequestPrivate::StateChangedEvent*>(e)->newState;
    // A slot connected directly may delete this handle (its owner cleared autoDelete);
    // nothing of this object is touched after a signal once that has happened.
    QPointer<PoolRequest> self(this);
    switch (newState) {
    case PoolRequestPrivate::Loading: emit populating(); break;
    case PoolRequestPrivate::Loaded: emit ready(); break;
    case PoolRequestPrivate::Done: emit done(); break;
    case PoolRequestPrivate::Failed: emit failed(); break;
    default: break;
    }
    if (!self)
        return true;
    const int current = state();
    if (autoDelete_ && !deleteScheduled_
        && (current == PoolRequestPrivate::Done || current == PoolRequestPrivate::Failed)) {
        deleteScheduled_ = true;
        deleteLater();
    }
    return true;
}
