#include "FrameworkLib/virtualpaths/VirtualPathsPool.h"

#include "FrameworkLib/core/ApplicationLog.h"
#include "FrameworkLib/core/Service.h"
#include "FrameworkLib/virtualpaths/VirtualPathsPoolPrivate.h"

namespace {

using Event = VirtualPathsPoolPrivate::VirtualPathPoolEvent;

void registerTypes()
{
    static const bool once = [] {
        qRegisterMetaType<VirtualPathList>("VirtualPathList");
        qRegisterMetaType<VirtualPathPairList>("VirtualPathPairList");
        qRegisterMetaType<VirtualPathsPresetId>("VirtualPathsPresetId");
        qRegisterMetaType<VirtualPathEditIds>("VirtualPathEditIds");
        return true;
    }();
    Q_UNUSED(once);
}

bool isKeywordOrCollection(const VirtualPath& p)
{
    return VirtualPathsPoolPrivate::isRegisteredScheme(p.schemeType());
}

// A path the registry could keep: a keyword or collection with at least one level.
bool isRequestable(const VirtualPath& p)
{
    return p.isValid() && !p.isEmpty() && isKeywordOrCollection(p);
}

VirtualPath pathAt(const VirtualPathList& paths, int i)
{
    return i < paths.size() ? paths.at(i) : VirtualPath();
}

} // namespace

VirtualPathsPool::VirtualPathsPool(QObject* parent)
    : QObject(parent), schemes_{VirtualPath::CollectionScheme, VirtualPath::KeywordScheme},
      source_(Service<VirtualPathRequestSource>::get())
{
    registerTypes();
    VirtualPathsPoolPrivate::registerPool(this);
}

VirtualPathsPool::~VirtualPathsPool()
{
    VirtualPathsPoolPrivate::unregisterPool(this);
    // Requests still running report to nobody: their results are not applied from here.
    for (const QPointer<VirtualPathRequestTicket>& t : qAsConst(requests_)) {
        if (t)
            QObject::disconnect(t, nullptr, this, nullptr);
    }
}

QUuid VirtualPathsPool::deleteVirtualPath(const VirtualPath& vp)
{
    const std::shared_ptr<VirtualPathRequestSource> source = source_.lock();
    if (!source || !isRequestable(vp))
        return QUuid();
    return track(source->deleteVirtualPath(vp));
}

QUuid VirtualPathsPool::moveVirtualPath(const VirtualPath& from, const VirtualPath& to)
{
    const std::shared_ptr<VirtualPathRequestSource> source = source_.lock();
    if (!source || !isRequestable(from) || !isRequestable(to) || from.schemeType() != to.schemeType())
        return QUuid();
    // Below itself the subtree would be taken and put back under a part of it.
    const QString fromKey = VirtualPathsPreset::identity(from);
    const QString toKey = VirtualPathsPreset::identity(to);
    if (toKey != fromKey && toKey.startsWith(fromKey))
        return QUuid();
    return track(source->moveVirtualPath(from, to));
}

QUuid VirtualPathsPool::copyVirtualPath(const VirtualPath& from, const VirtualPath& to)
{
    const std::shared_ptr<VirtualPathRequestSource> source = source_.lock();
    if (!source || !isRequestable(from) || !isRequestable(to) || from.schemeType() != to.schemeType())
        return QUuid();
    return track(source->copyVirtualPath(from, to, false));
}

QUuid VirtualPathsPool::fileVirtualPaths(const VirtualPathEditIds& edits)
{
    const std::shared_ptr<VirtualPathRequestSource> source = source_.lock();
    if (!source || edits.isEmpty())
        return QUuid();
    for (auto it = edits.cbegin(); it != edits.cend(); ++it) {
        if (!isRequestable(it.key()))
            return QUuid();
    }
    return track(source->fileVirtualPaths(edits));
}

