#include "FrameworkLib/virtualpaths/VirtualPathsPoolPrivate.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMap>
#include <QMutex>
#include <QMutexLocker>
#include <QObject>
#include <QReadLocker>
#include <QReadWriteLock>
#include <QSet>
#include <QWriteLocker>

namespace {

using Event = VirtualPathsPoolPrivate::VirtualPathPoolEvent;

// One registered scheme: its presets under its own lock. The default preset (empty id)
// sorts first and is always there.
struct SchemeTable
{
    explicit SchemeTable(quint32 scheme) : scheme(scheme) { reset(); }
    void reset()
    {
        presets.clear();
        presets.insert(VirtualPathsPresetId(), VirtualPathsPreset(scheme, VirtualPathsPresetId()));
    }
    VirtualPathsPreset& all() { return presets.find(VirtualPathsPresetId()).value(); }

    const quint32 scheme;
    QReadWriteLock lock;
    QMap<VirtualPathsPresetId, VirtualPathsPreset> presets; // under lock
};

struct Registry
{
    Registry() : keywords(VirtualPath::KeywordScheme), collections(VirtualPath::CollectionScheme) {}

    SchemeTable* table(quint32 scheme)
    {
        if (scheme == VirtualPath::KeywordScheme)
            return &keywords;
        if (scheme == VirtualPath::CollectionScheme)
            return &collections;
        return nullptr;
    }

    QMutex mutex; // guards receivers
    QList<QObject*> receivers;
    SchemeTable keywords;
    SchemeTable collections;
};

Registry& registry()
{
    static Registry r;
    return r;
}

VirtualPath refused()
{
    return VirtualPath(VirtualPath::UnknownScheme, VirtualPath::Fragments());
}

// Called with the scheme's lock held, so that receivers hear a scheme's changes in order.
void post(int kind, const Event::Payload& payload, const QUuid& requestId = QUuid())
{
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    for (QObject* receiver : qAsConst(r.receivers))
        QCoreApplication::postEvent(receiver, new Event(kind, payload, requestId), Qt::NormalEventPriority);
}

Event::Payload pathsPayload(const VirtualPathList& vps, const VirtualPathsPresetId& id = VirtualPathsPresetId())
{
    Event::Payload p;
    p.vps = vps;
    p.presetId = id;
    p.schemeType = vps.isEmpty() ? quint32(VirtualPath::UnknownScheme) : quint32(vps.first().schemeType());
    return p;
}

Event::Payload pairsPayload(const VirtualPathPairList& pairs, const VirtualPathsPresetId& id = VirtualPathsPresetId())
{
    Event::Payload p;
    p.pairs = pairs;
    p.presetId = id;
    p.schemeType = pairs.isEmpty() ? quint32(VirtualPath::UnknownScheme) : quint32(pairs.first().first.schemeType());
    return p;
}

Event::Payload presetPayload(quint32 scheme, const VirtualPathsPresetId& id,
                             const VirtualPathsPresetId& oldId = VirtualPathsPresetId())
{
    Event::Payload p;
    p.presetId = id;
    p.oldPresetId = oldId;
    p.schemeType = scheme;
    return p;
}

// Places a path in the default preset and then in the named one (when there is one by that
// id), posting what each placed. Caller holds the table's write lock.
VirtualPath place(SchemeTable& t, const VirtualPath& path, const VirtualPathsPresetId& id, const QUuid& requestId)
{
    VirtualPath stored;
    const VirtualPathList added = t.all().insert(path, &stored);
    if (!added.isEmpty())
        post(Event::Added, pathsPayload(added), requestId);
    if (!id.isEmpty() && !stored.isNull()) {
        const auto it = t.presets.find(id);
        if (it != t.presets.end()) {
            const VirtualPathList inserted = it->insert(stored);
            if (!inserted.isEmpty())
                post(Event::Inserted, pathsPayload(inserted, id), requestId);
        }
    }
    return stored;
}

// The levels of a text that holds "|": trimmed, blank ones dropped.
VirtualPath::Fragments levelsOf(const QString& text)
{
    VirtualPath::Fragments levels;
    for (const QString& part : text.split(QLatin1Char('|'))) {
        const QString level = part.trimmed();
        if (!level.isEmpty())
            levels << level;
    }
    return levels;
}

} // namespace

VirtualPathsPoolPrivate::VirtualPathPoolEvent::VirtualPathPoolEvent(int kind, const Payload& payload,
                                                                    const QUuid& requestId)
    : QEvent(eventType()), kind(kind), vps(payload.vps), pairs(payload.pairs), presetId(payload.presetId),
      oldPresetId(payload.oldPresetId), schemeType(payload.schemeType), requestId(requestId)
{}

