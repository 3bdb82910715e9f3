#pragma once

#include <QCoreApplication>
#include <QObject>
#include <QStringList>

#include "FrameworkLib/util/FolderString.h"
#include "FrameworkLib/virtualpaths/VirtualPathsPoolPrivate.h"

namespace registrytest {

inline VirtualPath kw(const QStringList& levels)
{
    return VirtualPath(VirtualPath::KeywordScheme, levels);
}

inline VirtualPath coll(const QStringList& levels)
{
    return VirtualPath(VirtualPath::CollectionScheme, levels);
}

inline QStringList texts(const VirtualPathList& paths)
{
    QStringList out;
    for (const VirtualPath& p : paths)
        out << p.toString();
    return out;
}

// A receiver of the registry's events that keeps a copy of each.
class Recorder : public QObject
{
public:
    using Event = VirtualPathsPoolPrivate::VirtualPathPoolEvent;
    struct Seen
    {
        int kind;
        QStringList vps;
        QList<QPair<QString, QString>> pairs;
        QString presetId;
        QString oldPresetId;
        quint32 scheme;
        QUuid requestId;
    };

    Recorder() { VirtualPathsPoolPrivate::registerPool(this); }
    ~Recorder() override { VirtualPathsPoolPrivate::unregisterPool(this); }

    bool event(QEvent* e) override
    {
        if (e->type() != Event::eventType())
            return QObject::event(e);
        const auto* ev = static_cast<const Event*>(e);
        Seen s{ev->kind, texts(ev->vps), {}, ev->presetId, ev->oldPresetId, ev->schemeType, ev->requestId};
        for (const auto& p : ev->pairs)
            s.pairs.append({p.first.toString(), p.second.toString()});
        seen.append(s);
        return true;
    }

    // Delivers what was posted and hands it over.
    QList<Seen> take()
    {
        QCoreApplication::sendPostedEvents(this, Event::eventType());
        QList<Seen> out = seen;
        seen.clear();
        return out;
    }
    QList<int> takeKinds()
    {
        QList<int> kinds;
        for (const Seen& s : take())
            kinds << s.kind;
        return kinds;
    }

    QList<Seen> seen;
};

} // namespace registrytest
