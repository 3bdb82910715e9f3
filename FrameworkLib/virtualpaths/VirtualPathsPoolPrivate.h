#pragma once

#include <QEvent>
#include <QList>
#include <QUuid>

#include "FrameworkLib/virtualpaths/VirtualPaths.h"
#include "FrameworkLib/virtualpaths/VirtualPathsPreset.h"

class QDebug;
class QObject;

// The process-wide registry of every keyword and collection path, with the named keyword
// (and collection) sets beside the default set of all paths. Any thread may call it: each
// scheme has its own read-write lock, so readers of a scheme run together and the two
// schemes never block each other. Every change is posted, while its scheme is still
// locked, to every registered receiver (the virtual-paths pools) as one event, so that
// each receiver hears the changes of a scheme in the order they were made.
//
// Lock order: a scheme's lock, then the receiver mutex (inside the posting). No operation
// calls another while it holds a lock.
class VirtualPathsPoolPrivate
{
public:
    // One change, posted to every receiver.
    class VirtualPathPoolEvent : public QEvent
    {
    public:
        enum Kind
        {
            Inserted = 0, // paths newly placed in a named preset
            Removed = 1, // paths taken out of a preset
            Renamed = 2, // paths of a named preset moved
            Added = 3, // paths newly registered
            Deleted = 4, // one path deleted from the registry
            Moved = 5, // one path moved in the registry
            PresetInserted = 6,
            PresetRemoved = 7,
            PresetIdChanged = 8,
        };
        struct Payload
        {
            VirtualPathList vps;
            VirtualPathPairList pairs;
            VirtualPathsPresetId presetId;
            VirtualPathsPresetId oldPresetId;
            quint32 schemeType = VirtualPath::UnknownScheme;
        };

        VirtualPathPoolEvent(int kind, const Payload& payload, const QUuid& requestId = QUuid());

        // Registered once per process.
        static QEvent::Type eventType();

        int kind;
        VirtualPathList vps;
        VirtualPathPairList pairs;
        VirtualPathsPresetId presetId;
        VirtualPathsPresetId oldPresetId;
        quint32 schemeType;
        QUuid requestId;
    };

    // Receivers: the registry posts to every registered object, in registration order.
    static void registerPool(QObject* pool);
    // Removes every registration of the pool and the registry's events still queued for it.
    static void unregisterPool(QObject* pool);

    // Whether the registry keeps paths of the scheme (keywords and collections).
    static bool isRegisteredScheme(quint32 scheme);

    // Queries; copies that stay valid after the lock is released.
    static QList<VirtualPathsPresetId> presetIds(quint32 scheme);
    static QList<VirtualPathsPreset> presets(quint32 scheme);
    static VirtualPathsPreset preset(quint32 scheme, const VirtualPathsPresetId& id);
    static VirtualPathList virtualPaths(quint32 scheme, const VirtualPathsPresetId& id);
    static bool contains(const VirtualPath& path, const VirtualPathsPresetId& id = VirtualPathsPresetId());
    // The registered spelling of the path, or fallback.
    static VirtualPath virtualPath(const VirtualPath& path, const VirtualPathsPresetId& id,
                                   const VirtualPath& fallback = VirtualPath());

    // Changes. A path that is empty, of another scheme, or has a level that would not read
    // back as one level is refused: an empty path of scheme unkn, false or an empty list,
    // and no event.
    // Registers the path (and its ancestors) in the default preset, then in the named one
    // when it exists; returns the registered path.
    static VirtualPath addVirtualPath(const VirtualPath& path, const VirtualPathsPresetId& id = VirtualPathsPresetId(),
                                      const QUuid& requestId = QUuid());
    // All paths of one scheme; the registered path of each.
    static VirtualPathList addVirtualPaths(const VirtualPathList& paths,
                                           const VirtualPathsPresetId& id = VirtualPathsPresetId());
    // A word resolves to a registered path that has it as a level, else a new keyword; a
    // text read from a file may hold its levels joined by "|".
    static VirtualPath addVirtualPathFromText(quint32 scheme, const QString& text,
                                              const VirtualPathsPresetId& id = VirtualPathsPresetId());
    // Takes the path and its subtree out of one preset (the default preset for the empty
    // id) and no other.
    static bool removeVirtualPath(const VirtualPath& path, const VirtualPathsPresetId& id = VirtualPathsPresetId());
    // Takes the path and its subtree out of every preset.
    static bool deleteVirtualPath(const VirtualPath& path, const QUuid& requestId = QUuid());
    // Moves the path and its subtree in every preset; refused into its own subtree.
    static bool moveVirtualPath(const VirtualPath& from, const VirtualPath& to, const QUuid& requestId = QUuid());
    static bool insertPreset(const VirtualPathsPreset& preset);
    // The default preset (the empty id) can be neither removed nor renamed, nor be the new id.
    static bool removePreset(quint32 scheme, const VirtualPathsPresetId& id);
    static bool changePresetId(quint32 scheme, const VirtualPathsPresetId& id, const VirtualPathsPresetId& newId);
    // Makes the named presets of the scheme the given ones (undo and redo of keyword sets).
    static void restorePresets(quint32 scheme, const QList<VirtualPathsPreset>& presets);

    static void dump(QDebug debug);

    // Forgets every path and named preset (tests only; no event).
    static void resetForTesting();
};

Q_DECLARE_METATYPE(VirtualPathPairList)