QEvent::Type VirtualPathsPoolPrivate::VirtualPathPoolEvent::eventType()
{
    static const QEvent::Type type = QEvent::Type(QEvent::registerEventType());
    return type;
}

void VirtualPathsPoolPrivate::registerPool(QObject* pool)
{
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    r.receivers.append(pool);
}

void VirtualPathsPoolPrivate::unregisterPool(QObject* pool)
{
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    r.receivers.removeAll(pool);
    QCoreApplication::removePostedEvents(pool, VirtualPathPoolEvent::eventType());
}

bool VirtualPathsPoolPrivate::isRegisteredScheme(quint32 scheme)
{
    return registry().table(scheme) != nullptr;
}

QList<VirtualPathsPresetId> VirtualPathsPoolPrivate::presetIds(quint32 scheme)
{
    SchemeTable* t = registry().table(scheme);
    if (!t)
        return {};
    QReadLocker lock(&t->lock);
    QList<VirtualPathsPresetId> ids = t->presets.keys();
    ids.removeAll(VirtualPathsPresetId());
    return ids;
}

QList<VirtualPathsPreset> VirtualPathsPoolPrivate::presets(quint32 scheme)
{
    SchemeTable* t = registry().table(scheme);
    if (!t)
        return {};
    QReadLocker lock(&t->lock);
    QList<VirtualPathsPreset> out;
    for (auto it = t->presets.cbegin(); it != t->presets.cend(); ++it) {
        if (!it.key().isEmpty())
            out << it.value();
    }
    return out;
}

VirtualPathsPreset VirtualPathsPoolPrivate::preset(quint32 scheme, const VirtualPathsPresetId& id)
{
    SchemeTable* t = registry().table(scheme);
    if (!t)
        return VirtualPathsPreset();
    QReadLocker lock(&t->lock);
    return t->presets.value(id);
}

VirtualPathList VirtualPathsPoolPrivate::virtualPaths(quint32 scheme, const VirtualPathsPresetId& id)
{
    SchemeTable* t = registry().table(scheme);
    if (!t)
        return {};
    QReadLocker lock(&t->lock);
    const auto it = t->presets.constFind(id);
    return it == t->presets.cend() ? VirtualPathList() : it->paths();
}

bool VirtualPathsPoolPrivate::contains(const VirtualPath& path, const VirtualPathsPresetId& id)
{
    SchemeTable* t = registry().table(path.schemeType());
    if (!t)
        return false;
    QReadLocker lock(&t->lock);
    const auto it = t->presets.constFind(id);
    return it != t->presets.cend() && it->contains(path);
}

VirtualPath VirtualPathsPoolPrivate::virtualPath(const VirtualPath& path, const VirtualPathsPresetId& id,
                                                 const VirtualPath& fallback)
{
    SchemeTable* t = registry().table(path.schemeType());
    if (!t)
        return fallback;
    QReadLocker lock(&t->lock);
    const auto it = t->presets.constFind(id);
    if (it == t->presets.cend())
        return fallback;
    const VirtualPath stored = it->stored(path);
    return stored.isNull() ? fallback : stored;
}

VirtualPath VirtualPathsPoolPrivate::addVirtualPath(const VirtualPath& path, const VirtualPathsPresetId& id,
                                                    const QUuid& requestId)
{
    SchemeTable* t = registry().table(path.schemeType());
    if (!t)
        return refused();
    QWriteLocker lock(&t->lock);
    if (!t->all().accepts(path))
        return refused();
    return place(*t, path, id, requestId);
}

VirtualPathList VirtualPathsPoolPrivate::addVirtualPaths(const VirtualPathList& paths, const VirtualPathsPresetId& id)
{
    if (paths.isEmpty())
        return {};
    const quint32 scheme = paths.first().schemeType();
    for (const VirtualPath& p : paths) {
        if (p.schemeType() != scheme)
            return {};
    }
    SchemeTable* t = registry().table(scheme);
    if (!t)
        return {};
    QWriteLocker lock(&t->lock);
    VirtualPathList stored;
    const VirtualPathList added = t->all().insertAll(paths, &stored);
    if (!added.isEmpty())
        post(Event::Added, pathsPayload(added));
    if (!id.isEmpty()) {
        const auto it = t->presets.find(id);
        if (it != t->presets.end()) {
            const VirtualPathList inserted = it->insertAll(stored);
            if (!inserted.isEmpty())
                post(Event::Inserted, pathsPayload(inserted, id));
        }
    }
    return stored;
}