QUuid VirtualPathsPool::track(VirtualPathRequestTicket* ticket)
{
    if (!ticket)
        return QUuid();
    const QString key = ticket->id().toString();
    connect(ticket, &VirtualPathRequestTicket::done, this, [this, key]() { onPoolRequestDone(key); });
    connect(ticket, &VirtualPathRequestTicket::failed, this, [this, key]() { onPoolRequestFailed(key); });
    requests_.insert(key, ticket);
    return ticket->id();
}

void VirtualPathsPool::onPoolRequestDone(const QString& id)
{
    const QPointer<VirtualPathRequestTicket> ticket = requests_.take(id);
    if (!ticket)
        return;
    const QUuid requestId(id);
    const VirtualPathList paths = ticket->paths();
    switch (ticket->kind()) {
    case VirtualPathRequestTicket::Delete:
        // Without its path a finished delete changed nothing the registry could follow.
        if (paths.isEmpty()) {
            emit virtualPathDeleteFailed(requestId, VirtualPath());
        } else {
            emit virtualPathDeletedFromEdits(requestId, paths.first(), ticket->editIds());
            VirtualPathsPoolPrivate::deleteVirtualPath(paths.first(), requestId);
        }
        break;
    case VirtualPathRequestTicket::Move:
        if (paths.size() == 2)
            VirtualPathsPoolPrivate::moveVirtualPath(paths[0], paths[1], requestId);
        else
            emit virtualPathMoveFailed(requestId, pathAt(paths, 0), pathAt(paths, 1));
        break;
    case VirtualPathRequestTicket::Copy:
        if (paths.size() == 2)
            VirtualPathsPoolPrivate::addVirtualPath(paths[1], VirtualPathsPresetId(), requestId);
        else
            emit virtualPathCopyFailed(requestId, pathAt(paths, 0), pathAt(paths, 1));
        break;
    case VirtualPathRequestTicket::File:
        // The paths may have been deleted meanwhile: the edits hold them again.
        VirtualPathsPoolPrivate::addVirtualPaths(ticket->editIds().keys());
        break;
    default: break;
    }
}

void VirtualPathsPool::onPoolRequestFailed(const QString& id)
{
    const QPointer<VirtualPathRequestTicket> ticket = requests_.take(id);
    if (!ticket)
        return;
    const QUuid requestId(id);
    const VirtualPathList paths = ticket->paths();
    const VirtualPath first = pathAt(paths, 0);
    const VirtualPath second = pathAt(paths, 1);
    switch (ticket->kind()) {
    case VirtualPathRequestTicket::Copy:
        logMessage(QStringLiteral("VirtualPathsPool::onPoolRequestFailed - [Warning]: copy virtual path from %1 to %2 "
                                  "failed.")
                       .arg(first.toString(), second.toString()));
        emit virtualPathCopyFailed(requestId, first, second);
        break;
    case VirtualPathRequestTicket::Move:
        logMessage(QStringLiteral("VirtualPathsPool::onPoolRequestFailed - [Warning]: move virtual path from %1 to %2 "
                                  "failed.")
                       .arg(first.toString(), second.toString()));
        emit virtualPathMoveFailed(requestId, first, second);
        break;
    case VirtualPathRequestTicket::File:
        logMessage(QStringLiteral("VirtualPathsPool::onPoolRequestFailed - [Warning]: giving %1 paths back to their "
                                  "edits failed.")
                       .arg(ticket->editIds().size()));
        break;
    case VirtualPathRequestTicket::Delete:
        logMessage(QStringLiteral("VirtualPathsPool::onPoolRequestFailed - [Warning]: delete virtual path %1 failed.")
                       .arg(first.toString()));
        emit virtualPathDeleteFailed(requestId, first);
        break;
    default: break;
    }
}

