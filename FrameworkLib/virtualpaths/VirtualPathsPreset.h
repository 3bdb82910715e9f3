#pragma once

#include <QHash>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>

#include "FrameworkLib/virtualpaths/VirtualPaths.h"

class QDebug;

// The name of a keyword set; the empty id names the default set, which holds every path
// the registry knows for its scheme.
using VirtualPathsPresetId = QString;
using VirtualPathPair = QPair<VirtualPath, VirtualPath>;
using VirtualPathPairList = QList<VirtualPathPair>;

// One set of keyword or collection paths of a scheme, closed under ancestors.
//
// A path's identity is its scheme and its levels compared without letter case; the data
// part (the query of a smart collection) rides on the stored path but takes no part in
// identity. The spelling stored first is kept, and a path inserted below a stored ancestor
// is built under the ancestor's spelling, so that every subtree is one run of the ordered
// set whatever case the callers used. Values share their containers until changed.
class VirtualPathsPreset
{
public:
    // Scheme unknown: accepts no path.
    VirtualPathsPreset();
    VirtualPathsPreset(quint32 scheme, const VirtualPathsPresetId& id);
    // Inserts each path in list order, ancestors included.
    VirtualPathsPreset(quint32 scheme, const VirtualPathsPresetId& id, const VirtualPathList& paths);

    quint32 scheme() const { return scheme_; }
    const VirtualPathsPresetId& presetId() const { return id_; }
    void setPresetId(const VirtualPathsPresetId& id) { id_ = id; }

    // The stored paths in set order (levels compared without case).
    VirtualPathList paths() const;
    int size() const { return paths_.size(); }
    bool isEmpty() const { return paths_.isEmpty(); }
    bool contains(const VirtualPath& path) const;
    // The stored spelling of the path; a null path when it is not stored.
    VirtualPath stored(const VirtualPath& path) const;
    // Lower-cased level name to the stored paths that have it at any level.
    const QHash<QString, QMap<QString, VirtualPath>>& fragmentIndex() const { return fragmentIndex_; }

    // Stores the path and its missing ancestors, outermost first; returns what was new
    // (empty when the path was stored already or is not acceptable here). stored receives
    // the stored path equal to the given one.
    VirtualPathList insert(const VirtualPath& path, VirtualPath* stored = nullptr);
    // insert over a list; storedOut gets the stored path of each acceptable input in order.
    VirtualPathList insertAll(const VirtualPathList& paths, VirtualPathList* storedOut = nullptr);
    // Resolves a typed word: the stored path with the lowest text form that has the word as
    // one of its levels, else a new one-level path. created tells which.
    VirtualPath insertText(const QString& text, bool* created);
    // Takes the path and everything below it, descendants first; empty for another scheme.
    VirtualPathList remove(const VirtualPath& path);
    // Moves the path and its subtree under to; the (old, new) pairs in removal order.
    VirtualPathPairList move(const VirtualPath& from, const VirtualPath& to);

    // Whether a path may be stored in a preset of this scheme: not empty, of the scheme,
    // and every level a name that reads back as one level.
    bool accepts(const VirtualPath& path) const;
    // The identity of a path: scheme and levels, lower-cased, each level ending in "|".
    static QString identity(const VirtualPath& path);

    // Equal scheme, paths and index; the id takes no part.
    bool operator==(const VirtualPathsPreset& o) const;
    bool operator!=(const VirtualPathsPreset& o) const { return !(*this == o); }

private:
    void store(const VirtualPath& path);
    void unstore(const QString& key);

    quint32 scheme_ = VirtualPath::UnknownScheme;
    VirtualPathsPresetId id_;
    QMap<QString, VirtualPath> paths_; // identity -> stored path
    QHash<QString, QMap<QString, VirtualPath>> fragmentIndex_; // level -> (text form -> path)
};

QDebug operator<<(QDebug debug, const VirtualPathsPreset& preset);