VirtualPath VirtualPathsPoolPrivate::addVirtualPathFromText(quint32 scheme, const QString& text,
                                                            const VirtualPathsPresetId& id)
{
    SchemeTable* t = registry().table(scheme);
    if (!t || text.trimmed().isEmpty())
        return refused();
    QWriteLocker lock(&t->lock);
    if (text.contains(QLatin1Char('|'))) {
        // Levels joined the way the text form joins them: one path, never a name with "|".
        const VirtualPath path(VirtualPath::Scheme(scheme), levelsOf(text));
        if (!t->all().accepts(path))
            return refused();
        return place(*t, path, id, QUuid());
    }
    bool created = false;
    const VirtualPath resolved = t->all().insertText(text, &created);
    if (resolved.isNull() || resolved.isEmpty())
        return refused();
    if (created)
        post(Event::Added, pathsPayload({resolved}));
    if (!id.isEmpty()) {
        const auto it = t->presets.find(id);
        if (it != t->presets.end()) {
            const VirtualPathList inserted = it->insert(resolved);
            if (!inserted.isEmpty())
                post(Event::Inserted, pathsPayload(inserted, id));
        }
    }
    return resolved;
}

bool VirtualPathsPoolPrivate::removeVirtualPath(const VirtualPath& path, const VirtualPathsPresetId& id)
{
    SchemeTable* t = registry().table(path.schemeType());
    if (!t)
        return false;
    QWriteLocker lock(&t->lock);
    const auto it = t->presets.find(id);
    if (it == t->presets.end())
        return false;
    const VirtualPathList removed = it->remove(path);
    if (removed.isEmpty())
        return false;
    post(Event::Removed, pathsPayload(removed, id));
    return true;
}

bool VirtualPathsPoolPrivate::deleteVirtualPath(const VirtualPath& path, const QUuid& requestId)
{
    SchemeTable* t = registry().table(path.schemeType());
    if (!t)
        return false;
    QWriteLocker lock(&t->lock);
    if (!t->all().accepts(path))
        return false;
    for (auto it = t->presets.begin(); it != t->presets.end(); ++it) {
        if (it.key().isEmpty())
            continue;
        const VirtualPathList removed = it->remove(path);
        if (!removed.isEmpty())
            post(Event::Removed, pathsPayload(removed, it.key()), requestId);
    }
    t->all().remove(path);
    post(Event::Deleted, pathsPayload({path}), requestId);
    return true;
}

bool VirtualPathsPoolPrivate::moveVirtualPath(const VirtualPath& from, const VirtualPath& to, const QUuid& requestId)
{
    if (from.schemeType() != to.schemeType())
        return false;
    SchemeTable* t = registry().table(from.schemeType());
    if (!t)
        return false;
    const QString fromKey = VirtualPathsPreset::identity(from);
    const QString toKey = VirtualPathsPreset::identity(to);
    if (toKey != fromKey && toKey.startsWith(fromKey))
        return false;
    QWriteLocker lock(&t->lock);
    if (!t->all().accepts(from) || !t->all().accepts(to))
        return false;
    for (auto it = t->presets.begin(); it != t->presets.end(); ++it) {
        if (it.key().isEmpty())
            continue;
        const VirtualPathPairList moved = it->move(from, to);
        if (!moved.isEmpty())
            post(Event::Renamed, pairsPayload(moved, it.key()), requestId);
    }
    t->all().move(from, to);
    post(Event::Moved, pairsPayload({qMakePair(from, to)}), requestId);
    return true;
}

bool VirtualPathsPoolPrivate::insertPreset(const VirtualPathsPreset& preset)
{
    SchemeTable* t = registry().table(preset.scheme());
    if (!t)
        return false;
    QWriteLocker lock(&t->lock);
    if (t->presets.contains(preset.presetId()))
        return false;
    t->presets.insert(preset.presetId(), preset);
    post(Event::PresetInserted, presetPayload(t->scheme, preset.presetId()));
    return true;
}

bool VirtualPathsPoolPrivate::removePreset(quint32 scheme, const VirtualPathsPresetId& id)
{
    SchemeTable* t = registry().table(scheme);
    if (!t || id.isEmpty())
        return false;
    QWriteLocker lock(&t->lock);
    if (t->presets.remove(id) == 0)
        return false;
    post(Event::PresetRemoved, presetPayload(scheme, id));
    return true;
}