bool VirtualPathsPool::event(QEvent* e)
{
    if (e->type() != Event::eventType())
        return QObject::event(e);
    const auto* ev = static_cast<const Event*>(e);
    if (!schemes_.contains(ev->schemeType))
        return true;
    switch (ev->kind) {
    case Event::Inserted: emit virtualPathsInserted(ev->requestId, ev->vps, ev->presetId); break;
    case Event::Removed: emit virtualPathsRemoved(ev->requestId, ev->vps, ev->presetId); break;
    case Event::Renamed: emit virtualPathsRenamed(ev->requestId, ev->pairs, ev->presetId); break;
    case Event::Added: emit virtualPathsAdded(ev->requestId, ev->vps); break;
    case Event::Deleted:
        if (!ev->vps.isEmpty())
            emit virtualPathDeleted(ev->requestId, ev->vps.first());
        break;
    case Event::Moved:
        if (!ev->pairs.isEmpty())
            emit virtualPathMoved(ev->requestId, ev->pairs.first().first, ev->pairs.first().second);
        break;
    case Event::PresetInserted: emit presetInserted(ev->requestId, ev->schemeType, ev->presetId); break;
    case Event::PresetRemoved: emit presetRemoved(ev->requestId, ev->schemeType, ev->presetId); break;
    case Event::PresetIdChanged:
        emit presetIdChanged(ev->requestId, ev->schemeType, ev->presetId, ev->oldPresetId);
        break;
    default: break;
    }
    return true;
}

CollectionsPool::CollectionsPool(QObject* parent) : VirtualPathsPool(parent)
{
    setSchemes({VirtualPath::CollectionScheme});
    using B = VirtualPathsPool;
    connect(this, &B::virtualPathsInserted, this, &CollectionsPool::collectionsInserted);
    connect(this, &B::virtualPathsRemoved, this, &CollectionsPool::collectionsRemoved);
    connect(this, &B::virtualPathsRenamed, this, &CollectionsPool::collectionsRenamed);
    connect(this, &B::virtualPathsAdded, this, &CollectionsPool::collectionsAdded);
    connect(this, &B::virtualPathDeleted, this, &CollectionsPool::collectionDeleted);
    connect(this, &B::virtualPathDeletedFromEdits, this, &CollectionsPool::collectionDeletedFromEdits);
    connect(this, &B::virtualPathDeleteFailed, this, &CollectionsPool::collectionDeleteFailed);
    connect(this, &B::virtualPathMoved, this, &CollectionsPool::collectionMoved);
    connect(this, &B::virtualPathMoveFailed, this, &CollectionsPool::collectionMoveFailed);
}

KeywordsPool::KeywordsPool(QObject* parent) : VirtualPathsPool(parent)
{
    setSchemes({VirtualPath::KeywordScheme});
    using B = VirtualPathsPool;
    connect(this, &B::virtualPathsInserted, this, &KeywordsPool::keywordsInserted);
    connect(this, &B::virtualPathsRemoved, this, &KeywordsPool::keywordsRemoved);
    connect(this, &B::virtualPathsRenamed, this, &KeywordsPool::keywordsRenamed);
    connect(this, &B::virtualPathsAdded, this, &KeywordsPool::keywordsAdded);
    connect(this, &B::virtualPathDeleted, this, &KeywordsPool::keywordDeleted);
    connect(this, &B::virtualPathDeleteFailed, this, &KeywordsPool::keywordDeleteFailed);
    connect(this, &B::virtualPathMoved, this, &KeywordsPool::keywordMoved);
    connect(this, &B::virtualPathMoveFailed, this, &KeywordsPool::keywordMoveFailed);
    connect(this, &B::presetInserted, this, &KeywordsPool::onPresetInserted);
    connect(this, &B::presetRemoved, this, &KeywordsPool::onPresetRemoved);
    connect(this, &B::presetIdChanged, this, &KeywordsPool::onPresetIdChanged);
}

void KeywordsPool::onPresetInserted(QUuid requestId, quint32, VirtualPathsPresetId presetId)
{
    emit keywordPresetInserted(requestId, presetId);
}

void KeywordsPool::onPresetRemoved(QUuid requestId, quint32, VirtualPathsPresetId presetId)
{
    emit keywordPresetRemoved(requestId, presetId);
}

void KeywordsPool::onPresetIdChanged(QUuid requestId, quint32, VirtualPathsPresetId presetId,
                                     VirtualPathsPresetId oldPresetId)
{
    emit keywordPresetRenamed(requestId, presetId, oldPresetId);
}