bool VirtualPathsPoolPrivate::changePresetId(quint32 scheme, const VirtualPathsPresetId& id,
                                             const VirtualPathsPresetId& newId)
{
    SchemeTable* t = registry().table(scheme);
    if (!t || id.isEmpty() || newId.isEmpty())
        return false;
    QWriteLocker lock(&t->lock);
    if (!t->presets.contains(id) || t->presets.contains(newId))
        return false;
    VirtualPathsPreset p = t->presets.take(id);
    p.setPresetId(newId);
    t->presets.insert(newId, p);
    post(Event::PresetIdChanged, presetPayload(scheme, newId, id));
    return true;
}

void VirtualPathsPoolPrivate::restorePresets(quint32 scheme, const QList<VirtualPathsPreset>& given)
{
    SchemeTable* t = registry().table(scheme);
    if (!t)
        return;
    QWriteLocker lock(&t->lock);

    QList<VirtualPathsPreset> inserted;
    QList<VirtualPathsPreset> kept;
    QSet<VirtualPathsPresetId> givenIds;
    for (const VirtualPathsPreset& p : given) {
        // The default preset is the registry's own: a restore never replaces it.
        if (p.presetId().isEmpty() || p.scheme() != scheme)
            continue;
        (t->presets.contains(p.presetId()) ? kept : inserted) << p;
        givenIds.insert(p.presetId());
    }
    QList<VirtualPathsPreset> removed;
    for (auto it = t->presets.cbegin(); it != t->presets.cend(); ++it) {
        if (!it.key().isEmpty() && !givenIds.contains(it.key()))
            removed << it.value();
    }

    // One set gone and one with the same content come: a rename.
    if (removed.size() == 1 && inserted.size() == 1 && removed.first() == inserted.first()) {
        const VirtualPathsPresetId oldId = removed.first().presetId();
        const VirtualPathsPresetId newId = inserted.first().presetId();
        VirtualPathsPreset p = t->presets.take(oldId);
        p.setPresetId(newId);
        t->presets.insert(newId, p);
        post(Event::PresetIdChanged, presetPayload(scheme, newId, oldId));
        removed.clear();
        inserted.clear();
    }
    for (const VirtualPathsPreset& p : qAsConst(removed)) {
        t->presets.remove(p.presetId());
        post(Event::PresetRemoved, presetPayload(scheme, p.presetId()));
    }
    for (const VirtualPathsPreset& p : qAsConst(inserted)) {
        // Every path of a set is a registered path.
        const VirtualPathList added = t->all().insertAll(p.paths());
        if (!added.isEmpty())
            post(Event::Added, pathsPayload(added));
        t->presets.insert(p.presetId(), p);
        post(Event::PresetInserted, presetPayload(scheme, p.presetId()));
    }
    for (const VirtualPathsPreset& p : qAsConst(kept)) {
        VirtualPathsPreset& current = t->presets[p.presetId()];
        if (current == p)
            continue;
        for (const VirtualPath& path : current.paths()) {
            if (p.contains(path))
                continue;
            const VirtualPathList out = current.remove(path);
            if (!out.isEmpty())
                post(Event::Removed, pathsPayload(out, p.presetId()));
        }
        for (const VirtualPath& path : p.paths()) {
            if (!current.contains(path))
                place(*t, path, p.presetId(), QUuid());
        }
    }
}

void VirtualPathsPoolPrivate::dump(QDebug debug)
{
    Registry& r = registry();
    debug << "VirtualPathsPoolPrivate:\n";
    for (SchemeTable* t : {&r.keywords, &r.collections}) {
        QReadLocker lock(&t->lock);
        const int named = t->presets.size() - 1;
        debug << "Scheme(" << named << "):" << t->scheme << "\n";
        auto listOne = [&debug](const QString& label, const VirtualPathsPreset& p) {
            debug << "Set:(" << p.size() << "):" << qPrintable(label) << "\n"
                  << "Virtual paths: [";
            for (const VirtualPath& path : p.paths())
                debug << path.toString() << " ";
            debug << "] \n";
        };
        for (auto it = t->presets.cbegin(); it != t->presets.cend(); ++it) {
            if (!it.key().isEmpty())
                listOne(it.key(), it.value());
        }
        listOne(QStringLiteral("All"), t->all());
        debug << "Scheme(" << named << "):" << t->scheme << "\n";
    }
}

void VirtualPathsPoolPrivate::resetForTesting()
{
    Registry& r = registry();
    for (SchemeTable* t : {&r.keywords, &r.collections}) {
        QWriteLocker lock(&t->lock);
        t->reset();
    }
}
